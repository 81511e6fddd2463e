// The engine check without a window, and the engine installer (Drivers/BDE.exe)
// run as the program runs it.
#include "app/engine_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "catalog/program.h"
#include "support/temp_dir.h"

namespace silvar::app {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::WriteFile;

// Checks the engine registration against a registry file and engine folder made in a temporary
// directory, then starts the real installer as a child process and reads its result back through
// the same check. The test and the installer meet only in the registry file, whose path goes over
// in SILVAR_REGISTRY_FILE, and in the engine folder. Results are read through a Registry built
// after the run that wrote them.
constexpr auto kHklm = Registry::kLocalMachine;

TEST(EngineCheck, ReportsTheFirstMissingFileInTheirOrder) {
    TempDir dir;
    Registry reg(dir / "registry.ini");
    EXPECT_EQ(CheckEngineRegistration(reg).status, EngineStatus::KeyMissing);
    reg.WriteString(kHklm, program::kEngineKey, "DLLPath", dir / "bde");
    fs::create_directories(dir / "bde");
    // The last file is there from the start; the others appear one by one in
    // order, and each time the first absent one is reported.
    WriteFile(dir / ("bde/" + std::string(kEngineFiles.back())), "");
    // Stops one short of the end, because the last file already exists: seven names would give k
    // from 0 to 5.
    for (size_t k = 0; k + 1 < kEngineFiles.size(); ++k) {
        const auto result = CheckEngineRegistration(reg);
        EXPECT_EQ(result.status, EngineStatus::FileMissing);
        EXPECT_EQ(result.missingFile, kEngineFiles[k]);
        // Made after the check, so this pass sees the file as absent and the next pass moves on to
        // the following name.
        WriteFile(dir / ("bde/" + std::string(kEngineFiles[k])), "");
    }
    EXPECT_EQ(CheckEngineRegistration(reg).status, EngineStatus::Present);
    EXPECT_EQ(EngineMessage(EngineStatus::Present), "");
    EXPECT_EQ(kEngineFiles.front(), "bantam.dll");
    EXPECT_EQ(kEngineFiles.back(), "other.btl");

    EnsureProgramKey(reg);
    EXPECT_TRUE(reg.KeyExists(kHklm, program::kProgramKey));
}

// ------------------------------------------------------------ Drivers/BDE.exe

struct Run {
    // The installer's exit code, or -1 when it could not be started or did not end by a normal
    // exit.
    int code;
    std::string output;
};

// The variable in front of the command holds for that one process. 2>&1 puts the error stream into
// the same pipe, so output has both. args reaches the shell as it stands, so callers quote their
// own paths.
Run Installer(const std::string& registry, const std::string& args) {
    const std::string cmd =
        "SILVAR_REGISTRY_FILE='" + registry + "' '" BDE_INSTALLER_EXE "' " + args + " 2>&1";
    Run run{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
    // pclose waits for the child and gives a wait status, not an exit code; WEXITSTATUS has a
    // meaning only when WIFEXITED is true.
    const int status = pclose(p);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(EngineInstaller, RegistersABdeFolderBesideTheRegistryFileAndSaysSo) {
    TempDir dir;
    // The cfg folder does not exist yet, so the installer has to make it.
    const std::string registry = dir / "cfg/registry.ini";
    const auto run = Installer(registry, "");
    EXPECT_EQ(run.code, 0) << run.output;
    const Registry reg(registry);
    EXPECT_EQ(reg.ReadString(kHklm, program::kEngineKey, "DLLPath"), dir / "cfg/bde");
    EXPECT_EQ(CheckEngineRegistration(reg).status, EngineStatus::Present);
    for (auto f : kEngineFiles) EXPECT_NE(run.output.find(std::string(f)), std::string::npos);
    EXPECT_NE(run.output.find(dir / "cfg/bde"), std::string::npos) << run.output;
}

TEST(EngineInstaller, IfMissingLeavesACompleteRegistrationAloneAndRepairsAnIncompleteOne) {
    TempDir dir;
    const std::string registry = dir / "registry.ini";
    ASSERT_EQ(Installer(registry, "--dll-path '" + (dir / "engine") + "'").code, 0);
    EXPECT_EQ(Registry(registry).ReadString(kHklm, program::kEngineKey, "DLLPath"), dir / "engine");
    // A mark of the test's own: a run that wrote the engine files again would replace this text.
    WriteFile(dir / "engine/idapi32.dll", "the user's own");
    const std::string before = ReadFile(registry);

    auto run = Installer(registry, "--if-missing");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(ReadFile(dir / "engine/idapi32.dll"), "the user's own");
    EXPECT_EQ(ReadFile(registry), before);

    fs::remove(dir / "engine/other.btl");
    run = Installer(registry, "--if-missing");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(CheckEngineRegistration(Registry(registry)).status, EngineStatus::Present);

    // Without --if-missing it installs again.
    EXPECT_EQ(Installer(registry, "--dll-path='" + (dir / "second") + "'").code, 0);
    EXPECT_EQ(Registry(registry).ReadString(kHklm, program::kEngineKey, "DLLPath"), dir / "second");
}

TEST(EngineInstaller, AFolderThatCannotBeMadeOrABadArgumentFails) {
    TempDir dir;
    // A plain file stands where a parent folder is needed, so file/sub cannot be made whatever
    // rights the user has.
    WriteFile(dir / "file", "");
    const std::string registry = dir / "registry.ini";
    auto run = Installer(registry, "--dll-path '" + (dir / "file/sub") + "'");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find(dir / "file/sub"), std::string::npos) << run.output;
    EXPECT_FALSE(Registry(registry).KeyExists(kHklm, program::kEngineKey));
    run = Installer(registry, "--what");
    // A wrong argument gives 2, apart from the 1 of an installation that failed.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.output.find("usage"), std::string::npos);
}

}  // namespace
}  // namespace silvar::app
