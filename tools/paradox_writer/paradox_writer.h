#pragma once
// Writes Paradox tables (.db with its memo/BLOB file .mb) that px::Table and
// other programs read: an unkeyed version 7 table, records in the order given,
// blobs longer than their leader in the .mb file (small ones suballocated
// 64 to a block, large ones in blocks of their own). Used by the publisher's
// update and by tests.
#include <string>
#include <vector>

#include "platform/paradox.h"

namespace silvar::px {

struct WriteOptions {
    int blockSizeKb = 2;  // 1, 2, 3 or 4
    int codePage = 1251;  // the code page the header names; 866 converts texts
};

// Writes dbPath and mbPath (each to a temporary name in its folder, synced
// and renamed into place; the .mb first). mbPath may be empty when no value
// needs the .mb file. Texts are Windows-1251 bytes. A cell holds the value
// type of its field (Text for A and M; Bytes for F, B, O, G, Y and #; int64_t
// for S, I and +; double for N and $; bool for L; Date, Time, Timestamp) or
// is blank. Throws px::Error, naming the table file, for fields the format
// cannot hold or a value that does not fit its field.
void WriteTable(const std::string& dbPath, const std::string& mbPath,
                const std::vector<Field>& fields, const std::vector<Row>& rows,
                const WriteOptions& options = {});

// The bytes WriteTable would write, for tests that damage them.
struct TableBytes {
    std::string db, mb;
};
TableBytes TableFileBytes(const std::string& tableName, const std::vector<Field>& fields,
                          const std::vector<Row>& rows, const WriteOptions& options = {});

}  // namespace silvar::px
