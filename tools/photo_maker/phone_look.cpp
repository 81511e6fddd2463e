/*
 * Turns a catalog model into the values a drawing needs. LookOf first reads the parameters for
 * form, features, screen and size, then applies the LOOK hints, and last fills in the colours and
 * label the hints left out. This order matters: a hint can replace the form set earlier, and the
 * defaults build on what was parsed. Bad input ends in Fail, whose exception carries the source
 * path and line.
 */
#include "phone_look.h"

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "catalog/param_catalogue.h"

namespace silvar::photo {
namespace {

// Falls back to the model's own line when the key is not in the catalogue.
int ParamLine(const catalog_source::SourceModel& m, std::string_view key) {
    for (const auto& p : catalog::Params())
        if (p.key == key) return m.paramLines.at(p.id);
    return m.line;
}

[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
    throw catalog_source::SourceError(source + ":" + std::to_string(line) + ": " + what + "\n");
}

// The whole string must match, so out stays untouched on failure. "#1A2B3C" gives 26, 43, 60.
bool ParseColour(const std::string& s, Rgb& out) {
    static const std::regex re("#([0-9a-fA-F]{6})");
    std::smatch mt;
    if (!std::regex_match(s, mt, re)) return false;
    long v = std::strtol(mt[1].str().c_str(), nullptr, 16);
    out = {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
           static_cast<int>(v & 0xFF)};
    return true;
}

// Accepts a decimal comma: "45,5" becomes 45.5.
double Number(std::string s) {
    for (auto& c : s)
        if (c == ',') c = '.';
    return std::strtod(s.c_str(), nullptr);
}

// Adding 0.5 before the cast rounds to nearest, as channels are never negative.
Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

}  // namespace

PhoneLook LookOf(const catalog_source::SourceModel& m, const std::string& src) {
    using catalog_source::Value;
    PhoneLook look;

    const std::string& form = Value(m, "FORM_FACTOR");
    if (form == "Моноблок")
        look.form = Form::Candybar;
    else if (form == "Раскладушка")
        look.form = Form::Clamshell;
    else if (form == "Слайдер")
        look.form = Form::Slider;
    else if (form == "Поворотный")
        look.form = Form::Swivel;
    else
        Fail(src, ParamLine(m, "FORM_FACTOR"),
             "FORM_FACTOR: неизвестный форм-фактор \"" + form +
                 "\" (Моноблок, Раскладушка, Слайдер, Поворотный)");

    // Unlike the form factor, these three accept unknown text: it means no external antenna, a
    // colour screen and a camera present.
    look.antenna = Value(m, "ANTEN_TYPE") == "Внешняя";
    look.colourScreen = Value(m, "DISPLAY_COLOR") != "Монохромный";
    look.camera = Value(m, "FOTOCAMERA") != "Нет";

    static const std::regex size2(R"((\d+)&#215;(\d+)\b.*)");
    std::smatch mt;
    const std::string& res = Value(m, "DISPLAY_SIZE");
    if (!std::regex_match(res, mt, size2))
        Fail(src, ParamLine(m, "DISPLAY_SIZE"),
             "DISPLAY_SIZE: ожидается \"ширина&#215;высота точек\"");
    // Read these before mt is reused for RAZMER below.
    look.screenWidth = std::stoi(mt[1]);
    look.screenHeight = std::stoi(mt[2]);

    static const std::regex size3(R"(([\d,]+)&#215;([\d,]+)&#215;([\d,]+) мм)");
    const std::string& dims = Value(m, "RAZMER");
    if (!std::regex_match(dims, mt, size3))
        Fail(src, ParamLine(m, "RAZMER"),
             "RAZMER: ожидается \"высота&#215;ширина&#215;толщина мм\"");
    // Height comes first here, while DISPLAY_SIZE starts with the width. The thickness must be
    // present but is not kept.
    look.heightMm = Number(mt[1]);
    look.widthMm = Number(mt[2]);

    bool haveBody = false, haveFront = false, haveKeys = false;
    std::istringstream hints(m.look);
    std::string hint;
    while (hints >> hint) {
        auto eq = hint.find('=');
        // Without "=", the whole hint becomes the name and the value is empty, which no branch
        // accepts.
        std::string name = hint.substr(0, eq),
                    value = eq == std::string::npos ? "" : hint.substr(eq + 1);
        bool ok = true;
        if (name == "body")
            ok = haveBody = ParseColour(value, look.body);
        else if (name == "front")
            ok = haveFront = ParseColour(value, look.front);
        else if (name == "keys")
            ok = haveKeys = ParseColour(value, look.keys);
        else if (name == "keypad" && value == "grid")
            look.keypad = Keypad::Grid;
        else if (name == "keypad" && value == "round")
            look.keypad = Keypad::Round;
        else if (name == "keypad" && value == "split")
            look.keypad = Keypad::Split;
        else if (name == "style" && value == "pda")
            look.form = Form::Pda;
        else if (name == "label" && !value.empty()) {
            look.label = value;
            for (auto& c : look.label)
                if (c == '_') c = ' ';
        } else
            ok = false;
        if (!ok) Fail(src, m.line, "LOOK: непонятная подсказка \"" + hint + "\"");
    }
    if (!haveBody) Fail(src, m.line, "LOOK: нет цвета корпуса (body=#rrggbb)");
    // Must precede the key colour, which is derived from the face.
    if (!haveFront) look.front = look.body;
    if (!haveKeys) {
        // The weights add up to 10, so lum stays within 0 to 255. A face of 32, 32, 32 gives 32,
        // and its red key channel becomes 32 + 188 * 0.75, or 173.
        const int lum = (look.front.r * 3 + look.front.g * 6 + look.front.b) / 10;
        look.keys = lum < 110 ? Mix(look.front, Rgb{220, 222, 226}, 0.75)
                              : Mix(look.front, Rgb{255, 255, 255}, 0.45);
    }
    // The cast to unsigned char keeps toupper defined for non-ASCII bytes.
    if (look.label.empty())
        for (char c : m.firm)
            look.label += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return look;
}

}  // namespace silvar::photo
