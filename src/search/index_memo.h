#pragma once
// The texts of the search index: the conversions it makes of the table's
// UTF-8, and the split of a regular memo (see search_index.h) into entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace silvar::search::detail {

// Windows-1251 of a stored UTF-8 text. Texts the program stored always fit;
// one written by another tool may hold a character the code page has not
// (or bytes that are not UTF-8): each becomes kForeignCharacter, so that the
// index never fails on it (such memos keep their own bytes as well, see
// SearchIndex::Data::irregularUtf8).
inline constexpr char kForeignCharacter = '?';
std::string ToCp1251(std::string_view utf8);
// Appends the Windows-1251 of a stored UTF-8 text without a temporary for
// the plain ASCII texts that most are.
void AppendCp1251(std::string& out, std::string_view utf8);
// A maker's or a model's name as the trees hold it: a character Windows-1251
// has not as its reference "&#N;" (text::Utf8ToCp1251Referencing), which
// the trees show as the character.
void AppendName(std::string& out, std::string_view utf8);
std::string Name(std::string_view utf8);
// Whether every character of the UTF-8 text has a Windows-1251 byte.
bool FitsCp1251(std::string_view utf8);
// The text with letter case folded (text::FoldCase).
std::string Folded(std::string_view s);

struct Entry {
    int id;
    std::string_view value;
    bool ascii;  // the value holds no byte above 0x7F
};

// Splits a regular memo (see the header) into its entries; false otherwise.
// out has room for SearchIndex::kColumns entries.
bool ParseRegular(std::string_view memo, Entry* out, int& count);

// Parameter columns whose number's digits end with n's: the entries a
// pattern "%n:..." can meet (1 -> 1, 11, 21, ..., 61).
std::vector<int> ColumnsEndingWith(int n);

// The values irregular memos offer the value lists, per column in order of
// first appearance, each once: those Windows-1251 holds (in it), and apart
// those it cannot (UTF-8).
struct ExtraValues {
    ExtraValues();
    // One memo: its Windows-1251 form, and its stored bytes when it holds a
    // character Windows-1251 has not (else empty); decoded as
    // ReadParamsMemo(memo, paramCount) does.
    void Add(std::string_view cp1251Memo, std::string_view foreignMemo, int paramCount);
    std::vector<std::vector<std::string>> cp1251;
    std::vector<std::vector<std::string>> utf8;

private:
    void Take(size_t column, std::string value, bool foreign);
    std::vector<std::unordered_set<std::string>> seen_;
};

// FIRM, MODEL and PARAMS: the fields the index reads of every record.
const std::vector<std::string>& ScanFields();

// Per record what its memo offers to the value lists: nothing, every
// non-empty entry it has codes for, or only some of them (the first N of a
// memo holding more).
enum : uint8_t { kOffersNone = 0, kOffersAll = 1, kOffersSome = 2 };

}  // namespace silvar::search::detail
