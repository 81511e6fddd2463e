#include "catalog/phone_record.h"

#include "catalog/param_catalogue.h"
#include "platform/dataset.h"
#include "catalog/file_name_limit.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/sha256.h"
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

bool KeptAsItIs(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return true;  // Cyrillic letters, Ё and ё
    return std::string_view(" -.()+,!=").find(static_cast<char>(c)) != std::string_view::npos;
}

// UTF-8 bytes of one kept Windows-1251 byte (escapes are ASCII).
size_t Utf8Bytes(unsigned char c) { return c < 0x80 ? 1 : 2; }

// Appends the escaped part; each piece is one unit (a byte or an escape)
// with its UTF-8 size, so a cut never splits one.
void Escape(std::string_view part, bool first, std::vector<std::pair<std::string, size_t>>& out) {
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        if (KeptAsItIs(c) && !(first && i == 0 && c == '.'))
            out.push_back({std::string(1, static_cast<char>(c)), Utf8Bytes(c)});
        else
            out.push_back({std::string{'~', kHex[c >> 4], kHex[c & 15]}, 3});
    }
}

}  // namespace

std::string PhotoFileName(std::string_view firm, std::string_view model) {
    std::vector<std::pair<std::string, size_t>> units;
    Escape(firm, true, units);
    units.push_back({"_", 1});
    Escape(model, false, units);
    constexpr std::string_view kExtension = ".gif";
    // Room for the temporary suffix of a write beside the file.
    constexpr size_t kRoom = kFileNameBytes - file_io::kTemporaryAffixBytes - kExtension.size();
    size_t bytes = 0;
    for (const auto& u : units) bytes += u.second;
    std::string name;
    if (bytes <= kRoom) {
        for (const auto& u : units) name += u.first;
    } else {
        // "~~" never occurs in a name that is not cut: every "~" starts an escape.
        std::string key(firm);
        key += '\0';
        key += model;
        const std::string hash = "~~" + sha256::OfBytes(key).substr(0, 16);
        size_t used = 0;
        for (const auto& u : units) {
            if (used + u.second + hash.size() > kRoom) break;
            name += u.first;
            used += u.second;
        }
        name += hash;
    }
    return name + std::string(kExtension);
}

std::string PhotoFilePath(const std::string& programFolder, std::string_view firm,
                          std::string_view model) {
    return programFolder + "/main/img/" + text::Cp1251ToUtf8(PhotoFileName(firm, model));
}

std::string PhotoFilePathOf(const std::string& programFolder, std::string_view photoFileName) {
    if (photoFileName.empty() || !IsPlainFileName(photoFileName)) return {};
    return programFolder + "/main/img/" + text::Cp1251ToUtf8(photoFileName);
}

std::string PhotoUrl(std::string_view firm, std::string_view model) {
    return "img/" + PhotoFileName(firm, model);
}

}  // namespace silvar::catalog
