#pragma once
// Any Paradox table as tab-separated UTF-8 text, so old tables can be taken
// into other tools: a line of field names, then one line per record in table
// order. In names and values a tab, a line feed, a carriage return and a
// backslash are written \t, \n, \r and \\; a blank field is empty; a date is
// YYYY-MM-DD, a time hh:mm:ss (with .mmm when it has milliseconds), a
// timestamp both with a blank between; numbers as C's %.17g; a logical field
// true or false; memo (M) and alpha texts as text; every other BLOB, bytes
// and BCD field as its byte count, a blank and its SHA-256 in hexadecimal.
#include <cstdio>
#include <string>

#include "platform/paradox.h"

namespace silvar::catalog_builder {

// One field's text in the dump (without the tab around it).
std::string DumpCell(const px::Cell& cell);

// Writes the table to `out`; returns the number of records. Throws px::Error
// (or silvar::Error for a file that cannot be read) before or while writing.
int64_t DumpTable(const std::string& dbPath, const std::string& mbPath, std::FILE* out);

}  // namespace silvar::catalog_builder
