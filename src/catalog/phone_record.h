#pragma once
// The phone record: the layouts of phones.db and pars.db and the photo file of
// a model.
#include <string>
#include <string_view>
#include <vector>

namespace silvar::db {
class Database;
}

namespace silvar::catalog {

// Table files in the system folder.
inline constexpr std::string_view kPhonesFile = "phones.db";
inline constexpr std::string_view kParsFile = "pars.db";

// phones.db, fields in order.
inline constexpr std::string_view kFirm = "FIRM";            // alpha 255
inline constexpr std::string_view kModel = "MODEL";          // alpha 255
inline constexpr std::string_view kParams = "PARAMS";        // memo
inline constexpr std::string_view kFotografy = "FOTOGRAFY";  // BLOB: GIF bytes
// pars.db, fields in order.
inline constexpr std::string_view kId = "ID";                      // long integer
inline constexpr std::string_view kOptionsName = "OPTIONS_NAME";  // alpha 255
inline constexpr std::string_view kFieldType = "FIELD_TYPE";      // alpha 255

inline constexpr size_t kAlphaWidth = 255;

// The size of a model's photo in the catalog, in pixels: the demo catalog's
// photos are drawn at it and a picture chosen in the editor is scaled to fit it.
inline constexpr int kPhotoWidth = 120;
inline constexpr int kPhotoHeight = 160;

// Statements that create the two table files. The index on (FIRM, MODEL)
// serves the locate of a model; the one on ID the lookup of a parameter.
std::vector<std::string> PhonesTableDdl();
std::vector<std::string> ParsTableDdl();

// Fills the empty pars.db of a connected database with the catalogue's rows:
// ID 0..66, the parameter's key as OPTIONS_NAME (the templates' placeholders),
// FIELD_TYPE "TEXT"; one transaction.
void WriteParsRows(db::Database& database);

// The photo file of a model: <programFolder>/main/img/<MODEL>.gif, the model
// name (Windows-1251) turned into a UTF-8 file name. A model text that is not
// a plain single file name ("/" or "\" in it, "." or "..", NUL or control
// characters) is refused with Error, so no photo lands outside main/img/.
std::string PhotoFilePath(const std::string& programFolder, std::string_view model);
bool IsPlainFileName(std::string_view model);

// The page's relative address of the photo: "img/" + MODEL + ".gif" (Windows-1251).
std::string PhotoUrl(std::string_view model);

}  // namespace silvar::catalog
