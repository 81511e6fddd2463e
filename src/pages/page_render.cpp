#include "pages/page_render.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "catalog/memo.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "catalog/replace.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/file_io.h"

namespace silvar::pages {
namespace {

using catalog::ReplaceAllNoCaseIn;

// Deletes the photo file of that name in main/img/ if it is there. A name
// that could never have been written (not a plain file name) has no file.
void DeletePhotoFile(const std::string& programFolder, std::string_view photoFileName) {
    const std::string path = catalog::PhotoFilePathOf(programFolder, photoFileName);
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Fills one record's block or page after the name placeholders: the photo is
// written by the caller in between, as the order of the steps asks.
void FillPhotoPlaceholder(std::string& text, std::string_view firm, std::string_view model) {
    ReplaceAllNoCaseIn(text, "imagefilename", catalog::PhotoUrl(firm, model));
}

// Holds one transaction on a table's file while it lives; nothing is written
// in it, so leaving it commits or, after an error, rolls back.
class ReadTogether {
public:
    explicit ReadTogether(db::Table& table) : table_(table) { table_.StartTransaction(); }
    ~ReadTogether() {
        try {
            if (std::uncaught_exceptions() > entered_)
                table_.Rollback();
            else
                table_.Commit();
        } catch (...) {  // a failed end of a read changes nothing
        }
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    db::Table& table_;
    int entered_ = std::uncaught_exceptions();
};

}  // namespace

bool ReadTemplateFile(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    text.clear();
    char buf[16384];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        text.append(buf, n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok) return false;
    if (size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return true;
}

bool WritePageFile(const std::string& path, std::string_view bytes) {
    try {
        file_io::WriteFileAtomically(path, bytes, file_io::Durability::Transient);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void FillNamePlaceholders(std::string& text, std::string_view firm, std::string_view model) {
    std::string name;
    name.reserve(firm.size() + 1 + model.size());
    name.append(firm).append(" ").append(model);
    ReplaceAllNoCaseIn(text, "phonename", name);
    ReplaceAllNoCaseIn(text, catalog::kFirm, firm);
    ReplaceAllNoCaseIn(text, catalog::kModel, model);
}

bool FillParamPlaceholders(std::string& text, std::string_view memo, db::Table& pars) {
    const auto entries = catalog::ReadParamsMemo(memo, pars.RecordCount());
    if (!entries) return false;
    if (entries->empty()) return true;
    // One read of pars for all the lookups: without it every lookup takes and
    // gives back the file's lock, which costs more than the page itself.
    ReadTogether snapshot(pars);
    for (const auto& entry : *entries) {
        pars.Locate(catalog::kId, std::to_string(entry.Id));  // not found: pars stays put
        ReplaceAllNoCaseIn(text, pars.FieldAsText(catalog::kOptionsName), entry.Value);
    }
    return true;
}

void RenderModelPage(db::Table& tel, db::Table& pars, const std::string& programFolder,
                     const std::string& tempPagePath, std::string& pagePhotoName) {
    std::string page;
    if (!ReadTemplateFile(program::Path(programFolder, program::kTemplate), page))
        throw FatalError(std::string(kTemplateUnreadable));
    const std::string firm = catalog::TextForShowing(tel, catalog::kFirm);
    const std::string model = catalog::TextForShowing(tel, catalog::kModel);
    FillNamePlaceholders(page, firm, model);

    const std::string photo = catalog::PhotoFilePath(programFolder, firm, model);
    DeletePhotoFile(programFolder, pagePhotoName);
    pagePhotoName = catalog::PhotoFileName(firm, model);
    tel.BlobToFile(catalog::kFotografy, photo, file_io::Durability::Transient);
    FillPhotoPlaceholder(page, firm, model);

    if (!FillParamPlaceholders(page, catalog::MemoForShowing(tel), pars))
        throw FatalError(std::string(kPageMemoMalformed));
    WritePageFile(tempPagePath, page);
}

std::string ReportSlotMarker(int k) { return "<!--phone" + std::to_string(k) + "-->"; }

void ClearReport(const std::string& programFolder, const ReportPhotos& reportPhotoNames,
                 int& reportCount) {
    for (int k = 0; k < reportCount && k < kReportSlots; ++k)
        DeletePhotoFile(programFolder, reportPhotoNames[static_cast<size_t>(k)]);
    reportCount = 0;
}

ReportStep AddModelToReport(db::Table& tel, db::Table& pars, const std::string& programFolder,
                            ReportPhotos& reportPhotoNames, int& reportCount,
                            std::string_view maker, std::string_view model) {
    if (reportCount >= kReportSlots) {
        ClearReport(programFolder, reportPhotoNames, reportCount);
        return ReportStep::Cleared;
    }
    if (!tel.Locate({{std::string(catalog::kFirm), std::string(maker)},
                     {std::string(catalog::kModel), std::string(model)}}))
        return ReportStep::NotFound;

    std::string block;
    if (!ReadTemplateFile(program::Path(programFolder, program::kPhoneInc), block))
        throw FatalError(std::string(kReportUnreadable) + std::string(kPhoneIncName));
    const std::string firm = catalog::TextForShowing(tel, catalog::kFirm);
    const std::string name = catalog::TextForShowing(tel, catalog::kModel);
    FillNamePlaceholders(block, firm, name);

    const std::string photo = catalog::PhotoFilePath(programFolder, firm, name);
    std::error_code ec;
    // A photo file that was there already belongs to the shown page or to
    // another slot; only one this step makes is its own to take back.
    const bool photoExisted = std::filesystem::exists(photo, ec);
    reportPhotoNames[static_cast<size_t>(reportCount)] = catalog::PhotoFileName(firm, name);
    tel.BlobToFile(catalog::kFotografy, photo, file_io::Durability::Transient);
    try {
        FillPhotoPlaceholder(block, firm, name);
        if (!FillParamPlaceholders(block, catalog::MemoForShowing(tel), pars))
            throw FatalError(std::string(kReportMemoMalformed));
    } catch (const FatalError&) {
        throw;  // the program ends at once; its files stay as they are
    } catch (...) {
        // The addition failed and the count does not grow, so no close would
        // ever delete the photo: it goes now.
        if (!photoExisted) std::filesystem::remove(photo, ec);
        throw;
    }

    const bool first = reportCount == 0;
    std::string page;
    if (!ReadTemplateFile(
            program::Path(programFolder, first ? program::kReportTemplate : program::kUserReport),
            page))
        throw FatalError(std::string(kReportUnreadable) +
                         std::string(first ? kReportName : kUserReportName));
    ReplaceAllNoCaseIn(page, ReportSlotMarker(reportCount), block);
    WritePageFile(program::Path(programFolder, program::kUserReport), page);
    ++reportCount;
    return ReportStep::Added;
}

}  // namespace silvar::pages
