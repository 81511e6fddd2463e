#pragma once
// SearchIndex: the decoded parameter values of every record, so that a search
// needs no scan of the memos. It answers a criterion exactly as the query's
// LIKE '%n:V%' does and says when it cannot (then the caller runs the query).
//
// A memo is "regular" when it is a run of entries "<id>:<value>|" with ids in
// plain decimal (no sign, no leading zero) within 0..66, each id once, and no
// ":" in a value. In a regular memo the colon of "n:V" can only be an entry's
// own, so the pattern matches exactly when some entry whose id's digits end
// with n's digits has a value beginning with V (letter case folded). Such
// memos are kept as one small code per parameter and record into a list of
// the parameter's distinct values. Any other memo is kept whole and matched
// with the LIKE itself. A criterion holding "%", "_", ":" or "|" could reach
// across entries: the index does not answer it.
//
// The index also gives the distinct values the criteria boxes offer, and the
// maker and model of every record for the result tree. Texts are Windows-1251.
// A memo with a character Windows-1251 has not (written by another tool) is
// kept as an irregular one with its stored bytes and matched on them as the
// query's LIKE does; its values that the code page cannot hold are listed
// apart (ListValuesUtf8). In a maker or model such a character is held as
// its reference "&#N;", as the main tree holds it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_query.h"

namespace silvar::db {
class Table;
}

namespace silvar::search {

namespace detail {
class Out;
}

// The index file's name in the catalog's folder, beside phones.db.
inline constexpr std::string_view kIndexFile = "search.idx";

class SearchIndex {
public:
    static constexpr int kColumns = 67;  // parameter numbers 0..66

    SearchIndex();
    ~SearchIndex();
    SearchIndex(SearchIndex&&) noexcept;
    SearchIndex& operator=(SearchIndex&&) noexcept;

    // Reads FIRM, MODEL and PARAMS of every record of tel in physical order.
    // paramCount (N, the rows of pars) decides which entries the value lists
    // take, as ReadParamsMemo(memo, N) would decode them. threads: 1 reads
    // in one pass through tel's own connection; more (0: the hardware's)
    // split the records by rowid among workers that each read and decode
    // through a read-only connection of their own; the index is the same.
    static SearchIndex Build(db::Table& tel, int paramCount, int threads = 0);
    // The same build from the table file alone (what is committed in it),
    // for a thread other than the table's. Ends early with nullopt once
    // *stop is set. Throws DatabaseError when the file cannot be read.
    static std::optional<SearchIndex> BuildFromFile(const std::string& tableFile, int paramCount,
                                                    int threads = 0,
                                                    const std::atomic<bool>* stop = nullptr);
    // Ties an index from BuildFromFile to tel as it was at changeCount (its
    // ChangeCount() taken before the build began), so that CatchUp brings in
    // what was posted since.
    void Attach(const db::Table& tel, uint64_t changeCount);
    static int DefaultThreads();

    // The index kept in a file beside the catalog, so a later run needs no
    // pass over the table. Save writes it whole (through a temporary file);
    // Load gives it back only when catalogFile (phones.db) is the very file it
    // was built from (its size, modification time and the engine's change
    // counter in its header) and tel still has as many records; nullopt
    // otherwise, also for a damaged or foreign file.
    void Save(const std::string& path, const std::string& catalogFile) const;
    static std::optional<SearchIndex> Load(const std::string& path, const std::string& catalogFile,
                                           db::Table& tel, int paramCount);

    // What identifies the catalog file an index was read from: its size,
    // modification time (ns) and the engine's change counter in its header.
    struct CatalogStamp {
        uint64_t size = 0;
        int64_t mtime = 0;
        uint32_t counter = 0;
        bool operator==(const CatalogStamp&) const = default;
    };
    static std::optional<CatalogStamp> StampOf(const std::string& catalogFile);
    // Load without the table (for another thread): records is its record
    // count; the index is tied to the table with Attach.
    static std::optional<SearchIndex> LoadFile(const std::string& path,
                                               const std::string& catalogFile, size_t records,
                                               int paramCount);
    // LoadFile on the file's bytes, with the catalog file's stamp now.
    // Takes only a whole, sound file: its checksum and its structure (offsets
    // only rising, records and irregular records ordered without repeats,
    // every code inside its dictionary) are checked; nullopt otherwise.
    static std::optional<SearchIndex> FromBytes(std::string_view bytes, const CatalogStamp& now,
                                                size_t records, int paramCount);
    // Save, stamped with since, when the catalog file still has that stamp
    // (nothing committed since it was read); false when it has not.
    bool SaveIfUnchanged(const std::string& path, const std::string& catalogFile,
                         const CatalogStamp& since) const;
    // The file's bytes, stamped.
    std::string Serialize(const CatalogStamp& stamp) const;
    // The file written in two steps, a megabyte at a time (no copy of the
    // index in memory): WriteTemporary puts it under a temporary name beside
    // path (one per process) and gives that name; KeepTemporary syncs it to
    // the disk and renames it to path, DropTemporary removes it. Both
    // writing steps throw Error when the file cannot be written (nothing is
    // left behind then).
    std::string WriteTemporary(const std::string& path, const CatalogStamp& stamp) const;
    static void KeepTemporary(const std::string& temp, const std::string& path);
    static void DropTemporary(const std::string& temp);
    // Sets another stamp in bytes from Serialize (and their checksum with
    // it), for bytes serialized before the catalog file's commit; only the
    // first kStampedBytes change.
    static void Restamp(std::string& bytes, const CatalogStamp& stamp);
    static const size_t kStampedBytes;

    // Whether the index still describes tel: the same table, no post, delete,
    // reopen or outside commit since it was built.
    bool IsCurrentFor(const db::Table& tel) const;
    // Brings the index up to date with the records posted and deleted in tel
    // since (the editor's changes), reading only those; false when the table
    // cannot say what changed (reopened, rolled back, changed by another
    // connection): then the index must be built anew. The value lists stay
    // as they were, as the boxes do within a run.
    bool CatchUp(db::Table& tel);
    // The same for records written through another connection (an update's
    // merge, committed since the index was read): reads the records given
    // (changed or added at the end; repeats allowed) from tel as it is now,
    // and ties the index to tel as it is now. False when a record cannot be
    // taken in: then the index must be built anew.
    bool CatchUpWith(db::Table& tel, std::vector<int64_t> rowids);
    // A record as the table stores it: its FIRM, MODEL and PARAMS (UTF-8;
    // NULL as empty).
    struct StoredRecord {
        int64_t rowid = 0;
        std::string firm, model, params;
    };
    // The same for a writer that knows what it writes (an update's install
    // or undo, which binds the values itself): the records it writes, with
    // their values, and the rowids it deletes, taken in without a read of
    // the table, so that it can be done beside the write before its commit.
    // Each rowid at most once in the two lists together; false when a record
    // cannot be taken in: then the index must be built anew.
    bool CatchUpWithRecords(std::vector<StoredRecord> written, std::vector<int64_t> removed = {});

    // After a catch-up: writes the index to its file, stamped with the
    // catalog file as it is now, so that the next run needs no build; only
    // when posts changed it and it is current with tel (else false). Throws
    // Error when the file cannot be written.
    bool WriteBack(const std::string& path, db::Table& tel);

    size_t RecordCount() const;
    std::string Firm(uint32_t record) const;
    std::string Model(uint32_t record) const;

    // The records (in physical order) whose memo matches every criterion's
    // pattern; nullopt when a criterion cannot be answered from the index.
    std::optional<std::vector<uint32_t>> Find(const std::vector<Criterion>& criteria) const;
    // Whether Find answers this criterion.
    static bool Answers(const Criterion& criterion);

    // The distinct values (exact bytes, empty ones left out) that records
    // offer for parameter n, in order of first appearance.
    std::vector<std::string> ListValues(int n) const;
    // The values for the list of parameter n that Windows-1251 cannot hold
    // (memos written by another tool), in UTF-8 as the table stores them.
    std::vector<std::string> ListValuesUtf8(int n) const;
    // Memos that are not regular (kept whole).
    size_t IrregularCount() const;
    // Bytes the index holds, approximately.
    size_t MemoryBytes() const;

    // For indexes kept beside this one over the same records (the ranges):
    // the distinct values of column n by code (1..ValueCount(n); codes are
    // only ever added, a catch-up appends new ones), the records whose code
    // in column n has wanted[code] set (a code beyond wanted: not wanted;
    // code 0: no entry), ascending, among candidates when given; and the
    // irregular memos, which have no codes.
    size_t ValueCount(int n) const;
    const std::string& Value(int n, uint32_t code) const;
    std::vector<uint32_t> RecordsWithCode(int n, const std::vector<uint8_t>& wanted,
                                          const std::vector<uint32_t>* candidates) const;
    uint32_t IrregularRecord(size_t k) const;
    const std::string& IrregularMemo(size_t k) const;

    // The maker criterion: the records (ascending) whose maker meets it as
    // the query's FIRM LIKE ? does (MakerMatches), among candidates when
    // given, else among all records the table holds; each distinct maker
    // is matched once.
    std::vector<uint32_t> RecordsOfMaker(std::string_view maker,
                                         const std::vector<uint32_t>* candidates) const;
    // The distinct makers of the records the table holds, in order of first
    // appearance (the maker box's list).
    std::vector<std::string> ListMakers() const;

private:
    void Write(const std::string& path, const CatalogStamp& stamp) const;
    void SerializeInto(detail::Out& out, const CatalogStamp& stamp) const;
    struct Data;
    std::unique_ptr<Data> d_;
};

}  // namespace silvar::search
