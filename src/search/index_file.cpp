#include "search/index_file.h"

#include <sys/stat.h>

#include <fstream>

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

}  // namespace silvar::search::detail
