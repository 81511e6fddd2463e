// catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER
//   Builds phones.db and pars.db in SYSTEM_FOLDER from the catalog source and
//   the GIF photos named "<FIRM> <MODEL>.gif".
// catalog_builder --legacy PHONES.db [PHONES.mb] SYSTEM_FOLDER
//   Converts a catalog kept as Paradox tables into phones.db and pars.db.
// catalog_builder --dump TABLE.db [TABLE.mb]
//   Prints any Paradox table as tab-separated UTF-8 text.
// Without the .mb argument the file of the same name beside the .db is taken
// when there is one. Exit code 0 on success, 1 when the input or the writing
// fails (the old tables stay as they were), 2 for a wrong command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "catalog_builder.h"
#include "catalog_source.h"
#include "legacy_import.h"
#include "paradox_dump.h"

namespace {

const char* kUsage =
    "usage: catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER\n"
    "       catalog_builder --legacy PHONES.db [PHONES.mb] SYSTEM_FOLDER\n"
    "       catalog_builder --dump TABLE.db [TABLE.mb]\n";
const char* kUntouched = "catalog_builder: каталог не построен, прежние таблицы не тронуты\n";

// The memo file beside a table: the same name with .mb (or .MB).
std::string MemoFileBeside(const std::string& dbPath) {
    namespace fs = std::filesystem;
    for (const char* ext : {".mb", ".MB", ".Mb"}) {
        fs::path p(dbPath);
        p.replace_extension(ext);
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

int Dump(int argc, char** argv) {
    if (argc != 3 && argc != 4) return std::fprintf(stderr, "%s", kUsage), 2;
    try {
        silvar::catalog_builder::DumpTable(argv[2], argc == 4 ? argv[3] : MemoFileBeside(argv[2]),
                                           stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catalog_builder: %s\n", e.what());
        return 1;
    }
}

int Legacy(int argc, char** argv) {
    if (argc != 4 && argc != 5) return std::fprintf(stderr, "%s", kUsage), 2;
    const std::string db = argv[2];
    const std::string mb = argc == 5 ? argv[3] : MemoFileBeside(db);
    const std::string system = argv[argc - 1];
    try {
        const auto s = silvar::catalog_builder::ConvertLegacyCatalog(db, mb, system);
        std::printf("catalog_builder: %s: моделей %lld, фирм %d, без фотографии %lld\n",
                    system.c_str(), static_cast<long long>(s.models), s.makers,
                    static_cast<long long>(s.withoutPhoto));
        if (s.malformedMemos)
            std::printf("catalog_builder: у %lld моделей параметры записаны с ошибкой; "
                        "перенесены как были\n",
                        static_cast<long long>(s.malformedMemos));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catalog_builder: %s\n%s", e.what(), kUntouched);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--dump") return Dump(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--legacy") return Legacy(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    try {
        auto s = silvar::catalog_builder::BuildCatalog(argv[1], argv[2], argv[3]);
        std::printf("catalog_builder: %s: моделей %d, фирм %d\n", argv[3], s.models, s.makers);
        return 0;
    } catch (const silvar::catalog_source::SourceError& e) {
        std::fprintf(stderr, "%s", e.what());
        std::fprintf(stderr, "%s", kUntouched);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catalog_builder: %s\n", e.what());
        std::fprintf(stderr, "%s", kUntouched);
    }
    return 1;
}
