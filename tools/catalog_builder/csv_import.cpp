#include "csv_import.h"

#include <filesystem>

#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "csv/catalog_csv.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace silvar::catalog_builder {
namespace {

constexpr int kErrorLimit = 50;

bool IsGif(const std::string& bytes) {
    return bytes.size() > 13 &&
           (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0);
}

}  // namespace

CsvImportSummary ImportCatalogCsv(const std::string& csvPath, const std::string& systemDir,
                                  const std::string& photoFolder) {
    const csv::CsvCatalog parsed = csv::ParseCatalog(file_io::ReadWholeFile(csvPath), csvPath);
    const fs::path photos =
        photoFolder.empty() ? fs::absolute(csvPath).parent_path() : fs::path(photoFolder);
    const auto header = csv::CatalogHeader(false);
    std::vector<CatalogRecord> records;
    std::string errors;
    int errorCount = 0;
    auto fail = [&](const csv::CsvModel& m, const std::string& column, const std::string& why) {
        if (++errorCount <= kErrorLimit)
            errors += csvPath + ": строка " + std::to_string(m.line) + ", столбец «" + column +
                      "»: " + why + "\n";
    };
    auto convert = [&](const csv::CsvModel& m, const std::string& column, const std::string& v) {
        try {
            return text::Utf8ToCp1251(v);
        } catch (const TextError&) {
            fail(m, column, "текст с символом, которого нет в кодировке Windows-1251");
            return std::string();
        }
    };
    for (const auto& m : parsed.models) {
        CatalogRecord r;
        r.firm = convert(m, header[0], m.firm);
        r.model = convert(m, header[1], m.model);
        if (m.firm.empty()) fail(m, header[0], "пустое имя производителя");
        if (m.model.empty()) fail(m, header[1], "пустое имя модели");
        if (r.firm.size() > catalog::kAlphaWidth) fail(m, header[0], "длиннее 255 знаков");
        if (r.model.size() > catalog::kAlphaWidth) fail(m, header[1], "длиннее 255 знаков");
        for (size_t n = 0; n < m.values.size(); ++n) {
            const std::string& column = header[n + 2];
            if (m.values[n].find_first_of(":|") != std::string::npos)
                fail(m, column, "знаки «:» и «|» в значении параметра недопустимы");
            // The page shows a character the code page lacks from its reference.
            std::string stored;
            try {
                stored = csv::StoredValue(m.values[n]);
            } catch (const TextError&) {
                fail(m, column, "текст не в кодировке UTF-8");
            }
            r.values.push_back(convert(m, column, stored));
        }
        if (!m.photoFile.empty()) {
            const fs::path file = photos / m.photoFile;
            std::string readError;
            if (!catalog::IsPlainFileName(m.photoFile))
                fail(m, csv::PhotoColumn(), "не имя файла: " + m.photoFile);
            else if (!file_io::TryReadWholeFile(file.string(), r.photo, readError))
                fail(m, csv::PhotoColumn(), readError);
            else if (!IsGif(r.photo))
                fail(m, csv::PhotoColumn(), "фотография не в формате GIF: " + file.string());
        }
        records.push_back(std::move(r));
    }
    if (errorCount > kErrorLimit)
        errors += "… и ещё ошибок: " + std::to_string(errorCount - kErrorLimit) + "\n";
    if (!errors.empty()) throw Error(errors);
    return {WriteCatalogTables(records, systemDir), parsed.unknownColumns};
}

}  // namespace silvar::catalog_builder
