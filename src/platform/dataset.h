#pragma once
// Tables with a cursor over SQLite: the database-engine operations the program
// relies on. Texts cross this boundary as Windows-1251 bytes and are stored in
// SQLite as UTF-8. Records come in insertion (rowid) order. Every failure
// throws DatabaseError with the engine's text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_io.h"

struct sqlite3;
struct sqlite3_stmt;

namespace silvar::db {

// A query the engine could not run: its list of error entries, each one
// message, in the order they were reported (what() joins them by line breaks).
class QueryError : public DatabaseError {
public:
    explicit QueryError(std::vector<std::string> entries);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

// The connection: a folder of table files ("PATH=" parameter). Each table is one
// SQLite file named like the table ("phones.db"), holding a table of the file's
// stem ("phones").
class Database {
public:
    void ClearParams();
    void AddParam(std::string param);  // "PATH=...", "DEFAULT DRIVER=...", ...
    const std::vector<std::string>& Params() const { return params_; }
    void SetDatabaseName(std::string name) { name_ = std::move(name); }
    void SetDriverName(std::string name) { driver_ = std::move(name); }
    const std::string& DatabaseName() const { return name_; }

    // Checks that the PATH folder exists; throws DatabaseError otherwise.
    void Connect();
    bool Connected() const { return connected_; }
    // The PATH folder, with a trailing separator.
    const std::string& Folder() const { return folder_; }

    // The open SQLite file of a table file name; shared by the datasets on it.
    std::shared_ptr<class Connection> ConnectionFor(const std::string& fileName);

private:
    std::vector<std::string> params_;
    std::string name_, driver_, folder_;
    bool connected_ = false;
    std::vector<std::pair<std::string, std::weak_ptr<Connection>>> files_;
};

// One open SQLite file. Its LIKE is the catalog's (text::LikeMatch): letter
// case folded for Cyrillic as for Latin.
class Connection {
public:
    explicit Connection(const std::string& path);  // throws when missing or not a database
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }
    void Exec(const char* sql);

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

// A read-only connection of its own to a table file, for a reader on another
// thread than the table's: it sees what is committed, nothing of another
// connection's open transaction.
class TableFileReader {
public:
    // path: the table file; table: the table in it. Throws DatabaseError.
    TableFileReader(const std::string& path, const std::string& table);
    ~TableFileReader();
    TableFileReader(const TableFileReader&) = delete;
    TableFileReader& operator=(const TableFileReader&) = delete;
    // The least and greatest rowid; false when the table is empty.
    bool RowidBounds(int64_t& least, int64_t& greatest);
    // Reads the given columns of the records whose rowids lie in [from, to],
    // in rowid order, as Table::ScanColumns does; the file is read-locked
    // only a few thousand rowids at a time. Throws DatabaseError.
    void Scan(const std::vector<std::string>& fields, int64_t from, int64_t to,
              const std::function<void(int64_t rowid, const std::string_view* values)>& row);

private:
    sqlite3* db_ = nullptr;
    std::string path_, table_;
};

// Creates a new table file at path (replacing none: throws if it exists) with
// the given statements (CREATE TABLE, CREATE INDEX, ...).
void CreateTableFile(const std::string& path, const std::vector<std::string>& ddl);

// What a table or query has in common: a cursor over records, fields as text.
class DataSet {
public:
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }
    int RecordCount();
    bool IsEmpty() { return RecordCount() == 0; }

    // Moving past either end stays on the end record; Eof/Bof tell that it was tried.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }

    // The current record's value as Windows-1251 text (memos whole, BLOBs as
    // their bytes, integers in decimal). An empty dataset gives an empty text;
    // a field the table lacks throws.
    std::string FieldAsText(std::string_view field);
    // The same value as stored (texts in UTF-8, unconverted), for a text
    // another tool wrote with a character Windows-1251 has not, on which
    // FieldAsText throws.
    std::string FieldAsStoredText(std::string_view field);
    bool HasField(std::string_view field) const;
    const std::vector<std::string>& FieldNames() const { return columns_; }

protected:
    DataSet();
    void Attach(std::shared_ptr<Connection> conn, std::string table);
    void Detach();
    int64_t CurrentRowid() const { return rowid_; }
    // Ends a pending edit or insert before the cursor leaves the record.
    virtual void CheckBrowseMode() {}
    // Finds a record's rowid; false when there is none. The forward step may
    // also fill the cache of the row it lands on.
    virtual bool FetchFirst(int64_t& rowid) = 0;
    virtual bool FetchLast(int64_t& rowid) = 0;
    virtual bool FetchAfter(int64_t current, int64_t& rowid) = 0;
    virtual bool FetchBefore(int64_t current, int64_t& rowid) = 0;
    virtual int CountRecords() = 0;
    // Value from the pending record buffer, when the dataset edits or inserts.
    virtual const std::string* BufferedValue(size_t /*column*/) const { return nullptr; }

    void MoveTo(int64_t rowid);
    void ClearPosition();
    void InvalidateCount() { count_ = -1; }
    size_t ColumnIndex(std::string_view field) const;  // throws for an unknown field
    sqlite3* Db() const;
    // Raw stored value of a column of the current row (UTF-8 text or bytes).
    const std::string& RawColumn(size_t column);
    void CacheColumn(size_t column, const unsigned char* data, int size, bool blob = false);
    std::string ToText(size_t column, const std::string& raw) const;
    // The current row's value of the column, as last read, was stored as a BLOB.
    bool StoredAsBlob(size_t column) const { return cached_[column] && cachedBlob_[column]; }

    std::shared_ptr<Connection> conn_;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<std::string> types_;  // declared types, upper case
    DataSetState state_ = DataSetState::Inactive;

private:
    int64_t rowid_ = 0;
    bool eof_ = true, bof_ = true;
    int count_ = -1;
    std::vector<sqlite3_stmt*> readers_;
    std::vector<std::string> cache_;
    std::vector<bool> cached_;
    std::vector<bool> cachedBlob_;  // the cached value was stored as a BLOB
};

// A table opened by file name, in physical (rowid) order.
class Table : public DataSet {
public:
    Table();
    ~Table() override;

    void SetDatabase(Database* db) { database_ = db; }
    void SetTableName(std::string fileName) { fileName_ = std::move(fileName); }
    const std::string& TableName() const { return fileName_; }

    void Open();   // runs AfterOpen
    void Close();  // drops a pending edit or insert

    // Exact, case-sensitive match on one or two fields; the first match from the
    // start becomes current. False when none matches (the position is kept).
    bool Locate(const std::vector<std::pair<std::string, std::string>>& fieldValues);
    bool Locate(std::string_view field, std::string_view value);
    // The same with the values as stored (UTF-8), for a text another tool
    // wrote with a character Windows-1251 has not.
    bool LocateStored(const std::vector<std::pair<std::string, std::string>>& fieldValues);

    // Writes the field's bytes unchanged to path (UTF-8 file name), whole
    // beside it and renamed over it; an empty field gives an empty file.
    void BlobToFile(std::string_view field, const std::string& path,
                    file_io::Durability durability = file_io::Durability::Durable);

    // Record buffer, only in edit or insert state. Texts are Windows-1251.
    // SetFieldText is what the data-bound boxes do: it marks the record
    // modified. A memo or BLOB is set by code (the editor's store step right
    // before its post): it does not mark the record modified, and a pending
    // edit that a move posts goes without it (see CheckBrowseMode).
    void SetFieldText(std::string_view field, std::string_view text);
    void SetMemoText(std::string_view field, std::string_view text);
    void SetBlob(std::string_view field, std::string_view bytes);
    bool Modified() const { return modified_; }

    // The current record, to come back to after a walk; 0 when there is none.
    int64_t Bookmark() const { return CurrentRowid(); }
    // Makes a record of Bookmark current again (it must still exist); 0 gives
    // no current record, as in an empty table.
    void GotoBookmark(int64_t bookmark);

    void Insert();  // runs BeforeInsert; the new record is appended on Post
    void Edit();
    void Post();
    void Cancel();
    void Delete();  // while inserting: drops the new record
    void Refresh();

    // Groups many posts into one transaction (catalog building). Rollback
    // drops every post since StartTransaction and stays on a record that is left.
    void StartTransaction();
    void Commit();
    void Rollback();

    // Changes whenever the table's records may have changed: every post,
    // delete, rollback, open and close, and a commit by another connection to
    // the file. Whoever keeps something derived from the records compares it.
    uint64_t ChangeCount() const;
    // The rowids posted or deleted since ChangeCount() was since, in order
    // (repeats possible), when nothing else changed the table meanwhile;
    // nullopt when something else did or the record of it is gone.
    std::optional<std::vector<int64_t>> RowsChangedSince(uint64_t since) const;

    // Reads the given columns of every record in physical order (of the one
    // record onlyRowid, when it is not 0), one call per record with its rowid
    // and the stored values (UTF-8 text, or bytes; NULL as empty), without
    // moving the cursor. Throws DatabaseError on a failure.
    void ScanColumns(const std::vector<std::string>& fields,
                     const std::function<void(int64_t rowid, const std::string_view* values)>& row,
                     int64_t onlyRowid = 0);
    // The same for the records of the given rowids, in the order given, through
    // one prepared statement (a rowid with no record is passed over): a few
    // thousand records read without a statement each.
    void ScanColumns(const std::vector<std::string>& fields, const std::vector<int64_t>& rowids,
                     const std::function<void(int64_t rowid, const std::string_view* values)>& row);

    // The table's file, and whether its connection holds an open transaction
    // (whose posts a reader of its own would not see).
    std::string FilePath() const;
    bool InTransaction() const;

    std::function<void(Table&)> AfterOpen;
    std::function<void(Table&)> BeforeInsert;

protected:
    // A move, insert or refresh first ends a pending edit or insert: posted when
    // the record was modified through SetFieldText, dropped otherwise. The post
    // leaves out the memos and BLOBs set by code: they keep their stored
    // values (a new record's are empty).
    void CheckBrowseMode() override;
    bool FetchFirst(int64_t& rowid) override;
    bool FetchLast(int64_t& rowid) override;
    bool FetchAfter(int64_t current, int64_t& rowid) override;
    bool FetchBefore(int64_t current, int64_t& rowid) override;
    int CountRecords() override;
    const std::string* BufferedValue(size_t column) const override;

private:
    struct Statements;
    bool LocateAs(const std::vector<std::pair<std::string, std::string>>& fieldValues,
                  bool stored);
    void RequireEditing(const char* what) const;
    void ResetForward();
    void TakeSnapshot();
    bool FetchAfterInSnapshot(int64_t current, int64_t& rowid);
    // Tables larger than this walk from a snapshot of their index (see Statements).
    static constexpr int kSnapshotFrom = 50'000;
    Database* database_ = nullptr;
    std::string fileName_;
    std::unique_ptr<Statements> st_;
    std::vector<std::string> buffer_;  // raw values (UTF-8 text or bytes)
    std::vector<bool> blobColumn_;
    bool modified_ = false;
    std::vector<bool> setByCode_;  // columns set by SetMemoText or SetBlob
    int64_t savedRowid_ = 0;       // the current record before an insert
    uint64_t changes_ = 0;    // see ChangeCount
    // Posts and deletes as (changes_ after it, rowid); other changes end what
    // the journal can tell.
    std::vector<std::pair<uint64_t, int64_t>> journal_;
    uint64_t journalFrom_ = 0;  // the journal tells the changes after this one
    void Journal(int64_t rowid);
    void JournalBreak() { journal_.clear(), journalFrom_ = changes_; }
};

// The one SQL query: "SELECT * FROM <table> WHERE ..." over a table file of the
// database, with "?" values bound, never spliced into the text.
class Query : public DataSet {
public:
    Query();
    ~Query() override;
    void SetDatabase(Database* db) { database_ = db; }
    void Close();
    void ClearSql() { sql_.clear(); params_.clear(); }
    // One line of SQL with "?" placeholders; params are Windows-1251 texts.
    void SetSql(std::string sql, std::vector<std::string> params = {});
    const std::string& Sql() const { return sql_; }
    // Runs the query and stands on its first record. Throws QueryError
    // carrying the engine's error list.
    void Open();

protected:
    bool FetchFirst(int64_t& rowid) override;
    bool FetchLast(int64_t& rowid) override;
    bool FetchAfter(int64_t current, int64_t& rowid) override;
    bool FetchBefore(int64_t current, int64_t& rowid) override;
    int CountRecords() override { return static_cast<int>(rows_.size()); }

private:
    Database* database_ = nullptr;
    std::string sql_;
    std::vector<std::string> params_;
    std::vector<int64_t> rows_;
    size_t cursor_ = 0;
};

}  // namespace silvar::db
