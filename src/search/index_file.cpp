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

}  // namespace silvar::search::detail
