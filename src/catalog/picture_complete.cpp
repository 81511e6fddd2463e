#include "catalog/picture_complete.h"

#include <cstdint>

namespace silvar::photo {
namespace {

uint8_t At(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }

// Sub-blocks from i: a size byte, that many bytes, until a size of 0. The
// position after the terminator, or npos when the bytes end first.
size_t SkipSubBlocks(std::string_view b, size_t i) {
    while (i < b.size()) {
        const size_t n = At(b, i);
        ++i;
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

Completeness Gif(std::string_view b) {
    // Header (6), logical screen descriptor (7), global colour table.
    if (b.size() < 13) return Completeness::Incomplete;
    size_t i = 13;
    if (At(b, 10) & 0x80) i += 3u << ((At(b, 10) & 7) + 1);
    while (i < b.size()) {
        const uint8_t kind = At(b, i++);
        if (kind == 0x3B) return Completeness::Complete;  // the trailer
        if (kind == 0x21) {                               // extension: label, sub-blocks
            if (i >= b.size()) break;
            i = SkipSubBlocks(b, i + 1);
        } else if (kind == 0x2C) {  // image: descriptor, local table, code size, data
            if (i + 9 > b.size()) break;
            const uint8_t flags = At(b, i + 8);
            i += 9;
            if (flags & 0x80) i += 3u << ((flags & 7) + 1);
            i = SkipSubBlocks(b, i + 1);
        } else {
            return Completeness::Incomplete;  // no block starts so: the data broke off
        }
        if (i == std::string_view::npos) break;
    }
    return Completeness::Incomplete;
}

Completeness Jpeg(std::string_view b) {
    size_t i = 2;  // after the start-of-image marker
    while (i + 1 < b.size()) {
        if (At(b, i) != 0xFF) {
            ++i;  // coded data between markers
            continue;
        }
        const uint8_t m = At(b, i + 1);
        if (m == 0xD9) return Completeness::Complete;  // end of image
        // A stuffed zero, a fill byte, a restart marker: still coded data.
        if (m == 0x00 || m == 0xFF || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
            i += m == 0xFF ? 1 : 2;
            continue;
        }
        // A segment: its length counts its own two bytes.
        if (i + 3 >= b.size()) break;
        const size_t length = (size_t{At(b, i + 2)} << 8) | At(b, i + 3);
        if (length < 2) return Completeness::Incomplete;
        i += 2 + length;
    }
    return Completeness::Incomplete;
}

Completeness Png(std::string_view b) {
    size_t i = 8;  // after the signature
    while (i + 8 <= b.size()) {
        const size_t length = (size_t{At(b, i)} << 24) | (size_t{At(b, i + 1)} << 16) |
                              (size_t{At(b, i + 2)} << 8) | At(b, i + 3);
        const std::string_view type = b.substr(i + 4, 4);
        const size_t end = i + 12 + length;  // length, type, data, CRC
        if (end > b.size() || end < i) break;
        if (type == "IEND") return Completeness::Complete;
        i = end;
    }
    return Completeness::Incomplete;
}

}  // namespace

Completeness PictureCompleteness(std::string_view bytes) {
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return Gif(bytes);
    if (bytes.size() >= 3 && At(bytes, 0) == 0xFF && At(bytes, 1) == 0xD8 && At(bytes, 2) == 0xFF)
        return Jpeg(bytes);
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return Png(bytes);
    return Completeness::NotJudged;
}

}  // namespace silvar::photo
