#pragma once
// Windows-1251 text: conversion to and from UTF-8 and letter-case folding.
// Catalog texts are Windows-1251 bytes in std::string; UTF-8 appears only at
// the edges (SQLite, widgets, source files). Tables are derived from iconv and
// the C library's Unicode case mapping, not typed in.
#include <optional>
#include <string>
#include <string_view>

namespace silvar::text {

// Every byte has a character; the undefined 0x98 is the C1 control U+0098, so
// any bytes round-trip.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Throws TextError naming the first character that Windows-1251 cannot hold,
// or when the input is not valid UTF-8.
std::string Utf8ToCp1251(std::string_view utf8);

// The same without throwing: each character Windows-1251 has not, and each
// byte that does not start a well-formed UTF-8 sequence, becomes replacement.
std::string Utf8ToCp1251Replacing(std::string_view utf8, char replacement);

// The same for a page (HTML): each character Windows-1251 has not becomes
// the reference "&#N;" (the form this program stores such a character in),
// and each byte that does not start a well-formed UTF-8 sequence that of
// U+FFFD, as a UTF-8 reader shows it. Never throws.
std::string Utf8ToCp1251Referencing(std::string_view utf8);

// The inverse for showing: Cp1251ToUtf8 with each reference "&#N;" (N in
// decimal without a leading zero) of a character Windows-1251 has not made
// that character, so a text read by Utf8ToCp1251Referencing shows as stored.
std::string Cp1251ReferencesToUtf8(std::string_view cp1251);

// Appends the UTF-8 bytes of the code point cp to out.
void EncodeUtf8(char32_t cp, std::string& out);

// Whether the text is well-formed UTF-8, and the text with each byte that
// does not start a well-formed sequence made U+FFFD, as a UTF-8 reader shows
// it (a text another tool stored may hold such bytes).
bool IsUtf8(std::string_view s);
std::string MendUtf8(std::string_view s);

// True when every character of the UTF-8 text has a Windows-1251 byte.
bool FitsCp1251(std::string_view utf8);

// Lower-case form of one Windows-1251 byte (Latin, Cyrillic, Ё and the other
// Cyrillic letters of the code page); other bytes are returned unchanged.
unsigned char FoldCase(unsigned char c);

// Upper-case form of one Windows-1251 byte.
unsigned char UpperCase(unsigned char c);

// The catalog's LIKE: "%" matches any run of characters, "_" exactly one, every
// other character itself with letter case folded by FoldCase (Latin and
// Cyrillic alike). Both texts are Windows-1251; there is no escape character.
bool LikeMatch(std::string_view pattern, std::string_view subject);

// The same with the subject in UTF-8, as a table stores it, without
// converting it first; a character outside the code page matches only a
// wildcard. Returns nullopt when the subject is not valid UTF-8.
std::optional<bool> LikeMatchUtf8(std::string_view pattern, std::string_view utf8Subject);

}  // namespace silvar::text
