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
// it: an extension such as ".gif", a separator and a record number of up to
// 20 digits (so two records never share a file), and a temporary suffix of
// ".tmp" with a process number while the file is being written. 40 bytes
// hold all of them together with room to spare; whoever adds a longer affix
// must raise this.
inline constexpr size_t kLongestFileNameAffix = 40;

// Whether a name part (Windows-1251, as the catalog stores it) fits one file
// name once turned into the UTF-8 name the file system gets and the longest
// affix is added: its UTF-8 bytes at most kFileNameBytes - kLongestFileNameAffix.
// A Cyrillic letter takes two bytes, so 107 Cyrillic letters fit, 108 do not.
bool FileSystemCanHoldName(std::string_view cp1251);

// The most UTF-8 bytes a name part may take.
inline constexpr size_t kLongestNamePartBytes = kFileNameBytes - kLongestFileNameAffix;

}  // namespace silvar::catalog
