#include "pages/comparison.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "catalog/memo.h"
#include "catalog/model_tree.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "catalog/replace.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace silvar::pages {
namespace {

using catalog::ReplaceAllNoCaseIn;

std::string W(std::string_view utf8) { return text::Utf8ToCp1251(utf8); }

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Writes a comparison page whole: to a temporary name beside it, synced,
// then renamed into place, so the view never reads half a page.
void ReplaceFile(const std::string& path, std::string_view bytes) {
    file_io::WriteFileAtomically(path, bytes, file_io::Durability::Transient);
}

struct Fragments {
    std::string page, model, caption, value, group;
};

// Cuts "<!--cmp:name-->...<!--/cmp:name-->" out of the page; its inside.
std::string Cut(std::string& page, const std::string& name) {
    const std::string open = "<!--cmp:" + name + "-->";
    const std::string close = "<!--/cmp:" + name + "-->";
    const size_t b = page.find(open);
    const size_t e = b == std::string::npos ? b : page.find(close, b);
    if (e == std::string::npos)
        throw Error("В шаблоне " + std::string(kCompareTemplateName) + " нет части " + open +
                    "..." + close + ": страница сравнения не может быть составлена.");
    std::string inside = page.substr(b + open.size(), e - b - open.size());
    page.erase(b, e + close.size() - b);
    return inside;
}

Fragments ReadFragments(const std::string& programFolder) {
    Fragments f;
    if (!ReadTemplateFile(program::Path(programFolder, kCompareTemplate), f.page))
        throw Error("Не удаётся прочитать шаблон " + std::string(kCompareTemplateName) +
                    ": файла нет или он недоступен.");
    f.model = Cut(f.page, "model");
    f.caption = Cut(f.page, "caption");
    f.value = Cut(f.page, "value");
    f.group = Cut(f.page, "group");
    return f;
}

// A cell: the mark first, the text last, so the text is not searched again.
std::string Cell(const std::string& fragment, std::string_view mark, std::string_view text) {
    std::string cell = fragment;
    ReplaceAllNoCaseIn(cell, "cmpmark", mark);
    ReplaceAllNoCaseIn(cell, "cmptext", text);
    return cell;
}

std::string GroupName(int group) {
    std::string name = catalog::GroupCaption(group);
    if (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

struct Column {
    ReportModel names;
    std::string head;  // the model fragment with everything but its cells
    std::vector<std::string> values;
};

std::string SwitchLinks(bool differencesOnly) {
    const std::string all = W("все параметры");
    const std::string diff = W("только различия");
    auto link = [](std::string_view page, const std::string& text) {
        const std::string_view file = page.substr(page.rfind('/') + 1);
        return "<a href=\"" + std::string(file) + "\">" + text + "</a>";
    };
    if (differencesOnly) return link(kComparePage, all) + " <b class=\"on\">" + diff + "</b>";
    return "<b class=\"on\">" + all + "</b> " + link(kCompareDiffPage, diff);
}

std::string Page(const Fragments& f, const std::vector<Column>& columns,
                 const std::vector<CompareRow>& rows, bool differencesOnly) {
    const auto& params = catalog::Params();
    std::string captions;
    std::vector<std::string> cells(columns.size());
    int gridRows = 2;  // the photo and the name
    int group = 0;
    for (const CompareRow& row : rows) {
        if (differencesOnly && !row.differs) continue;
        const int g = row.param < static_cast<int>(params.size())
                          ? params[static_cast<size_t>(row.param)].group
                          : group;
        if (g != group) {
            group = g;
            captions += Cell(f.group, "", GroupName(g));
            for (auto& c : cells) c += Cell(f.group, "", "");
            ++gridRows;
        }
        const std::string_view mark = row.differs ? "df" : "";
        const std::string caption = row.param < static_cast<int>(params.size())
                                        ? params[static_cast<size_t>(row.param)].caption
                                        : std::to_string(row.param);
        captions += Cell(f.caption, mark, caption);
        for (size_t m = 0; m < columns.size(); ++m) cells[m] += Cell(f.value, mark, row.values[m]);
        ++gridRows;
    }
    std::string page = f.page;
    ReplaceAllNoCaseIn(page, "cmpswitch", SwitchLinks(differencesOnly));
    ReplaceAllNoCaseIn(page, "cmpcount", std::to_string(columns.size()));
    ReplaceAllNoCaseIn(page, "cmprows", std::to_string(gridRows));
    std::string models;
    for (size_t m = 0; m < columns.size(); ++m) {
        std::string column = columns[m].head;
        ReplaceAllNoCaseIn(column, "<!--cmp:cells-->", cells[m]);
        models += column;
    }
    ReplaceAllNoCaseIn(page, "<!--cmp:captions-->", captions);
    ReplaceAllNoCaseIn(page, "<!--cmp:models-->", models);
    return page;
}

}  // namespace

std::string ComparedValue(std::string_view value) {
    return Trimmed(catalog::ReplaceAllNoCase(value, "&#215;", " x "));
}

std::vector<CompareRow> CompareRows(const std::vector<std::vector<std::string>>& values) {
    size_t params = 0;
    for (const auto& v : values) params = std::max(params, v.size());
    std::vector<CompareRow> rows;
    for (size_t n = 0; n < params; ++n) {
        CompareRow row;
        row.param = static_cast<int>(n);
        for (const auto& v : values) row.values.push_back(n < v.size() ? v[n] : std::string());
        for (size_t m = 1; m < row.values.size() && !row.differs; ++m)
            row.differs = ComparedValue(row.values[m]) != ComparedValue(row.values[0]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<std::string>> MemoValues(std::string_view memo, int paramCount) {
    const auto entries = catalog::ReadParamsMemo(memo, paramCount);
    if (!entries) return std::nullopt;
    std::vector<std::string> values(static_cast<size_t>(paramCount));
    std::vector<bool> seen(values.size(), false);
    for (const auto& e : *entries)
        if (e.Id >= 0 && e.Id < paramCount && !seen[static_cast<size_t>(e.Id)]) {
            seen[static_cast<size_t>(e.Id)] = true;
            values[static_cast<size_t>(e.Id)] = e.Value;
        }
    return values;
}

std::string RemoveLink(int slot) {
    return std::string(kProgramScheme) + ":remove-from-report?slot=" + std::to_string(slot);
}

std::optional<int> RemoveLinkSlot(std::string_view url) {
    const std::string prefix = std::string(kProgramScheme) + ":remove-from-report?slot=";
    if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = url.substr(prefix.size());
    int slot = -1;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || slot < 0 ||
        slot >= kReportSlots)
        return std::nullopt;
    return slot;
}

void RenderComparison(db::Table& tel, db::Table& pars, const std::string& programFolder,
                      const std::vector<ReportModel>& models) {
    const Fragments f = ReadFragments(programFolder);
    const int paramCount = pars.RecordCount();
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> values;
    for (size_t k = 0; k < models.size(); ++k) {
        const ReportModel& m = models[k];
        if (!catalog::LocateModel(tel, m.maker, m.model))
            throw Error("Модели «" + text::Cp1251ToUtf8(m.maker + " " + m.model) +
                        "» нет в каталоге: уберите её из отчёта.");
        Column column{m, f.model, {}};
        ReplaceAllNoCaseIn(column.head, "cmpremove", RemoveLink(static_cast<int>(k)));
        FillNamePlaceholders(column.head, m.maker, m.model);
        // The photo as the report writes it (its file is the report's slot's).
        tel.BlobToFile(catalog::kFotografy, catalog::PhotoFilePath(programFolder, m.maker, m.model),
                       file_io::Durability::Transient);
        ReplaceAllNoCaseIn(column.head, "imagefilename", catalog::PhotoUrl(m.maker, m.model));
        const std::string memo = catalog::MemoForShowing(tel);
        if (!FillParamPlaceholders(column.head, memo, pars))
            throw Error("Параметры модели «" + text::Cp1251ToUtf8(m.maker + " " + m.model) +
                        "» в каталоге повреждены.");
        values.push_back(*MemoValues(memo, paramCount));
        columns.push_back(std::move(column));
    }
    const std::vector<CompareRow> rows = CompareRows(values);
    ReplaceFile(program::Path(programFolder, kComparePage), Page(f, columns, rows, false));
    ReplaceFile(program::Path(programFolder, kCompareDiffPage), Page(f, columns, rows, true));
}

void RemoveFromReport(db::Table& tel, db::Table& pars, const std::string& programFolder,
                      ReportPhotos& reportPhotoNames, int& reportCount,
                      std::vector<ReportModel>& models, int slot,
                      const std::string& pagePhotoName) {
    if (slot < 0 || slot >= reportCount || static_cast<size_t>(slot) >= models.size()) return;
    const std::string removed = reportPhotoNames[static_cast<size_t>(slot)];
    std::vector<ReportModel> left = models;
    left.erase(left.begin() + slot);
    bool shared = removed == pagePhotoName;
    for (const ReportModel& m : left)
        shared = shared || catalog::PhotoFileName(m.maker, m.model) == removed;
    if (const std::string path = catalog::PhotoFilePathOf(programFolder, removed);
        !shared && !path.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    // Built anew from the empty report, one model after the other, as the
    // right clicks built it; the photos of those left are written again.
    reportCount = 0;
    models.clear();
    for (const ReportModel& m : left)
        if (AddModelToReport(tel, pars, programFolder, reportPhotoNames, reportCount, m.maker,
                             m.model) == ReportStep::Added)
            models.push_back(m);
    if (reportCount == 0) {
        std::string empty;
        if (ReadTemplateFile(program::Path(programFolder, program::kReportTemplate), empty))
            WritePageFile(program::Path(programFolder, program::kUserReport), empty);
    }
}

PageCommands CommandsFor(ShownPage page, int reportCount) {
    PageCommands c;
    const bool comparable = reportCount >= 2;
    switch (page) {
        case ShownPage::ModelPage:
            c = {true, true, true, true, true, comparable};
            break;
        case ShownPage::Comparison:
            c = {true, true, true, true, false, comparable};
            break;
        case ShownPage::Report:
            // A report of models prints and saves as a model page does; an
            // empty one offers nothing.
            if (reportCount > 0) c = {true, true, true, true, false, comparable};
            break;
        case ShownPage::Other:
            break;
    }
    return c;
}

}  // namespace silvar::pages
