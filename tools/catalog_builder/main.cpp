// catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER
//   Builds phones.db and pars.db in SYSTEM_FOLDER from the catalog source and
//   the GIF photos named "<FIRM> <MODEL>.gif".
// catalog_builder --legacy PHONES.db [PHONES.mb] SYSTEM_FOLDER
//   Converts a catalog kept as Paradox tables into phones.db and pars.db.
// catalog_builder --dump TABLE.db [TABLE.mb]
//   Prints any Paradox table as tab-separated UTF-8 text.
// catalog_builder --export-csv SYSTEM_FOLDER CSV_FILE [PHOTO_FOLDER]
//   Writes the catalog of SYSTEM_FOLDER as CSV; with PHOTO_FOLDER the photos
//   go there and the CSV gets a photo column naming them.
// catalog_builder --import-csv CSV_FILE SYSTEM_FOLDER [PHOTO_FOLDER]
//   Replaces the catalog of SYSTEM_FOLDER by the CSV's models; the photo
//   column's files are looked for in PHOTO_FOLDER, else beside the CSV.
// catalog_builder --make-update OUT_FOLDER MODELS [--text FILE] [--main DIR] [--info DIR]
//   Writes an update folder for the update server (update.txt, update.db,
//   update.mb, main/, info/). MODELS is one of
//     --source SOURCE PHOTO_FOLDER   every model of a catalog source
//     --catalog SYSTEM_FOLDER        every model of a catalog
//     --diff OLD_SYSTEM NEW_SYSTEM   the models NEW adds to OLD or changes
// Without the .mb argument the file of the same name beside the .db is taken
// when there is one. Exit code 0 on success, 1 when the input or the writing
// fails (the old tables or file stay as they were), 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog_builder.h"
#include "catalog_source.h"
#include "csv/catalog_csv.h"
#include "csv_import.h"
#include "legacy_import.h"
#include "paradox_dump.h"
#include "update_maker.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER\n"
                 "       catalog_builder --legacy PHONES.db [PHONES.mb] SYSTEM_FOLDER\n"
                 "       catalog_builder --dump TABLE.db [TABLE.mb]\n"
                 "       catalog_builder --export-csv SYSTEM_FOLDER CSV_FILE [PHOTO_FOLDER]\n"
                 "       catalog_builder --import-csv CSV_FILE SYSTEM_FOLDER [PHOTO_FOLDER]\n"
                 "       catalog_builder --make-update OUT_FOLDER (--source SOURCE PHOTO_FOLDER |\n"
                 "                       --catalog SYSTEM_FOLDER | --diff OLD_SYSTEM NEW_SYSTEM)\n"
                 "                       [--text FILE] [--main DIR] [--info DIR]\n");
    return 2;
}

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

int Run(int argc, char** argv) {
    using namespace silvar;
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--dump") {
        if (argc != 3 && argc != 4) return Usage();
        catalog_builder::DumpTable(argv[2], argc == 4 ? argv[3] : MemoFileBeside(argv[2]), stdout);
        return 0;
    }
    if (mode == "--legacy") {
        if (argc != 4 && argc != 5) return Usage();
        const std::string db = argv[2];
        const std::string mb = argc == 5 ? argv[3] : MemoFileBeside(db);
        const std::string system = argv[argc - 1];
        const auto s = catalog_builder::ConvertLegacyCatalog(db, mb, system);
        std::printf("catalog_builder: %s: моделей %lld, фирм %d, без фотографии %lld\n",
                    system.c_str(), static_cast<long long>(s.models), s.makers,
                    static_cast<long long>(s.withoutPhoto));
        if (s.malformedMemos)
            std::printf("catalog_builder: у %lld моделей параметры записаны с ошибкой; "
                        "перенесены как были\n",
                        static_cast<long long>(s.malformedMemos));
        return 0;
    }
    if (mode == "--make-update") {
        if (argc < 5) return Usage();
        const std::string out = argv[2], models = argv[3];
        std::vector<catalog_builder::UpdateRecord> records;
        int next = 0;
        if (models == "--source" && argc >= 6) {
            records = catalog_builder::SourceUpdateRecords(argv[4], argv[5]);
            next = 6;
        } else if (models == "--catalog") {
            records = catalog_builder::CatalogUpdateRecords(argv[4]);
            next = 5;
        } else if (models == "--diff" && argc >= 6) {
            records = catalog_builder::CatalogDifference(argv[4], argv[5]);
            next = 6;
        } else {
            return Usage();
        }
        catalog_builder::UpdateOptions options;
        for (int i = next; i < argc; i += 2) {
            const std::string opt = argv[i];
            if (i + 1 >= argc) return Usage();
            if (opt == "--text") options.textFile = argv[i + 1];
            else if (opt == "--main") options.mainDir = argv[i + 1];
            else if (opt == "--info") options.infoDir = argv[i + 1];
            else return Usage();
        }
        const auto s = catalog_builder::WriteUpdateFolder(out, records, options);
        std::printf("catalog_builder: %s: моделей %lld, файлов %lld\n", out.c_str(),
                    static_cast<long long>(s.models), static_cast<long long>(s.files));
        return 0;
    }
    if (mode == "--export-csv") {
        if (argc != 4 && argc != 5) return Usage();
        csv::ExportOptions options;
        if (argc == 5) options.photoFolder = argv[4];
        const auto r = csv::ExportCatalog(argv[2], argv[3], options);
        std::printf("catalog_builder: %s: моделей %lld\n", argv[3], static_cast<long long>(r.models));
        return 0;
    }
    if (mode == "--import-csv") {
        if (argc != 4 && argc != 5) return Usage();
        const auto r = catalog_builder::ImportCatalogCsv(argv[2], argv[3], argc == 5 ? argv[4] : "");
        for (const auto& c : r.unknownColumns)
            std::fprintf(stderr, "catalog_builder: %s: неизвестный столбец «%s» пропущен\n", argv[2],
                         c.c_str());
        std::printf("catalog_builder: %s: моделей %d, фирм %d\n", argv[3], r.built.models,
                    r.built.makers);
        return 0;
    }
    if (argc != 4 || argv[1][0] == '-') return Usage();
    auto s = catalog_builder::BuildCatalog(argv[1], argv[2], argv[3]);
    std::printf("catalog_builder: %s: моделей %d, фирм %d\n", argv[3], s.models, s.makers);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const silvar::catalog_source::SourceError& e) {
        std::fprintf(stderr, "%s", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catalog_builder: %s\n", e.what());
    }
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--dump")
        ;  // nothing was written
    else if (mode == "--make-update")
        std::fprintf(stderr, "catalog_builder: обновление не записано, прежняя папка не тронута\n");
    else if (mode == "--export-csv")
        std::fprintf(stderr, "catalog_builder: CSV не записан, прежний файл не тронут\n");
    else
        std::fprintf(stderr, "catalog_builder: каталог не построен, прежние таблицы не тронуты\n");
    return 1;
}
