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

// The photo file of a record, named after both its maker and its model so
// that two records never share one ("Nokia 8310" and "Лидер 8310" both shown
// in one report keep their own pictures): "<FIRM>_<MODEL>.gif" (Windows-1251),
// where each part keeps its letters, digits, spaces and " -.()+,!=" and every
// other byte, "_" and "~" among them, is written "~XX" (the byte in hex), as
// is a "." that would start the name. So the name is one file name in
// main/img/, whatever the texts hold, reads the same in a page's address, and
// no two records give the same name. A name too long for the file system
// (with the temporary suffix a write adds) is cut, and "~~" and 16 hex digits
// of a hash of both texts close it instead.
std::string PhotoFileName(std::string_view firm, std::string_view model);
// <programFolder>/main/img/ + PhotoFileName as a UTF-8 file name.
std::string PhotoFilePath(const std::string& programFolder, std::string_view firm,
                          std::string_view model);
// The file of a photo file name made by PhotoFileName; empty for an empty
// name or one that is not a plain file name.
std::string PhotoFilePathOf(const std::string& programFolder, std::string_view photoFileName);
// The page's relative address of the photo: "img/" + PhotoFileName (Windows-1251),
// what the templates' "imagefilename" placeholder becomes.
std::string PhotoUrl(std::string_view firm, std::string_view model);

// Whether a text can be one file name as it stands: no "/" or "\", not "."
// or "..", no NUL or control characters.
bool IsPlainFileName(std::string_view model);

}  // namespace silvar::catalog
