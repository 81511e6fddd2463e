#include "export/model_card.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace silvar::exporting {
namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The character an entity at text[pos] ("&...;") stands for, and its length;
// false when it is none the page would decode.
bool DecodeEntity(std::string_view text, size_t pos, uint32_t& cp, size_t& length) {
    const size_t end = text.find(';', pos);
    if (end == std::string_view::npos || end - pos > 10) return false;
    const std::string_view body = text.substr(pos + 1, end - pos - 1);
    length = end - pos + 1;
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        uint32_t v = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * (hex ? 16 : 10) + d;
            if (v > 0x10FFFF) return false;
        }
        if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return false;
        cp = v;
        return true;
    }
    static const std::pair<std::string_view, uint32_t> named[] = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},    {"apos", '\''},
        {"nbsp", ' '},     {"times", 0xD7},   {"deg", 0xB0},     {"plusmn", 0xB1}, {"micro", 0xB5},
        {"laquo", 0xAB},   {"raquo", 0xBB},   {"copy", 0xA9},    {"reg", 0xAE},    {"middot", 0xB7},
        {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}};
    for (const auto& [name, value] : named)
        if (body == name) {
            cp = value;
            return true;
        }
    return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string DisplayText(std::string_view cp1251) {
    const std::string utf8 = text::Cp1251ToUtf8(cp1251);
    const std::string_view in = utf8;
    std::string out;
    bool pendingSpace = false;
    auto put = [&](std::string_view piece) {
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out += piece;
    };
    for (size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (IsSpace(c)) {
            pendingSpace = true;
            ++i;
        } else if (c == '<') {
            const size_t close = in.find('>', i);
            if (close == std::string_view::npos) {
                put(in.substr(i, 1));
                ++i;
                continue;
            }
            // A line break shows as a blank between words; other markup as nothing.
            std::string_view tag = in.substr(i + 1, close - i - 1);
            if (tag.size() >= 2 && (tag[0] == 'b' || tag[0] == 'B') &&
                (tag[1] == 'r' || tag[1] == 'R'))
                pendingSpace = true;
            i = close + 1;
        } else if (c == '&') {
            uint32_t cp = 0;
            size_t length = 0;
            if (DecodeEntity(in, i, cp, length)) {
                if (cp == ' ') {
                    pendingSpace = true;
                } else {
                    std::string s;
                    AppendUtf8(s, cp);
                    put(s);
                }
                i += length;
            } else {
                put("&");
                ++i;
            }
        } else {
            put(in.substr(i, 1));
            ++i;
        }
    }
    return out;
}

ModelCard BuildModelCard(std::string_view firm, std::string_view model, std::string_view memo) {
    const auto entries = catalog::ReadParamsMemo(memo, catalog::kParamCount);
    if (!entries)
        throw Error("Параметры модели " + text::Cp1251ToUtf8(firm) + " " +
                    text::Cp1251ToUtf8(model) + " записаны с ошибкой: карточку составить нельзя.");
    std::vector<std::string> values(catalog::kParamCount);
    for (const auto& e : *entries)
        if (e.Id >= 0 && e.Id < catalog::kParamCount) values[e.Id] = e.Value;

    ModelCard card;
    // A name with the reference of a character Windows-1251 has not (as
    // CardOfCurrentRecord reads a name another tool wrote) shows as stored.
    card.title = text::Cp1251ReferencesToUtf8(firm) + " " + text::Cp1251ReferencesToUtf8(model);
    const auto& captions = catalog::ParamCaptions();
    std::array<int, 3> rows{};  // next free row of each group's columns
    auto add = [&](int group, const std::string& caption, const std::string& value) {
        int& row = rows[group - 1];
        if (row >= kGridRows) throw std::logic_error("a card group holds more than six rows");
        card.grid[row][2 * (group - 1)] = text::Cp1251ToUtf8(caption);
        card.grid[row][2 * (group - 1) + 1] = value;
        ++row;
    };
    add(1, captions[1], text::Cp1251ReferencesToUtf8(firm));
    add(1, captions[2], text::Cp1251ReferencesToUtf8(model));
    for (const auto& p : catalog::Params())
        if (p.group >= 1 && p.group <= 3)
            add(p.group, captions[p.id + 3], DisplayText(values[p.id]));
    return card;
}

ModelCard CardOfCurrentRecord(db::DataSet& tel) {
    if (!tel.Active() || tel.IsEmpty()) return {};
    return BuildModelCard(catalog::TextForShowing(tel, catalog::kFirm),
                          catalog::TextForShowing(tel, catalog::kModel),
                          catalog::MemoForShowing(tel));
}

}  // namespace silvar::exporting
