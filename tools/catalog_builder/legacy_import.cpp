#include "legacy_import.h"

#include <set>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_builder.h"
#include "platform/dataset.h"
#include "platform/paradox.h"

namespace silvar::catalog_builder {
namespace {

// The field's index, or -1 when it is missing and may be; its type must be
// one of `types`.
int FindField(const px::Table& table, std::string_view name, std::string_view types,
              const char* typesText, bool required) {
    const int i = table.FieldIndex(name);
    if (i < 0) {
        if (!required) return -1;
        throw Error("Таблица " + table.DbPath() + ": нет поля " + std::string(name) +
                    "; каталог в таблицах Paradox состоит из полей FIRM, MODEL, PARAMS и FOTOGRAFY");
    }
    const char t = table.Fields()[static_cast<size_t>(i)].type;
    if (types.find(t) == std::string_view::npos)
        throw Error("Таблица " + table.DbPath() + ": поле " + std::string(name) + " типа " +
                    std::string(1, t) + ", а нужен тип " + typesText);
    return i;
}

std::string TextOf(const px::Cell& c) {
    return c ? std::get<px::Text>(*c).bytes : std::string();
}

}  // namespace

LegacySummary ConvertLegacyCatalog(const std::string& dbPath, const std::string& mbPath,
                                   const std::string& systemDir) {
    const px::Table table(dbPath, mbPath);
    const int firm = FindField(table, catalog::kFirm, "A", "A", true);
    const int model = FindField(table, catalog::kModel, "A", "A", true);
    const int params = FindField(table, catalog::kParams, "MA", "M или A", true);
    const int photo = FindField(table, catalog::kFotografy, "BGOY", "B", false);
    LegacySummary summary;
    std::set<std::string> makers;
    ReplaceCatalogTables(systemDir, [&](db::Table& tel) {
        table.ForEachRecord([&](int64_t, const px::Row& row) {
            const std::string memo = TextOf(row[static_cast<size_t>(params)]);
            if (!memo.empty() && !catalog::ReadParamsMemo(memo, catalog::kParamCount))
                ++summary.malformedMemos;
            std::string picture;
            if (photo >= 0 && row[static_cast<size_t>(photo)])
                picture = std::get<px::Bytes>(*row[static_cast<size_t>(photo)]).bytes;
            if (picture.empty()) ++summary.withoutPhoto;
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, TextOf(row[static_cast<size_t>(firm)]));
            tel.SetFieldText(catalog::kModel, TextOf(row[static_cast<size_t>(model)]));
            tel.SetMemoText(catalog::kParams, memo);
            tel.SetBlob(catalog::kFotografy, picture);
            tel.Post();
            makers.insert(TextOf(row[static_cast<size_t>(firm)]));
            ++summary.models;
        });
    });
    summary.makers = static_cast<int>(makers.size());
    return summary;
}

}  // namespace silvar::catalog_builder
