#pragma once
// Lines of a server's folder listing, read by their fields, and the names
// from the server that may become files of the staging folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace silvar::update {

// The longest file name, in bytes, most Linux file systems hold.
inline constexpr std::size_t MaxNameBytes = 255;

struct ListingEntry {
    std::string name;
    bool folder = false;
    std::int64_t size = -1;  // -1: not given
};
// One line of a folder listing, read by its fields: the Unix long format
// ("-rw-r--r-- 1 owner group 123 Dec 18 22:18 name") and the DOS format
// ("12-18-26  10:18PM  <DIR>  name"). A line in neither format is taken by
// the fixed column 57 of the original server when it is long enough. Lines
// that carry no entry ("total 12", a short line) give nothing. A line end
// ("\r\n" or "\n") is taken away; a CR elsewhere, the last byte included,
// belongs to the name. A symbolic link's size is its target's, which the
// listing does not show (-1).
std::optional<ListingEntry> ParseListingLine(std::string_view line);
// The entry's name of a listing line, empty when it carries none.
std::string EntryNameOf(std::string_view line);
// A name from the server that may become a file in a staging folder: not
// empty, not "." and without "/", "\", "..", NUL or other control characters,
// and not longer than maxBytes bytes (as stored: the server's bytes).
bool IsSafeEntryName(std::string_view name, std::size_t maxBytes = MaxNameBytes);

}  // namespace silvar::update
