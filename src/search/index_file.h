#pragma once
// The search index file's bytes: its stamp of the catalog file, and the
// little binary writer and reader of its parts.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_index.h"

namespace silvar::search::detail {

// The file: these eight bytes, the CRC-32C of all that follows the checksum
// (four bytes, little-endian), then the stamp and the parts. A file of
// another layout has other first bytes.
inline constexpr char kMagic[8] = {'S', 'L', 'V', 'I', 'D', 'X', '6', '\n'};
inline constexpr size_t kHeaderSize = sizeof kMagic + sizeof(uint32_t);

// The stamp of the catalog file (see SearchIndex::CatalogStamp); false when
// it cannot be read.
bool StampOf(const std::string& file, SearchIndex::CatalogStamp& stamp);

// Little binary writer and reader of the index file's parts: each array
// and text after its length, and the reader refuses any length that runs
// past the end.
//
// The writer gathers the whole file in bytes_, or, given a file, hands it
// to the file in pieces of about a megabyte, so that writing an index needs
// no second copy of it in memory. The checksum of what follows the header
// is kept as the bytes pass; Finish puts it in place.
class Out {
public:
    Out() { bytes_.append(kHeaderSize, '\0'); }
    // piece: how many bytes are gathered before they go to the file.
    explicit Out(int fd, size_t piece = size_t{1} << 20) : Out() {
        fd_ = fd;
        piece_ = piece;
    }
    template <class T>
    void Put(T v) {
        Bytes(&v, sizeof v);
    }
    void Text(std::string_view s) {
        Put<uint64_t>(s.size());
        Bytes(s.data(), s.size());
    }
    template <class T>
    void Array(const std::vector<T>& v) {
        Put<uint64_t>(v.size());
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
    void Texts(const std::vector<std::string>& v) {
        Put<uint64_t>(v.size());
        for (const auto& s : v) Text(s);
    }
    void Bytes(const void* p, size_t n) {
        bytes_.append(static_cast<const char*>(p), n);
        if (fd_ >= 0 && bytes_.size() >= piece_) Flush();
    }
    // The file's header and checksum in place: bytes_ is the whole file, or
    // everything is in the file. False when the file could not take it
    // (errno tells why).
    bool Finish();
    std::string bytes_;

private:
    bool Flush();
    int fd_ = -1;
    size_t piece_ = 0;
    bool failed_ = false;
    uint64_t written_ = 0;  // bytes already in the file
    uint32_t crc_ = 0;      // of the bytes after the header, those in the file
};

class In {
public:
    explicit In(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    bool Get(T& v) {
        if (bytes_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool Text(std::string& s) {
        uint64_t n = 0;
        if (!Get(n) || bytes_.size() - pos_ < n) return false;
        s.assign(bytes_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    template <class T>
    bool Array(std::vector<T>& v) {
        uint64_t n = 0;
        if (!Get(n) || (bytes_.size() - pos_) / sizeof(T) < n) return false;
        if constexpr (sizeof(T) == 1) {
            const auto* p = reinterpret_cast<const T*>(bytes_.data() + pos_);
            v.assign(p, p + n);  // one pass, no zero fill first
        } else {
            v.resize(n);
            // An empty vector may have no storage at all: nothing to copy.
            if (n) std::memcpy(v.data(), bytes_.data() + pos_, n * sizeof(T));
        }
        pos_ += n * sizeof(T);
        return true;
    }
    bool Texts(std::vector<std::string>& v) {
        uint64_t n = 0;
        // Each text has its length first: no more texts than eight-byte room.
        if (!Get(n) || n > (bytes_.size() - pos_) / sizeof(uint64_t)) return false;
        v.resize(n);
        for (auto& s : v)
            if (!Text(s)) return false;
        return true;
    }
    // A text's bytes where they lie.
    bool View(std::string_view& s) {
        uint64_t n = 0;
        if (!Get(n) || bytes_.size() - pos_ < n) return false;
        s = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// The per-record lists in their compact forms. Rowids (rising): the first
// (zigzag) and then each step less one, as varints; offsets (from 0,
// rising): each length as a varint. The readers give back exactly records
// (and records + 1 offsets, the last no greater than end) or false.
void PutRowids(Out& out, const std::vector<int64_t>& rowids);
bool GetRowids(In& in, size_t records, std::vector<int64_t>& rowids);
void PutStarts(Out& out, const std::vector<uint32_t>& starts);
bool GetStarts(In& in, size_t records, size_t end, std::vector<uint32_t>& starts);

// Numbers of at most greatest, one per record, in as many bits each as
// greatest needs (codes: a column of 3 values takes 2 bits a record): the
// count of bits, then the packed bytes as a text.
template <class Get>
void PutBits(Out& out, size_t records, uint32_t greatest, Get get) {
    const auto bits = static_cast<unsigned>(std::bit_width(greatest));
    out.Put<uint8_t>(static_cast<uint8_t>(bits));
    std::string packed((records * bits + 7) / 8, '\0');
    uint64_t pending = 0;
    unsigned held = 0;
    size_t at = 0;
    for (size_t r = 0; r < records; ++r) {
        pending |= uint64_t{get(r)} << held;
        held += bits;
        for (; held >= 8; held -= 8, pending >>= 8) packed[at++] = static_cast<char>(pending);
    }
    if (held) packed[at] = static_cast<char>(pending);
    out.Text(packed);
}

// The packed bytes PutBits wrote for records numbers, and their width:
// false when they are not that many, the width is above 32 or a bit past
// the last number is set (they are written zero).
inline bool PackedBits(In& in, size_t records, unsigned& bits, std::string_view& packed) {
    uint8_t width = 0;
    if (!in.Get(width) || width > 32 || !in.View(packed)) return false;
    bits = width;
    if (records > (uint64_t{1} << 58) || packed.size() != (records * bits + 7) / 8) return false;
    if (const unsigned used = (records * bits) % 8; used && (packed.back() & 0xFF) >> used)
        return false;
    return true;
}

// Reads what PutBits wrote for records numbers: calls set(record, number)
// for each (every number below 2^bits, bits at most 32); false as
// PackedBits. bits tells the width written, which the caller checks against
// what greatest needs (std::bit_width).
template <class Set>
bool GetBits(In& in, size_t records, unsigned& bits, Set set) {
    std::string_view packed;
    if (!PackedBits(in, records, bits, packed)) return false;
    if (bits == 0) {
        for (size_t r = 0; r < records; ++r) set(r, 0u);
        return true;
    }
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const char* p = packed.data();
    const size_t size = packed.size();
    // Eight bytes at a time where the bytes run on that far; the last few
    // numbers from what is left.
    size_t r = 0;
    for (; r < records; ++r) {
        const size_t bit = r * bits;
        const size_t byte = bit >> 3;
        if (byte + 8 > size) break;
        uint64_t word;
        std::memcpy(&word, p + byte, sizeof word);
        set(r, static_cast<uint32_t>((word >> (bit & 7)) & mask));
    }
    for (; r < records; ++r) {
        const size_t bit = r * bits;
        const size_t byte = bit >> 3;
        uint64_t word = 0;
        std::memcpy(&word, p + byte, size - byte);
        set(r, static_cast<uint32_t>((word >> (bit & 7)) & mask));
    }
    return true;
}

// Eight numbers of B bits fill B whole bytes: a group at a time, for the
// columns of codes a byte holds (nearly all of them), the rest as GetBits.
template <unsigned B>
void UnpackBytes(const char* p, size_t records, uint8_t* out) {
    constexpr uint64_t kMask = (uint64_t{1} << B) - 1;
    size_t r = 0;
    for (; r + 8 <= records; r += 8, p += B) {
        uint64_t word = 0;
        std::memcpy(&word, p, B);
        for (unsigned k = 0; k < 8; ++k) out[r + k] = static_cast<uint8_t>((word >> (k * B)) & kMask);
    }
    if (r < records) {
        uint64_t word = 0;
        std::memcpy(&word, p, ((records - r) * B + 7) / 8);
        for (unsigned k = 0; r < records; ++r, ++k)
            out[r] = static_cast<uint8_t>((word >> (k * B)) & kMask);
    }
}

// GetBits into bytes, for numbers of at most 8 bits (false for wider).
inline bool GetByteBits(In& in, size_t records, unsigned& bits, uint8_t* out) {
    std::string_view packed;
    if (!PackedBits(in, records, bits, packed) || bits > 8) return false;
    if (records == 0) return true;  // out may be no buffer at all then
    const char* p = packed.data();
    switch (bits) {
        case 0: std::memset(out, 0, records); break;
        case 1: UnpackBytes<1>(p, records, out); break;
        case 2: UnpackBytes<2>(p, records, out); break;
        case 3: UnpackBytes<3>(p, records, out); break;
        case 4: UnpackBytes<4>(p, records, out); break;
        case 5: UnpackBytes<5>(p, records, out); break;
        case 6: UnpackBytes<6>(p, records, out); break;
        case 7: UnpackBytes<7>(p, records, out); break;
        default: UnpackBytes<8>(p, records, out); break;
    }
    return true;
}

}  // namespace silvar::search::detail
