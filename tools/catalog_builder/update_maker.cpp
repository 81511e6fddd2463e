#include "update_maker.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_builder.h"
#include "paradox_writer.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "update/update_install.h"
#include "update/update_run.h"

namespace fs = std::filesystem;

namespace silvar::catalog_builder {
namespace {

struct CatalogRow {
    std::string params, photo;
};

// Every record of the catalog of a system folder, in physical order, as
// Windows-1251 texts and photo bytes.
template <class F>
void ForEachCatalogRecord(const std::string& systemDir, F&& f) {
    db::Database database;
    database.AddParam("PATH=" + systemDir);
    database.Connect();
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName(std::string(catalog::kPhonesFile));
    tel.Open();
    tel.ScanColumns({std::string(catalog::kFirm), std::string(catalog::kModel),
                     std::string(catalog::kParams), std::string(catalog::kFotografy)},
                    [&](int64_t, const std::string_view* v) {
                        f(text::Utf8ToCp1251(v[0]), text::Utf8ToCp1251(v[1]),
                          text::Utf8ToCp1251(v[2]), std::string(v[3]));
                    });
}

std::string TextFileInCp1251(const std::string& path) {
    const std::string bytes = file_io::ReadWholeFile(path);
    // A UTF-8 text is taken as such; other bytes as Windows-1251 already.
    try {
        return text::Utf8ToCp1251(bytes);
    } catch (const TextError&) {
        return bytes;
    }
}

void CopyFolder(const std::string& from, const fs::path& to, int64_t& files) {
    if (from.empty()) return;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) throw Error("Нет папки " + from);
    fs::create_directories(to, ec);
    if (ec) throw Error("Не создать папку " + to.string() + ": " + ec.message());
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (entry.symlink_status().type() != fs::file_type::regular ||
            !update::IsSafeEntryName(name))
            throw Error("В папке " + from + " не обычный файл или недопустимое имя: " + name +
                        " (в обновлении могут быть только файлы с простыми именами)");
        file_io::WriteFileAtomically((to / name).string(),
                                     file_io::ReadWholeFile(entry.path().string()));
        ++files;
    }
}

}  // namespace

std::vector<UpdateRecord> SourceUpdateRecords(const std::string& sourcePath,
                                              const std::string& photoDir) {
    std::vector<UpdateRecord> records;
    for (CatalogRecord& r : ReadSourceRecords(sourcePath, photoDir))
        records.push_back({std::move(r.firm), std::move(r.model),
                           catalog::WriteParamsMemo(catalog::kParamCount, r.values),
                           r.photo.empty() ? std::nullopt : std::optional(std::move(r.photo))});
    return records;
}

std::vector<UpdateRecord> CatalogUpdateRecords(const std::string& systemDir) {
    std::vector<UpdateRecord> records;
    ForEachCatalogRecord(
        systemDir, [&](std::string firm, std::string model, std::string params, std::string photo) {
            records.push_back({std::move(firm), std::move(model), std::move(params),
                               photo.empty() ? std::nullopt : std::optional(std::move(photo))});
        });
    return records;
}

std::vector<UpdateRecord> CatalogDifference(const std::string& oldSystem,
                                            const std::string& newSystem) {
    // The first record of each maker and model, as the install finds it.
    std::map<std::pair<std::string, std::string>, CatalogRow> old;
    ForEachCatalogRecord(
        oldSystem, [&](std::string firm, std::string model, std::string params, std::string photo) {
            old.try_emplace({std::move(firm), std::move(model)},
                            CatalogRow{std::move(params), std::move(photo)});
        });
    std::vector<UpdateRecord> records;
    std::map<std::pair<std::string, std::string>, bool> taken;
    ForEachCatalogRecord(
        newSystem, [&](std::string firm, std::string model, std::string params, std::string photo) {
            auto key = std::make_pair(firm, model);
            if (!taken.emplace(key, true).second)
                return;  // a later twin: the install sees the first
            const auto it = old.find(key);
            if (it == old.end()) {
                records.push_back({std::move(firm), std::move(model), std::move(params),
                                   photo.empty() ? std::nullopt : std::optional(std::move(photo))});
                return;
            }
            const bool photoDiffers = !photo.empty() && photo != it->second.photo;
            if (params == it->second.params && !photoDiffers) return;
            records.push_back({std::move(firm), std::move(model), std::move(params),
                               photoDiffers ? std::optional(std::move(photo)) : std::nullopt});
        });
    return records;
}

UpdateSummary WriteUpdateFolder(const std::string& outFolder,
                                const std::vector<UpdateRecord>& records,
                                const UpdateOptions& options) {
    const fs::path out = fs::absolute(outFolder);
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    std::string tmpl = (out.parent_path() / ".update-new-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw Error("Не создать временную папку в " + out.parent_path().string());
    const fs::path fresh = tmpl;
    UpdateSummary summary;
    try {
        using namespace px;
        const std::vector<Field> fields = {{"FIRM", type::kAlpha, 255},
                                           {"MODEL", type::kAlpha, 255},
                                           {"PARAMS", type::kMemo, 60},
                                           {"FOTOGRAFY", type::kBlob, 10}};
        std::vector<Row> rows;
        rows.reserve(records.size());
        for (const UpdateRecord& r : records) {
            Row row(4);
            row[0].emplace(Text{r.firm});
            row[1].emplace(Text{r.model});
            if (!r.params.empty()) row[2].emplace(Text{r.params});
            if (r.photo) row[3].emplace(Bytes{*r.photo});
            rows.push_back(std::move(row));
        }
        WriteTable((fresh / "update.db").string(), (fresh / "update.mb").string(), fields, rows);
        summary.models = static_cast<int64_t>(records.size());
        const std::string info = options.textFile.empty()
                                     ? text::Utf8ToCp1251("Обновление каталога: моделей " +
                                                          std::to_string(records.size()) + ".\r\n")
                                     : TextFileInCp1251(options.textFile);
        file_io::WriteFileAtomically((fresh / "update.txt").string(), info);
        CopyFolder(options.mainDir, fresh / "main", summary.files);
        CopyFolder(options.infoDir, fresh / "info", summary.files);
        // Read back as the program reads it: what it would refuse is refused here.
        try {
            update::ReadStagedUpdate(fresh.string());
        } catch (const update::InstallRefusal& e) {
            std::string why = e.what();
            const std::string head = "Обновление не установлено: ";
            if (why.rfind(head, 0) == 0) why = why.substr(head.size());
            throw silvar::Error("обновление не записано, программа его не примет: " + why);
        }
        const fs::path aside = out.string() + ".old";
        fs::remove_all(aside, ec);
        if (fs::exists(out)) fs::rename(out, aside);
        fs::rename(fresh, out);
        fs::remove_all(aside, ec);
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }
    return summary;
}

}  // namespace silvar::catalog_builder
