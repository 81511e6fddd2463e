// libFuzzer harness of the listing parser. An input is one line of a
// server's folder listing, as the client hands it over (any bytes, a CR
// anywhere). The parser must never fail, and what it gives back must hold:
// the name is a part of the line that ends where the line ends (before a
// line end, or before " -> " of a symbolic link), a CR of the line stays in
// it, and a name the staging folder accepts can neither leave its folder nor
// hold a control character nor be longer than a file name may be.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/listing.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto entry = silvar::update::ParseListingLine(line);
    Check(silvar::update::EntryNameOf(line) == (entry ? entry->name : std::string()));
    if (!entry) return 0;
    const std::string& name = entry->name;
    // The line without its line end: "\r\n" or "\n" only.
    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') {
        body.remove_suffix(1);
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    }
    const bool link = !body.empty() && body[0] == 'l';
    if (link) {
        Check(body.find(name) != std::string_view::npos);
        Check(entry->size == -1);
    } else {
        Check(body.size() >= name.size() && body.substr(body.size() - name.size()) == name);
    }
    Check(entry->size >= -1);
    if (silvar::update::IsSafeEntryName(name)) {
        Check(!name.empty() && name.size() <= silvar::update::MaxNameBytes);
        Check(name != "." && name.find("..") == std::string::npos);
        for (unsigned char c : name) Check(c >= 0x20 && c != 0x7f && c != '/' && c != '\\');
    }
    return 0;
}
