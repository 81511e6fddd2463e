#pragma once
// The search index file's bytes: its stamp of the catalog file, and the
// little binary writer and reader of its parts.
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
inline constexpr char kMagic[8] = {'S', 'L', 'V', 'I', 'D', 'X', '5', '\n'};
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
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

}  // namespace silvar::search::detail
