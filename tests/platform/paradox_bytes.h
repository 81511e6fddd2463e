#pragma once
// Paradox table bytes put together by hand, byte for byte as the published
// format descriptions lay them out, so that the reader is tested on files it
// did not write. Nothing here shares code with the program's writer.
#include <cstdint>
#include <string>
#include <vector>

namespace silvar::px::testbytes {

inline void Le16(std::string& s, size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Le32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string Hex(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

struct RawField {
    int code;  // 0x01 alpha, 0x03 short, ...
    int size;
    std::string name;
};

struct RawBlock {
    unsigned next = 0;
    unsigned prev = 0;
    std::vector<std::string> records;  // each exactly the record length
    int lastOffsetOverride = 0x7FFFFFFF;  // for damaged blocks
};

// A table file: a 2 KB (or larger) header, then the blocks in file order
// (block 1 first). The header's record count is the sum of the blocks'
// records unless set.
struct RawTable {
    static constexpr int64_t kCounted = INT64_MIN;
    std::vector<RawField> fields;
    std::vector<RawBlock> blocks;
    int version = 0x0C;         // 7.x; 0x09 is 4.x, 0x03 3.0
    int codePage = 0x04E3;      // 1251
    int blockSizeCode = 1;      // 1 KB
    int fileType = 2;           // unkeyed
    unsigned firstBlock = 1;
    int64_t recordCount = kCounted;
    unsigned headerSize = 0x800;

    std::string Bytes() const {
        std::string h(headerSize, '\0');
        unsigned recordSize = 0;
        for (const auto& f : fields) recordSize += f.code == 0x17 ? 17 : f.size;
        int64_t count = 0;
        for (const auto& b : blocks) count += static_cast<int64_t>(b.records.size());
        Le16(h, 0x00, recordSize);
        Le16(h, 0x02, headerSize);
        h[0x04] = static_cast<char>(fileType);
        h[0x05] = static_cast<char>(blockSizeCode);
        Le32(h, 0x06, static_cast<uint32_t>(recordCount != kCounted ? recordCount : count));
        Le16(h, 0x0A, static_cast<unsigned>(blocks.size()));
        Le16(h, 0x0C, static_cast<unsigned>(blocks.size()));
        Le16(h, 0x0E, blocks.empty() ? 0 : firstBlock);
        Le16(h, 0x10, static_cast<unsigned>(blocks.size()));
        Le16(h, 0x21, static_cast<unsigned>(fields.size()));
        h[0x39] = static_cast<char>(version);
        size_t info = 0x58;
        size_t tableName = 79;
        if (version >= 5) {
            Le32(h, 0x25, 0xFF00FF00u);
            Le16(h, 0x58, 0x0100u | static_cast<unsigned>(version));
            Le16(h, 0x5A, 0x0100u | static_cast<unsigned>(version));
            Le16(h, 0x64, static_cast<unsigned>(fields.size() + 1));
            Le16(h, 0x6A, static_cast<unsigned>(codePage));
            info = 0x78;
            if (version >= 0x0C) tableName = 261;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            h[info + 2 * i] = static_cast<char>(fields[i].code);
            h[info + 2 * i + 1] = static_cast<char>(fields[i].size);
        }
        // Table-name pointer, one name pointer per field, the table name.
        size_t p = info + 2 * fields.size() + 4 + 4 * fields.size();
        h.replace(p, 7, "TEST.DB");
        p += tableName;
        for (const auto& f : fields) {
            h.replace(p, f.name.size(), f.name);
            p += f.name.size() + 1;
        }
        const size_t blockSize = static_cast<size_t>(blockSizeCode) * 1024;
        std::string data(blocks.size() * blockSize, '\0');
        for (size_t b = 0; b < blocks.size(); ++b) {
            const size_t at = b * blockSize;
            Le16(data, at, blocks[b].next);
            Le16(data, at + 2, blocks[b].prev);
            const int last = blocks[b].lastOffsetOverride != 0x7FFFFFFF
                                 ? blocks[b].lastOffsetOverride
                                 : (static_cast<int>(blocks[b].records.size()) - 1) *
                                       static_cast<int>(recordSize);
            Le16(data, at + 4, static_cast<unsigned>(last) & 0xFFFF);
            size_t r = at + 6;
            for (const auto& rec : blocks[b].records) {
                data.replace(r, rec.size(), rec);
                r += rec.size();
            }
        }
        return h + data;
    }
};

// A chain 1 -> 2 -> ... -> n of blocks of the given records.
inline std::vector<RawBlock> Chain(const std::vector<std::vector<std::string>>& perBlock) {
    std::vector<RawBlock> blocks;
    for (size_t i = 0; i < perBlock.size(); ++i) {
        RawBlock b;
        b.next = i + 1 < perBlock.size() ? static_cast<unsigned>(i + 2) : 0;
        b.prev = static_cast<unsigned>(i);
        b.records = perBlock[i];
        blocks.push_back(b);
    }
    return blocks;
}

// A memo/BLOB file: the 4 KB header block, then blocks appended by the
// helpers below; each returns the value's offset-and-index word.
struct RawMb {
    std::string bytes;
    RawMb() : bytes(4096, '\0') {
        Le16(bytes, 1, 1);
        Le16(bytes, 3, 1);
        Le16(bytes, 0x0B, 0x1000);
        Le16(bytes, 0x0D, 0x1000);
        bytes[0x10] = 0x10;
        Le16(bytes, 0x11, 0x40);
        Le16(bytes, 0x13, 0x800);
    }
    // A type 2 block holding one value.
    uint32_t Single(const std::string& value) {
        const size_t at = bytes.size();
        const size_t chunks = (value.size() + 9 + 4095) / 4096;
        bytes.append(chunks * 4096, '\0');
        bytes[at] = 2;
        Le16(bytes, at + 1, static_cast<unsigned>(chunks));
        Le32(bytes, at + 3, static_cast<uint32_t>(value.size()));
        Le16(bytes, at + 7, 1);
        bytes.replace(at + 9, value.size(), value);
        return static_cast<uint32_t>(at) | 0xFF;
    }
    // A type 3 block holding these values, in entries 63, 62, ... from
    // offset 0x150 on in 16-byte paragraphs; returns the first value's word
    // (the others: the same block, index one lower each).
    uint32_t Suballocated(const std::vector<std::string>& values) {
        const size_t at = bytes.size();
        bytes.append(4096, '\0');
        bytes[at] = 3;
        Le16(bytes, at + 1, 1);
        size_t data = 0x150;
        int index = 63;
        for (const auto& v : values) {
            const size_t para = (v.size() + 15) / 16;
            const size_t e = at + 12 + 5 * static_cast<size_t>(index);
            bytes[e] = static_cast<char>(data / 16);
            bytes[e + 1] = static_cast<char>(para);
            Le16(bytes, e + 2, 1);
            bytes[e + 4] = static_cast<char>(v.size() - (para - 1) * 16);
            bytes.replace(at + data, v.size(), v);
            data += para * 16;
            --index;
        }
        return static_cast<uint32_t>(at) | 63u;
    }
};

// A blob field's bytes in the record: leader, then offset word, length and
// modification number, little-endian.
inline std::string BlobCell(size_t leader, const std::string& value, uint32_t where) {
    std::string s(leader + 10, '\0');
    s.replace(0, std::min(leader, value.size()), value.substr(0, std::min(leader, value.size())));
    Le32(s, leader, where);
    Le32(s, leader + 4, static_cast<uint32_t>(value.size()));
    Le16(s, leader + 8, where ? 1 : 0);
    return s;
}

}  // namespace silvar::px::testbytes
