#pragma once
// A program folder in a temporary directory: system/phones.db and
// system/pars.db as real table files, main/ and main/img/, and the two tables
// open on them. Texts are Windows-1251.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "support/foreign_text.h"
#include "support/temp_dir.h"

namespace silvar::testing {

struct PhoneRow {
    std::string firm, model, memo, photo;
};

class ProgramFolder {
  public:
    // pars rows (ID, OPTIONS_NAME) in this physical order.
    explicit ProgramFolder(const std::vector<std::pair<int, std::string>>& parsRows) {
        std::filesystem::create_directories(dir_.path() + "/system");
        std::filesystem::create_directories(dir_.path() + "/main/img");
        db::CreateTableFile(dir_.path() + "/system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_.path() + "/system/pars.db", catalog::ParsTableDdl());
        db_.AddParam("PATH=" + dir_.path() + "/system/");
        db_.Connect();
        tel.SetDatabase(&db_);
        tel.SetTableName("phones.db");
        tel.Open();
        pars.SetDatabase(&db_);
        pars.SetTableName("pars.db");
        pars.Open();
        pars.StartTransaction();
        for (const auto& [id, name] : parsRows) {
            pars.Insert();
            pars.SetFieldText(catalog::kId, std::to_string(id));
            pars.SetFieldText(catalog::kOptionsName, name);
            pars.Post();
        }
        pars.Commit();
        pars.First();
    }

    // The 67 rows of the shipped catalogue: OPTIONS_NAME is the parameter's key.
    static std::vector<std::pair<int, std::string>> CatalogueRows() {
        std::vector<std::pair<int, std::string>> rows;
        for (const auto& p : catalog::Params()) rows.emplace_back(p.id, p.key);
        return rows;
    }

    void Add(const PhoneRow& r) {
        tel.Insert();
        tel.SetFieldText(catalog::kFirm, r.firm);
        tel.SetFieldText(catalog::kModel, r.model);
        tel.SetMemoText(catalog::kParams, r.memo);
        tel.SetBlob(catalog::kFotografy, r.photo);
        tel.Post();
        firms_.emplace(r.model, r.firm);
    }

    // Stores the memo of the record (maker and model) as another tool may
    // have written it (see StoreForeignText).
    void StoreForeignMemo(const std::string& firm, const std::string& model,
                          const std::string& memoBytes) {
        StoreForeignText(dir_.path() + "/system/phones.db", firm, model, "PARAMS", memoBytes);
    }

    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& rel) const { return dir_.path() + "/" + rel; }
    std::string TempPage() const { return dir_.path() + "/main/temp.htm"; }
    // The photo file of the record added with that model (its maker from
    // that record; a model never added gets the maker "none").
    std::string Photo(const std::string& model) const {
        const auto it = firms_.find(model);
        return Photo(it == firms_.end() ? "none" : it->second, model);
    }
    std::string Photo(const std::string& firm, const std::string& model) const {
        return catalog::PhotoFilePath(dir_.path(), firm, model);
    }

    db::Table tel;
    db::Table pars;

  private:
    TempDir dir_;
    db::Database db_;
    std::multimap<std::string, std::string> firms_;  // model -> maker, as added
};

}  // namespace silvar::testing
