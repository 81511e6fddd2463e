// catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER
// Builds phones.db and pars.db in SYSTEM_FOLDER from the catalog source and
// the GIF photos named "<FIRM> <MODEL>.gif". Exit code 0 on success, 1 when
// the source, a photo or the writing fails (the old tables stay as they were).
#include <cstdio>
#include <exception>

#include "catalog_builder.h"
#include "catalog_source.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER\n");
        return 2;
    }
    try {
        auto s = silvar::catalog_builder::BuildCatalog(argv[1], argv[2], argv[3]);
        std::printf("catalog_builder: %s: моделей %d, фирм %d\n", argv[3], s.models, s.makers);
        return 0;
    } catch (const silvar::catalog_source::SourceError& e) {
        std::fprintf(stderr, "%s", e.what());
        std::fprintf(stderr, "catalog_builder: каталог не построен, прежние таблицы не тронуты\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catalog_builder: %s\n", e.what());
        std::fprintf(stderr, "catalog_builder: каталог не построен, прежние таблицы не тронуты\n");
    }
    return 1;
}
