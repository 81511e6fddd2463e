#pragma once
// Model pages and the five-model report, made from the installation's
// templates by chains of case-insensitive substitutions. Every text here is
// Windows-1251 bytes; paths are UTF-8 file names. A missing template or a
// malformed parameter memo throws FatalError (the program shows the message
// and ends); a photo file that cannot be written throws Error.
#include <array>
#include <string>
#include <string_view>

namespace silvar::db {
class Table;
}  // namespace silvar::db

namespace silvar::pages {

// The fatal messages (UTF-8).
inline constexpr std::string_view kTemplateUnreadable = "Ошибка при попытке прочитать template.htm";
inline constexpr std::string_view kPageMemoMalformed = "ERROR IN 303-317 LINES!";
inline constexpr std::string_view kReportMemoMalformed = "ERROR IN ADDPHONES FUNC!";
inline constexpr std::string_view kReportUnreadable = "Ошибка при попытке прочитать ";
// The names the report's read failures quote after kReportUnreadable.
inline constexpr std::string_view kPhoneIncName = "\\main\\phone.inc";
inline constexpr std::string_view kReportName = "\\main\\report.htm";
inline constexpr std::string_view kUserReportName = "\\main\\userreport.htm";

// A whole file up to its first zero byte. False when it cannot be opened or read.
bool ReadTemplateFile(const std::string& path, std::string& text);

// Writes the bytes whole beside the file and renames them over it, so the
// view never reads half a page and a kill leaves the old page. False on any
// failure; the rendered pages are written this way and a failure is not
// reported.
bool WritePageFile(const std::string& path, std::string_view bytes);

// Replaces "phonename" by firm + " " + model, then "FIRM" by firm, then
// "MODEL" by model, each over the whole text, letter case ignored.
void FillNamePlaceholders(std::string& text, std::string_view firm, std::string_view model);

// Decodes the memo (N = pars' record count) and, entry by entry in memo
// order, moves pars to the row whose ID is the entry's number and replaces
// that row's OPTIONS_NAME by the value, unescaped. A number pars lacks leaves
// pars where it stood, so that row's placeholder takes the value. An empty
// memo changes nothing. False when the memo is malformed.
bool FillParamPlaceholders(std::string& text, std::string_view memo, db::Table& pars);

// The page of tel's current record: <programFolder>/main/template.htm filled
// in and written to tempPagePath. The previous page's photo
// (pagePhotoName, a photo file name of catalog::PhotoFileName) is deleted and
// this record's photo written to main/img/; pagePhotoName then names it.
// Throws FatalError with kTemplateUnreadable or kPageMemoMalformed; throws
// Error when the photo cannot be written, and the rendered page then keeps
// its previous contents.
void RenderModelPage(db::Table& tel, db::Table& pars, const std::string& programFolder,
                     const std::string& tempPagePath, std::string& pagePhotoName);

// The report under construction: up to five blocks, one per added model;
// ReportPhotos holds each block's photo file name (catalog::PhotoFileName).
inline constexpr int kReportSlots = 5;
using ReportPhotos = std::array<std::string, kReportSlots>;

// "<!--phone" + k + "-->": where the k-th block goes in report.htm.
std::string ReportSlotMarker(int k);

enum class ReportStep {
    NotFound,  // no record with that maker and model; nothing changed
    Added,     // main/userreport.htm now holds one more block; show it
    Cleared,   // the report was full: its photos deleted, the count back to 0
};

// One right click on a model. With fewer than five models the model's
// record is located (maker and model exact), its block is made from
// main/phone.inc, its photo written, and the block put in place of the slot
// marker of slot reportCount in main/report.htm (first model) or
// main/userreport.htm (later ones); the page goes to main/userreport.htm and
// reportCount grows by one. A full report is cleared instead. Throws
// FatalError with kReportUnreadable + the file's name or
// kReportMemoMalformed; Error when the photo cannot be written (the count
// then does not change).
ReportStep AddModelToReport(db::Table& tel, db::Table& pars, const std::string& programFolder,
                            ReportPhotos& reportPhotoNames, int& reportCount,
                            std::string_view maker, std::string_view model);

// Deletes the photos of the report's blocks and sets the count to 0; the
// report page stays as it is.
void ClearReport(const std::string& programFolder, const ReportPhotos& reportPhotoNames,
                 int& reportCount);

}  // namespace silvar::pages
