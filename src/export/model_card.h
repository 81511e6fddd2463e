#pragma once
// The model card written into the word processor: the three group headings,
// the font, and the 6 x 6 grid that holds the current model's first three
// parameter groups (a caption column and a value column per group). Texts
// here are UTF-8, as the office takes them: a value shows the multiplication
// sign itself, which Windows-1251 cannot hold.
#include <array>
#include <string>
#include <string_view>

namespace silvar::db {
class DataSet;
}

namespace silvar::exporting {

inline constexpr std::string_view kNoOfficeMessage =
    "На вашем компьютере Microsoft Word не установлен!";
inline constexpr std::string_view kNoOfficeCaption = "Ошибка";
inline constexpr std::array<std::string_view, 3> kHeaderTexts = {
    "Общие сведения:", "Внешние характеристики:", "Аккумулятор и время работы:"};
inline constexpr std::string_view kCardFontName = "Tahoma";
inline constexpr double kCardFontSize = 10;
inline constexpr long kCardFontColor = 255;  // Word's colour value: red
inline constexpr int kHeaderRows = 1, kHeaderColumns = 3;
inline constexpr int kGridRows = 6, kGridColumns = 6;

// Word keeps a colour as 0xBBGGRR, the office as 0xRRGGBB.
constexpr long WordColorToRgb(long word) {
    return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

struct ModelCard {
    std::string title;  // maker and model; empty when no model is chosen
    std::array<std::array<std::string, kGridColumns>, kGridRows> grid;  // [row][column]
    bool HasModel() const { return !title.empty(); }
};

// A parameter value (Windows-1251, as stored) as the model's page shows it:
// character references and the common named entities decoded, markup left
// out, runs of white space as one blank, no blanks at the ends.
std::string DisplayText(std::string_view cp1251);

// The card of one model (Windows-1251 maker, model and memo). Group g takes
// columns 2g-1 (captions) and 2g (values), top down in catalogue order; the
// first group starts with the maker and the model. Throws Error for a
// malformed memo.
ModelCard BuildModelCard(std::string_view firm, std::string_view model, std::string_view memo);

// The card of the dataset's current record.
ModelCard CardOfCurrentRecord(db::DataSet& tel);

}  // namespace silvar::exporting
