#pragma once
// What the file system can hold in one file name, for names the program
// makes files of (a model's photo file in main/img/, and whatever else is
// named after a maker or model).
#include <cstddef>
#include <string_view>

namespace silvar::catalog {

// The longest file name Linux file systems take, in bytes.
inline constexpr size_t kFileNameBytes = 255;
// The most the program adds around a name part when it names a file after
// it: an extension such as ".gif" and the temporary suffix a write adds
// (".tmp", a process number and a count: file_io::kTemporaryAffixBytes). 40
// bytes hold them together; whoever adds a longer affix must raise this. (A
// photo file, named after maker and model together, is cut to fit by
// catalog::PhotoFileName whatever the parts' lengths.)
inline constexpr size_t kLongestFileNameAffix = 40;

// Whether a name part (Windows-1251, as the catalog stores it) fits one file
// name once turned into the UTF-8 name the file system gets and the longest
// affix is added: its UTF-8 bytes at most kFileNameBytes - kLongestFileNameAffix.
// A Cyrillic letter takes two bytes, so 107 Cyrillic letters fit, 108 do not.
bool FileSystemCanHoldName(std::string_view cp1251);

// The most UTF-8 bytes a name part may take.
inline constexpr size_t kLongestNamePartBytes = kFileNameBytes - kLongestFileNameAffix;

}  // namespace silvar::catalog
