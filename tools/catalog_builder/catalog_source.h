#pragma once
// The demo catalog's source: a UTF-8 text a person reviews and edits. One
// block per model, blocks separated by blank lines, one "KEY: value" line per
// field, "#" at the start of a line for a comment:
//
//   FIRM: Nokia
//   MODEL: 6610
//   LOOK: body=#9aa3ad front=#2e3236        (drawing hints for the photo tool)
//   STANDART: GSM 900/1800/1900
//   ...                                      (all 67 parameter keys)
//
// Every block holds FIRM, MODEL and each parameter key exactly once, LOOK at
// most once, no other key. The value is the text after the first ":", blanks
// at both ends dropped. Values must fit Windows-1251 and hold no ":" or "|"
// (the memo would turn them into blanks) and no " x " (the search reads it as
// the multiplication sign; write "&#215;").
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::catalog_source {

// Problems found in a source, one "file:line: message" per line of what().
class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SourceModel {
    int line = 0;                     // line of the block's first entry
    std::string firm;                 // UTF-8
    std::string model;                // UTF-8
    std::string look;                 // UTF-8, may be empty
    std::vector<std::string> params;  // kParamCount values in parameter order, UTF-8
    std::vector<int> paramLines;      // source line of each value
};

// Parses and checks the whole text; throws SourceError naming every problem
// (up to a limit) with its file and line.
std::vector<SourceModel> ParseCatalogSource(std::string_view text, const std::string& fileName);
std::vector<SourceModel> ReadCatalogSource(const std::string& path);

// The photo of a model in the photo folder: "<FIRM> <MODEL>.gif" (UTF-8).
std::string PhotoFileName(const SourceModel& m);

// The value of a parameter by key ("FORM_FACTOR"); throws for an unknown key.
const std::string& Value(const SourceModel& m, std::string_view key);

}  // namespace silvar::catalog_source
