// libFuzzer harness of the Paradox reader. An input is a table file and its
// memo file in one: four bytes (little-endian) give the length of the .db
// part, the .db bytes follow, the rest is the .mb file. The reader must read
// every record or refuse the file with its own error; any other exception,
// a crash or a sanitizer report is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paradox.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string t = "/tmp/paradox-fuzz-XXXXXX";
        if (!mkdtemp(t.data())) std::abort();
        return t;
    }();
    return folder;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t claimed = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
    const size_t dbSize = claimed % (size - 4 + 1);
    const std::string db = Folder() + "/t.db", mb = Folder() + "/t.mb";
    Put(db, data + 4, dbSize);
    Put(mb, data + 4 + dbSize, size - 4 - dbSize);
    try {
        silvar::px::Table table(db, mb);
        size_t seen = 0;
        table.ForEachRecord([&](int64_t, const silvar::px::Row& row) {
            seen += row.size();
            for (const auto& cell : row)
                if (cell && cell->index() > 7) std::abort();
        });
        if (table.RecordCount() > 0) (void)table.Record(table.RecordCount() - 1);
    } catch (const silvar::Error&) {
        // A refusal with a message is the expected outcome for a bad file.
    }
    return 0;
}
