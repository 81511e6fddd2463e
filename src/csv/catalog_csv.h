#pragma once
// A catalog as CSV, UTF-8 with a header row: "Производитель", "Модель", then
// one column per parameter named by its caption, in parameter order, and
// optionally "Фотография" with the file name of the model's photo. A value
// is the parameter's text as the model page shows it: a character the
// catalog's code page lacks is kept there as a character reference
// ("&#215;", the multiplication sign) and appears in the CSV as itself;
// everything else is the memo's value unchanged.
//
// Export reads phones.db through a connection of its own, so it runs on any
// thread; the file is written under a temporary name beside the target and
// renamed into place only when complete.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::csv {

// The header's texts (UTF-8).
std::vector<std::string> CatalogHeader(bool withPhoto);
const std::string& PhotoColumn();  // "Фотография"

// The file name a model's photo gets in the photo folder: "<FIRM> <MODEL>.gif"
// (UTF-8); Error when that is no plain file name.
std::string PhotoFileName(std::string_view firmUtf8, std::string_view modelUtf8);

// A parameter value as stored (UTF-8 of the Windows-1251 text) as the CSV
// shows it: each "&#N;" (decimal, no leading zero) of a character that
// Windows-1251 cannot hold becomes that character.
std::string ShownValue(std::string_view stored);
// The inverse for a CSV value (UTF-8): each character Windows-1251 cannot
// hold becomes "&#N;"; the result fits Windows-1251. Throws TextError for
// bytes that are not UTF-8.
std::string StoredValue(std::string_view shown);

// One CSV record of a stored model (texts UTF-8 as SQLite holds them).
// Throws Error when the memo is malformed.
void AppendModelRecord(std::string& out, std::string_view firm, std::string_view model,
                       std::string_view memo, const std::string* photoName);

struct ExportOptions {
    // Where photos are written as "<FIRM> <MODEL>.gif"; empty: no photo column.
    std::string photoFolder;
    // Called every few thousand models and at the end with the models done
    // and the total; false cancels (the target is left as it was).
    std::function<bool(int64_t done, int64_t total)> progress;
};

struct ExportResult {
    int64_t models = 0;
    bool cancelled = false;
};

// Writes the catalog of systemFolder (its phones.db) to csvPath. Throws Error
// naming the file and the reason.
ExportResult ExportCatalog(const std::string& systemFolder, const std::string& csvPath,
                           const ExportOptions& options = {});

// A model read back from CSV; texts UTF-8.
struct CsvModel {
    int line = 0;
    std::string firm, model;
    std::vector<std::string> values;  // the 67 parameters in order
    std::string photoFile;            // empty when there is none
};

struct CsvCatalog {
    std::vector<CsvModel> models;
    std::vector<std::string> unknownColumns;  // header names matched to nothing, ignored
    bool hasPhotoColumn = false;
};

// Parses a CSV of that shape: columns are found by their header names in any
// order; a parameter missing from the header reads as empty. Throws Error
// naming the file, the line and the reason: not CSV, no maker or model
// column, a name twice in the header, a record with another number of fields.
CsvCatalog ParseCatalog(std::string_view text, const std::string& fileName);

}  // namespace silvar::csv
