#include "search/index_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>

#include "platform/crc32c.h"

namespace silvar::search::detail {

bool StampOf(const std::string& file, SearchIndex::CatalogStamp& stamp) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return false;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    std::ifstream in(file, std::ios::binary);
    unsigned char header[28];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    stamp.counter = (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
                    (uint32_t{header[26]} << 8) | header[27];
    return true;
}

namespace {

bool WriteAll(int fd, const char* p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, p, n, at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
        at += done;
    }
    return true;
}

}  // namespace

bool Out::Flush() {
    if (failed_) return false;
    const size_t skip = written_ < kHeaderSize ? kHeaderSize - static_cast<size_t>(written_) : 0;
    if (bytes_.size() > skip) crc_ = crc32c::Extend(crc_, std::string_view(bytes_).substr(skip));
    if (!WriteAll(fd_, bytes_.data(), bytes_.size(), static_cast<off_t>(written_))) {
        failed_ = true;
        return false;
    }
    written_ += bytes_.size();
    bytes_.clear();
    return true;
}

bool Out::Finish() {
    char header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    if (fd_ < 0) {
        const uint32_t crc = crc32c::Of(std::string_view(bytes_).substr(kHeaderSize));
        std::memcpy(header + sizeof kMagic, &crc, sizeof crc);
        std::memcpy(bytes_.data(), header, sizeof header);
        return true;
    }
    if (!Flush()) return false;
    std::memcpy(header + sizeof kMagic, &crc_, sizeof crc_);
    if (!WriteAll(fd_, header, sizeof header, 0)) return false;
    std::string().swap(bytes_);
    return true;
}

namespace {

void PutVarint(std::string& s, uint64_t v) {
    for (; v >= 0x80; v >>= 7) s += static_cast<char>(v | 0x80);
    s += static_cast<char>(v);
}

bool GetVarint(std::string_view s, size_t& pos, uint64_t& v) {
    v = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (pos >= s.size()) return false;
        const auto byte = static_cast<unsigned char>(s[pos++]);
        // Only the shortest form (a file reads back into the very bytes it
        // was read from): no trailing zero group, nothing past 64 bits.
        if ((shift && byte == 0) || (shift == 63 && byte > 1)) return false;
        v |= uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

}  // namespace

void PutRowids(Out& out, const std::vector<int64_t>& rowids) {
    std::string steps;
    steps.reserve(rowids.size() + 16);
    for (size_t r = 0; r < rowids.size(); ++r) {
        if (r == 0) {
            const auto first = static_cast<uint64_t>(rowids[0]);
            PutVarint(steps, (first << 1) ^ (rowids[0] < 0 ? ~uint64_t{0} : 0));
        } else {
            PutVarint(steps, static_cast<uint64_t>(rowids[r]) - static_cast<uint64_t>(rowids[r - 1]) - 1);
        }
    }
    out.Text(steps);
}

bool GetRowids(In& in, size_t records, std::vector<int64_t>& rowids) {
    std::string_view steps;
    if (!in.View(steps) || steps.size() < records) return false;
    rowids.resize(records);
    size_t pos = 0;
    for (size_t r = 0; r < records; ++r) {
        uint64_t v = 0;
        if (!GetVarint(steps, pos, v)) return false;
        if (r == 0) {
            rowids[0] = static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1));
            continue;
        }
        // Each rowid above the last: a step that runs past the greatest
        // rowid is refused.
        const __int128 next = static_cast<__int128>(rowids[r - 1]) + v + 1;
        if (next > INT64_MAX) return false;
        rowids[r] = static_cast<int64_t>(next);
    }
    return pos == steps.size();
}

void PutStarts(Out& out, const std::vector<uint32_t>& starts) {
    std::string lengths;
    lengths.reserve(starts.size() + 16);
    for (size_t r = 1; r < starts.size(); ++r) PutVarint(lengths, starts[r] - starts[r - 1]);
    out.Text(lengths);
}

bool GetStarts(In& in, size_t records, size_t end, std::vector<uint32_t>& starts) {
    std::string_view lengths;
    if (!in.View(lengths) || lengths.size() < records || end > UINT32_MAX) return false;
    starts.resize(records + 1);
    starts[0] = 0;
    size_t pos = 0;
    uint64_t at = 0;
    for (size_t r = 0; r < records; ++r) {
        uint64_t n = 0;
        if (!GetVarint(lengths, pos, n) || n > end - at) return false;
        at += n;
        starts[r + 1] = static_cast<uint32_t>(at);
    }
    return pos == lengths.size();
}

}  // namespace silvar::search::detail
