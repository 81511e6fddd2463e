// BDE.exe [--if-missing] [--dll-path FOLDER]
// Installs the database engine's files into FOLDER (default: a "bde" folder
// beside the registry file) and registers it. With --if-missing nothing is
// done when the registration is complete. Exit code 0 on success.
#include <cstdio>
#include <string>

#include "bde_installer.h"

namespace {

int Usage() {
    std::fputs("usage: BDE.exe [--if-missing] [--dll-path FOLDER]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    silvar::installer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--if-missing") {
            options.ifMissing = true;
        } else if (arg == "--dll-path" && i + 1 < argc) {
            options.folder = argv[++i];
        } else if (arg.rfind("--dll-path=", 0) == 0) {
            options.folder = arg.substr(11);
        } else {
            return Usage();
        }
    }
    try {
        silvar::Registry registry;
        const auto outcome = silvar::installer::Install(registry, options);
        for (const auto& line : outcome.lines) std::printf("%s\n", line.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "BDE.exe: %s\n", e.what());
        return 1;
    }
}
