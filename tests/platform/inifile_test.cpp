// Initialisation files with the Windows reader's and writer's rules, and the
// registry kept in one of them.
#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace silvar {
namespace {

using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

TEST(IniFile, ReadingMatchesNamesWithoutCaseAndTrimsTheValue) {
    TempDir dir;
    WriteFile(dir / "p.fpf",
              "; a comment\r\n"
              "[Other]\r\n"
              "UPI0=other\r\n"
              "  [ UserProfInfo ]  \r\n"
              "UPI0 =  GSM 900 x 1800 \t\r\n"
              "upi1=first\r\n"
              "UPI1=second\r\n"
              "UPI2=\r\n"
              "no equals sign here\r\n"
              "UPI3=a=b\n"  // a bare LF ends a line too
              "UPI4=" +
                  W("Ёмкость") + "\r\n");
    IniFile ini(dir / "p.fpf");
    EXPECT_EQ(ini.ReadString("userprofinfo", "upi0", "NONE"), "GSM 900 x 1800");
    EXPECT_EQ(ini.ReadString("USERPROFINFO", "UPI1", "NONE"), "first");  // the first one counts
    EXPECT_EQ(ini.ReadString("UserProfInfo", "UPI2", "NONE"), "");
    EXPECT_EQ(ini.ReadString("UserProfInfo", "UPI3", "NONE"), "a=b");
    EXPECT_EQ(ini.ReadString("UserProfInfo", "UPI4", "NONE"), W("Ёмкость"));
    EXPECT_EQ(ini.ReadString("UserProfInfo", "UPI5", "NONE"), "NONE");
    EXPECT_EQ(ini.ReadString("Missing", "UPI0", "NONE"), "NONE");
    EXPECT_EQ(IniFile(dir / "missing.fpf").ReadString("UserProfInfo", "UPI0", "NONE"), "NONE");
    EXPECT_TRUE(ini.SectionExists("USERPROFINFO"));
    EXPECT_FALSE(ini.SectionExists("UserProf"));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Other", "UserProfInfo"}));
    WriteFile(dir / "c.ini", W("[Профиль]\r\nКлюч=значение\r\n"));
    EXPECT_EQ(IniFile(dir / "c.ini").ReadString(W("пРОФИЛЬ"), W("КЛЮЧ"), ""), W("значение"));
}

TEST(IniFile, AValueIsReadUpTo2047Characters) {
    TempDir dir;
    const std::string longValue(3000, 'v');
    WriteFile(dir / "p.ini", "[S]\r\nK=" + longValue + "\r\n");
    EXPECT_EQ(IniFile(dir / "p.ini").ReadString("S", "K", ""), std::string(2047, 'v'));
}

TEST(IniFile, WritingCreatesAppendsAndReplacesInPlaceWithCrLf) {
    TempDir dir;
    IniFile ini(dir / "p.fpf");
    ini.WriteString("UserProfInfo", "UPI0", "GSM");
    ini.WriteString("UserProfInfo", "UPI23", W("есть"));
    EXPECT_EQ(ReadFile(dir / "p.fpf"), "[UserProfInfo]\r\nUPI0=GSM\r\nUPI23=" + W("есть") + "\r\n");

    ini.WriteString("Second", "A", "1");
    ini.WriteString("userprofinfo", "upi0", "new");   // replaced where it stands, its key kept
    ini.WriteString("UserProfInfo", "UPI5", "five");  // at the end of its own section
    EXPECT_EQ(ReadFile(dir / "p.fpf"), "[UserProfInfo]\r\nUPI0=new\r\nUPI23=" + W("есть") +
                                           "\r\nUPI5=five\r\n[Second]\r\nA=1\r\n");
}

TEST(IniFile, ANewEntryGoesAfterTheSectionsLastEntryNotAfterItsBlankLines) {
    TempDir dir;
    WriteFile(dir / "p.ini", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    IniFile(dir / "p.ini").WriteString("A", "z", "3");
    EXPECT_EQ(ReadFile(dir / "p.ini"), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST(IniFile, AnUnwritableFileGivesThePlatformsMessage) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    TempDir dir;
    WriteFile(dir / "ro.fpf", "[UserProfInfo]\r\nUPI0=a\r\n");
    chmod((dir / "ro.fpf").c_str(), 0444);
    try {
        IniFile(dir / "ro.fpf").WriteString("UserProfInfo", "UPI1", "b");
        FAIL() << "no exception";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir / "ro.fpf"));
    }
    EXPECT_EQ(ReadFile(dir / "ro.fpf"), "[UserProfInfo]\r\nUPI0=a\r\n");
}

TEST(IniFile, AMissingFolderGivesThePlatformsMessage) {
    TempDir dir;
    const std::string path = dir / "no/such/p.fpf";
    try {
        IniFile(path).WriteString("UserProfInfo", "UPI1", "b");
        FAIL() << "no exception";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

TEST(IniFile, EraseSectionRemovesItsEntriesOnly) {
    TempDir dir;
    WriteFile(dir / "p.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n");
    IniFile ini(dir / "p.ini");
    ini.EraseSection("b");
    EXPECT_EQ(ReadFile(dir / "p.ini"), "[A]\r\nx=1\r\n[C]\r\nz=3\r\n");
}

// ------------------------------------------------------------ registry

TEST(Registry, KeysMatchWithoutCaseOrTrailingBackslashAndAbsentValuesReadEmpty) {
    TempDir dir;
    Registry reg(dir / "sub/registry.ini");  // the folder is made on the first write
    const auto hklm = Registry::kLocalMachine;
    EXPECT_FALSE(reg.KeyExists(hklm, "Software\\Borland\\Database Engine\\"));
    reg.WriteString(hklm, "Software\\Borland\\Database Engine\\", "DLLPath", "/opt/bde");
    EXPECT_TRUE(reg.KeyExists(hklm, "SOFTWARE\\borland\\database engine"));
    EXPECT_TRUE(reg.KeyExists(hklm, "Software\\Borland"));  // parents exist with a key
    EXPECT_EQ(reg.ReadString(hklm, "software\\borland\\database engine\\", "dllpath"), "/opt/bde");
    EXPECT_EQ(reg.ReadString(hklm, "Software\\Borland\\Database Engine\\", "Other"), "");
    EXPECT_EQ(reg.ReadString(hklm, "Software\\Nothing\\", "DLLPath"), "");

    reg.CreateKey(hklm, "Software\\Velmora\\Silvar\\3.0\\");
    reg.CreateKey(hklm, "Software\\Velmora\\Silvar\\3.0\\");  // once only
    const std::string file = ReadFile(dir / "sub/registry.ini");
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Borland\\Database Engine]\r\n"
                        "DLLPath=/opt/bde\r\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Silvar\\3.0]"),
              file.rfind("[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Silvar\\3.0]"));

    reg.DeleteKey(hklm, "Software\\Borland\\Database Engine\\");
    EXPECT_FALSE(reg.KeyExists(hklm, "Software\\Borland\\Database Engine\\"));
    EXPECT_TRUE(reg.KeyExists(hklm, "Software\\Velmora\\Silvar\\3.0\\"));
}

// A key written by another tool with a trailing backslash in its section
// name is the same key: found, read, written and deleted as one.
TEST(Registry, AKeyStoredWithATrailingBackslashIsTheSameKey) {
    TempDir dir;
    WriteFile(dir / "registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\Borland\\Database Engine\\]\r\n"
              "DLLPath=/opt/bde\r\n");
    Registry reg(dir / "registry.ini");
    const auto hklm = Registry::kLocalMachine;
    for (const char* key :
         {"Software\\Borland\\Database Engine\\", "Software\\Borland\\Database Engine"}) {
        EXPECT_TRUE(reg.KeyExists(hklm, key)) << key;
        EXPECT_EQ(reg.ReadString(hklm, key, "DLLPath"), "/opt/bde") << key;
    }
    reg.WriteString(hklm, "Software\\Borland\\Database Engine", "DLLPath", "/new");
    EXPECT_EQ(reg.ReadString(hklm, "Software\\Borland\\Database Engine\\", "DLLPath"), "/new");
    const std::string file = ReadFile(dir / "registry.ini");
    EXPECT_EQ(file.find("Database Engine]"), std::string::npos) << file;  // no second section
    reg.DeleteKey(hklm, "Software\\Borland\\Database Engine");
    EXPECT_FALSE(reg.KeyExists(hklm, "Software\\Borland\\Database Engine\\"));
}

TEST(Registry, TheFileComesFromTheEnvironment) {
    const char* saved = std::getenv("SILVAR_REGISTRY_FILE");
    const std::string keep = saved ? saved : "";
    setenv("SILVAR_REGISTRY_FILE", "/tmp/some/registry.ini", 1);
    EXPECT_EQ(Registry::DefaultPath(), "/tmp/some/registry.ini");
    EXPECT_EQ(Registry().Path(), "/tmp/some/registry.ini");
    unsetenv("SILVAR_REGISTRY_FILE");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string keepXdg = xdg ? xdg : "";
    setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    EXPECT_EQ(Registry::DefaultPath(), "/home/u/.cfg/silvar/registry.ini");
    if (xdg)
        setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (saved) setenv("SILVAR_REGISTRY_FILE", keep.c_str(), 1);
}

}  // namespace
}  // namespace silvar

namespace silvar {
namespace {

// A section held twice (two tools wrote the file): the readers and the
// writers use its first occurrence, and a rewrite of the section's claimed
// keys removes them from the later one, so none comes back from there.
TEST(IniFile, ASectionHeldTwiceIsReadAndWrittenInItsFirst) {
    TempDir dir;
    WriteFile(dir / "p.ini",
              "[S]\r\nA=first\r\n[T]\r\nX=1\r\n[s]\r\nA=second\r\nB=later\r\nKeep=me\r\n");
    IniFile ini(dir / "p.ini");
    EXPECT_EQ(ini.ReadString("S", "A", "-"), "first");
    EXPECT_EQ(ini.ReadString("S", "B", "-"), "-");
    EXPECT_EQ(ini.ReadSection("S"),
              (std::vector<std::pair<std::string, std::string>>{{"A", "first"}}));
    EXPECT_EQ(ini.ReadSection("T"), (std::vector<std::pair<std::string, std::string>>{{"X", "1"}}));
    EXPECT_TRUE(ini.ReadSection("Missing").empty());

    ini.WriteEntries("S", {{"B", "new"}},
                     [](std::string_view key) { return key == "A" || key == "B"; });
    EXPECT_EQ(ReadFile(dir / "p.ini"), "[S]\r\nB=new\r\n[T]\r\nX=1\r\n[s]\r\nKeep=me\r\n");
    EXPECT_EQ(ini.ReadString("S", "A", "-"), "-");

    // The registry stand-in writes and reads the same (first) section.
    WriteFile(dir / "r.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\K]\r\nA=1\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\K]\r\nV=stale\r\n");
    Registry registry(dir / "r.ini");
    EXPECT_EQ(registry.ReadString(Registry::kLocalMachine, "Software\\K\\", "V"), "");
    registry.WriteString(Registry::kLocalMachine, "Software\\K", "V", "now");
    EXPECT_EQ(registry.ReadString(Registry::kLocalMachine, "Software\\K", "V"), "now");
}

}  // namespace
}  // namespace silvar
