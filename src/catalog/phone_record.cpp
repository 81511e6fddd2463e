#include "catalog/phone_record.h"

#include "catalog/param_catalogue.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace silvar::catalog {

std::vector<std::string> PhonesTableDdl() {
    return {
        "CREATE TABLE phones (FIRM VARCHAR(255), MODEL VARCHAR(255), PARAMS TEXT, FOTOGRAFY BLOB)",
        "CREATE INDEX phones_firm_model ON phones (FIRM, MODEL)",
    };
}

std::vector<std::string> ParsTableDdl() {
    return {
        "CREATE TABLE pars (ID INTEGER, OPTIONS_NAME VARCHAR(255), FIELD_TYPE VARCHAR(255))",
        "CREATE INDEX pars_id ON pars (ID)",
    };
}

void WriteParsRows(db::Database& database) {
    db::Table pars;
    pars.SetDatabase(&database);
    pars.SetTableName(std::string(kParsFile));
    pars.Open();
    pars.StartTransaction();
    for (const auto& p : Params()) {
        pars.Insert();
        pars.SetFieldText(kId, std::to_string(p.id));
        pars.SetFieldText(kOptionsName, p.key);
        pars.SetFieldText(kFieldType, "TEXT");
        pars.Post();
    }
    pars.Commit();
}

bool IsPlainFileName(std::string_view model) {
    if (model == "." || model == "..") return false;
    for (unsigned char c : model)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

namespace {

// The model text as a message can show it: control characters (NUL among
// them, which would cut the message short) as \xNN.
std::string Printable(std::string_view model) {
    std::string out;
    for (unsigned char c : model) {
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return text::Cp1251ToUtf8(out);
}

}  // namespace

std::string PhotoFilePath(const std::string& programFolder, std::string_view model) {
    if (!IsPlainFileName(model))
        throw Error("Недопустимое имя файла фотографии: \"" + Printable(model) + ".gif\"");
    return programFolder + "/main/img/" + text::Cp1251ToUtf8(model) + ".gif";
}

std::string PhotoUrl(std::string_view model) { return "img/" + std::string(model) + ".gif"; }

}  // namespace silvar::catalog
