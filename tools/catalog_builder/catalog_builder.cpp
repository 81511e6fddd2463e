#include "catalog_builder.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_source.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace silvar::catalog_builder {
namespace {

bool IsGif(const std::string& bytes) {
    return bytes.size() > 13 &&
           (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0);
}

// The photo bytes of every model in source order, or SourceError naming each
// model whose photo is missing or not a GIF file.
std::vector<std::string> LoadPhotos(const std::vector<catalog_source::SourceModel>& models,
                                    const std::string& sourcePath, const fs::path& photoDir) {
    std::vector<std::string> photos;
    std::string errors;
    for (const auto& m : models) {
        fs::path file = photoDir / catalog_source::PhotoFileName(m);
        std::string bytes, readError;
        const std::string where = sourcePath + ":" + std::to_string(m.line) + ": ";
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            errors += where + "нет фотографии " + file.string() + "\n";
        else if (!file_io::TryReadWholeFile(file.string(), bytes, readError))
            errors += where + readError + "\n";
        else if (!IsGif(bytes))
            errors += where + "фотография не в формате GIF: " + file.string() + "\n";
        photos.push_back(std::move(bytes));
    }
    if (!errors.empty()) throw catalog_source::SourceError(errors);
    return photos;
}

// A folder beside the tables that is removed with everything in it unless kept.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& parent) {
        std::string tmpl = (parent / ".catalog-new-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw Error("Не создать временную папку в " + parent.string());
        path_ = tmpl;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void MoveInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw Error("Не заменить " + to.string() + ": " + ec.message());
}

}  // namespace

void ReplaceCatalogTables(const std::string& systemDir,
                          const std::function<void(db::Table& phones)>& fill) {
    std::error_code ec;
    fs::create_directories(systemDir, ec);
    if (ec) throw Error("Не создать папку " + systemDir + ": " + ec.message());
    const fs::path out(systemDir);
    {
        ScratchFolder scratch(out);
        const std::string folder = scratch.path().string();
        db::CreateTableFile(folder + "/" + std::string(catalog::kPhonesFile),
                            catalog::PhonesTableDdl());
        db::CreateTableFile(folder + "/" + std::string(catalog::kParsFile),
                            catalog::ParsTableDdl());
        {
            db::Database database;
            database.AddParam("PATH=" + folder);
            database.Connect();
            catalog::WriteParsRows(database);
            db::Table tel;
            tel.SetDatabase(&database);
            tel.SetTableName(std::string(catalog::kPhonesFile));
            tel.Open();
            tel.StartTransaction();
            fill(tel);
            tel.Commit();
        }  // tables closed: the files are complete
        // pars.db first: its rows do not depend on the models, so the catalog
        // is consistent after either move.
        MoveInto(scratch.path() / catalog::kParsFile, out / catalog::kParsFile);
        MoveInto(scratch.path() / catalog::kPhonesFile, out / catalog::kPhonesFile);
    }
    // The tree cache describes the replaced catalog; the program rebuilds it.
    fs::remove(out / "phones.cfg", ec);
}

BuildSummary WriteCatalogTables(const std::vector<CatalogRecord>& records,
                                const std::string& systemDir) {
    ReplaceCatalogTables(systemDir, [&](db::Table& tel) {
        for (const auto& r : records) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, r.firm);
            tel.SetFieldText(catalog::kModel, r.model);
            tel.SetMemoText(catalog::kParams, catalog::WriteParamsMemo(catalog::kParamCount, r.values));
            tel.SetBlob(catalog::kFotografy, r.photo);
            tel.Post();
        }
    });
    std::set<std::string> makers;
    for (const auto& r : records) makers.insert(r.firm);
    return {static_cast<int>(records.size()), static_cast<int>(makers.size())};
}

std::vector<CatalogRecord> ReadSourceRecords(const std::string& sourcePath,
                                             const std::string& photoDir) {
    auto models = catalog_source::ReadCatalogSource(sourcePath);
    auto photos = LoadPhotos(models, sourcePath, photoDir);
    std::vector<CatalogRecord> records;
    records.reserve(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        CatalogRecord r;
        r.firm = text::Utf8ToCp1251(models[i].firm);
        r.model = text::Utf8ToCp1251(models[i].model);
        for (const auto& v : models[i].params) r.values.push_back(text::Utf8ToCp1251(v));
        r.photo = std::move(photos[i]);
        records.push_back(std::move(r));
    }
    return records;
}

BuildSummary BuildCatalog(const std::string& sourcePath, const std::string& photoDir,
                          const std::string& systemDir) {
    return WriteCatalogTables(ReadSourceRecords(sourcePath, photoDir), systemDir);
}

}  // namespace silvar::catalog_builder
