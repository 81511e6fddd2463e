#pragma once
// The program folder's layout and the constants every module shares. Paths
// are UTF-8 file names joined to the program folder (the current directory at
// start-up); catalog texts are Windows-1251.
#include <string>
#include <string_view>

namespace silvar::program {

inline constexpr std::string_view kSystemDir = "/system/";
inline constexpr std::string_view kTreeCache = "/system/phones.cfg";
inline constexpr std::string_view kStartPage = "/main/index.htm";
inline constexpr std::string_view kTemplate = "/main/template.htm";
inline constexpr std::string_view kTempPage = "/main/temp.htm";
inline constexpr std::string_view kImgDir = "/main/img/";
inline constexpr std::string_view kPhoneInc = "/main/phone.inc";
inline constexpr std::string_view kReportTemplate = "/main/report.htm";
inline constexpr std::string_view kUserReport = "/main/userreport.htm";
inline constexpr std::string_view kProfilesDir = "/userprofile/";
inline constexpr std::string_view kInstaller = "/Drivers/BDE.exe";

// Registry keys under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kEngineKey = "Software\\Borland\\Database Engine\\";
inline constexpr std::string_view kProgramKey = "Software\\Velmora\\Silvar\\3.0\\";
inline constexpr std::string_view kUpdateKey = "Software\\Velmora\\Silvar\\3.0\\Update\\";

// UTF-8 texts of the program (shown through widgets).
inline constexpr std::string_view kApplicationTitle = "БД Силвар 3.0";

// The rights notice that starts the status texts (Windows-1251).
const std::string& RightsNotice();
// RightsNotice() + "  ::  Всего моделей - " + count (Windows-1251).
std::string ModelCountText(int count);

inline std::string Path(const std::string& programFolder, std::string_view relative) {
    return programFolder + std::string(relative);
}

}  // namespace silvar::program
