#pragma once
// The parameter catalogue: the 67 technical parameters of a phone with their
// number, key, caption and group, and the screen fields that hold them. The one
// place every subsystem reads this table from. Texts are Windows-1251.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::catalog {

constexpr int kParamCount = 67;  // N: the rows of pars.db the frames are built for
constexpr int kGroupCount = 8;

struct ParamInfo {
    int id;               // parameter number 0..66, the memo entry number
    std::string key;      // upper-case transliteration, e.g. "STANDART"
    std::string caption;  // Windows-1251, e.g. "Стандарт"
    int group;            // 1..8, see GroupCaption; both frames place its field there,
                          // beside the parameter's own row label
};

// The catalogue in parameter order.
const std::vector<ParamInfo>& Params();
const ParamInfo& Param(int id);  // throws std::out_of_range outside 0..66

// Group captions 1..8 ("Общие сведения:", ...), Windows-1251.
const std::string& GroupCaption(int group);

// ParamKeys: 69 texts, "FIRM", "MODEL", then the key of parameter n at n+2.
const std::vector<std::string>& ParamKeys();
// ParamCaptions: 70 texts, "Фотография", "Производитель", "Модель", then the
// caption of parameter n at n+3 (Windows-1251).
const std::vector<std::string>& ParamCaptions();

// The row labels of the editor and criteria frames, 69 texts: "Производитель:",
// "Модель:", then the label of parameter n at n+2 ("Стандарт:", ...). These are
// the frames' own texts and differ from the captions in places ("Сматрфон:").
const std::vector<std::string>& FrameRowLabels();

// The editor field of parameter n: "Edit" + (n+1); the search field: "ComboBox" + (n+3).
std::string EditorFieldName(int id);
std::string SearchFieldName(int id);

}  // namespace silvar::catalog
