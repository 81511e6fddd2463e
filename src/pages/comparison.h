#pragma once
// The comparison page of the report's models: one row per parameter
// (captions and groups as on a model page), one column per model with its
// maker, model and photo at the top, the rows whose values differ marked.
// Made twice from main/compare.htm, once with every parameter and once with
// the differing ones only, each page linking to the other (the view runs no
// script). Each model's column links to the program's own address that
// takes the model out of the report. Texts are Windows-1251.
//
// The template holds the page and, cut out of it, the fragments the program
// repeats (each between "<!--cmp:NAME-->" and "<!--/cmp:NAME-->"):
//   model    one model's column: the model page's placeholders (phonename,
//            FIRM, MODEL, imagefilename and every parameter's), "cmpremove"
//            (the address taking it out) and "<!--cmp:cells-->" (its cells)
//   caption  a parameter's caption cell; value  a model's value cell: both
//            with "cmptext" and "cmpmark" ("df" on a differing row, else empty)
//   group    a group's heading cell, "cmptext" (empty in the model columns)
// The page: "<!--cmp:captions-->" and "<!--cmp:models-->" where the caption
// column's cells and the model columns go, "cmpswitch" (the two views' link),
// "cmpcount" (models) and "cmprows" (rows of the grid).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/page_render.h"

namespace silvar::db {
class Table;
}

namespace silvar::pages {

inline constexpr std::string_view kCompareTemplate = "/main/compare.htm";
inline constexpr std::string_view kCompareTemplateName = "\\main\\compare.htm";
inline constexpr std::string_view kComparePage = "/main/usercompare.htm";          // every row
inline constexpr std::string_view kCompareDiffPage = "/main/usercomparediff.htm";  // differing rows

// A value as the comparison sees it: shown as on the page (the multiplication
// sign's reference as " x "), blanks at the ends dropped.
std::string ComparedValue(std::string_view value);

struct CompareRow {
    int param = 0;                    // parameter number
    std::vector<std::string> values;  // per model, as stored (empty when missing)
    bool differs = false;
};

// One row per parameter 0..paramCount-1 from the decoded memos of the models
// (memos[m] for model m; a model without an entry has an empty value).
std::vector<CompareRow> CompareRows(const std::vector<std::vector<std::string>>& values);

// The values of parameters 0..paramCount-1 of one memo, as a page shows them
// (the first entry of each number); nullopt when the memo is malformed.
std::optional<std::vector<std::string>> MemoValues(std::string_view memo, int paramCount);

// The program's address that takes slot k out of the report, and back.
inline constexpr std::string_view kProgramScheme = "silvar";
std::string RemoveLink(int slot);
std::optional<int> RemoveLinkSlot(std::string_view url);

// A model of the report: its maker and model, exact texts.
struct ReportModel {
    std::string maker;
    std::string model;
    bool operator==(const ReportModel&) const = default;
};

// Renders both pages for the models (in report order; slot k links to
// RemoveLink(k)). Each model's photo is written to main/img/ as the report
// writes it. Throws Error naming the template when it cannot be read or
// lacks a fragment, when a model is no longer in the catalog, and when a
// page cannot be written (each is written whole under a temporary name first).
void RenderComparison(db::Table& tel, db::Table& pars, const std::string& programFolder,
                      const std::vector<ReportModel>& models);

// Takes slot k out of the report and builds the report anew from the models
// left (main/userreport.htm from main/report.htm, their photos written again):
// the removed model's photo is deleted unless another slot or the shown
// model page (pagePhotoName) uses it. models are the report's models in slot
// order and follow the change.
void RemoveFromReport(db::Table& tel, db::Table& pars, const std::string& programFolder,
                      ReportPhotos& reportPhotoNames, int& reportCount,
                      std::vector<ReportModel>& models, int slot, const std::string& pagePhotoName);

// Which commands the shown page allows: print preview, print and the save
// menu with its commands. The report (once it holds a model) and the
// comparison page print, preview and save as a model page does; only a
// model page goes to the office, and the comparison is offered once the
// report holds two models.
enum class ShownPage { Other, ModelPage, Report, Comparison };
struct PageCommands {
    bool preview = false, print = false, saveMenu = false;
    bool saveHtml = false, exportCard = false, compare = false;
    bool operator==(const PageCommands&) const = default;
};
PageCommands CommandsFor(ShownPage page, int reportCount);

}  // namespace silvar::pages
