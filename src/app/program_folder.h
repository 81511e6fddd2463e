#pragma once
// Which folder the program works in. The rule, first match wins:
//   1. a folder named on the command line;
//   2. the current directory when it holds a catalog (system/phones.db), as
//      for the build tree's program folder and every test;
//   3. for an installed program (its data in <prefix>/share/silvar beside
//      <prefix>/bin), the user's own folder $XDG_DATA_HOME/silvar
//      (~/.local/share/silvar), made and kept up to date from the installed
//      one by SyncUserFolder;
//   4. otherwise the current directory, whatever it holds.
#include <string>
#include <vector>

namespace silvar::program {

enum class FolderSource { CommandLine, CurrentDirectory, PerUser, Fallback };

struct FolderChoice {
    std::string folder;  // absolute
    FolderSource source;
    std::string installed;  // the installed program folder; empty when not installed
};

struct StartPlace {
    std::vector<std::string> arguments;  // the command line without the program's name
    std::string currentDirectory;
    std::string executablePath;  // of the running program (/proc/self/exe)
    std::string dataHome;        // $XDG_DATA_HOME, may be empty
    std::string home;            // $HOME
};

// True when the folder holds system/phones.db.
bool HoldsCatalog(const std::string& folder);
// <exe's folder>/../share/silvar when that holds a catalog; empty otherwise.
std::string InstalledFolder(const std::string& executablePath);
// $XDG_DATA_HOME/silvar, or $HOME/.local/share/silvar when it is unset or not absolute.
std::string PerUserFolder(const std::string& dataHome, const std::string& home);

// Throws Error for more than one argument, an option it does not know, or a
// named folder that does not exist.
FolderChoice ChooseProgramFolder(const StartPlace& place);

// The place of the running process, from its environment.
StartPlace CurrentStartPlace(std::vector<std::string> arguments);

}  // namespace silvar::program
