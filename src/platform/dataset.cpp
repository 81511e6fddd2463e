#include "platform/dataset.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace silvar::db {
namespace {

// The file a connection works on, for messages.
std::string DbFile(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file && *file ? file : "(без имени)";
}

// The engine's own text stays, after a sentence in the program's language
// that says what failed and on which file.
std::string EngineFailure(sqlite3* db, const std::string& engineText) {
    return "Ошибка базы данных в файле " + DbFile(db) + ": " + engineText;
}

[[noreturn]] void Fail(sqlite3* db, const std::string& context) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    throw DatabaseError(context.empty() ? EngineFailure(db, msg) : context + ": " + msg);
}

// A prepared statement that is finalised with its owner.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) !=
            SQLITE_OK)
            Fail(db, "");
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept {
        std::swap(db_, o.db_);
        std::swap(st_, o.st_);
        return *this;
    }
    sqlite3_stmt* get() const { return st_; }
    void Reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    void Bind(int i, int64_t v) { Check(sqlite3_bind_int64(st_, i, v)); }
    void BindNull(int i) { Check(sqlite3_bind_null(st_, i)); }
    void BindText(int i, const std::string& utf8) {
        Check(sqlite3_bind_text(st_, i, utf8.data(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
    }
    void BindBlob(int i, const std::string& bytes) {
        Check(sqlite3_bind_blob(st_, i, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    // True on a row, false when done; throws on an error.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        std::string msg = EngineFailure(db_, sqlite3_errmsg(db_));
        sqlite3_reset(st_);
        throw DatabaseError(msg);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "");
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "VARCHAR(255)" -> 255; 0 when the type has no width.
size_t DeclaredWidth(const std::string& type) {
    auto open = type.find('(');
    if (open == std::string::npos) return 0;
    return static_cast<size_t>(std::strtoul(type.c_str() + open + 1, nullptr, 10));
}

bool IsBlobType(const std::string& type) { return type.find("BLOB") != std::string::npos; }

bool IsIntegerType(const std::string& type) { return type.find("INT") != std::string::npos; }

// Number of characters of a UTF-8 text.
size_t Utf8Length(const std::string& s) {
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

int64_t ParseInteger(const std::string& column, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end)
        throw DatabaseError("Поле " + column + ": '" + text + "' не является целым числом");
    return v;
}

std::string QuoteIdent(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

struct IndexColumns {
    std::string name;
    std::vector<std::string> columns;
};

// The plain indexes of a table (no partial or expression indexes), in the order SQLite lists them.
std::vector<IndexColumns> Indexes(sqlite3* db, const std::string& table) {
    std::vector<IndexColumns> out;
    {
        Stmt list(db, "PRAGMA index_list(" + QuoteIdent(table) + ")");
        while (list.Step()) {
            const auto* name = sqlite3_column_text(list.get(), 1);
            const bool partial = sqlite3_column_int(list.get(), 4) != 0;
            if (name && !partial) out.push_back({reinterpret_cast<const char*>(name), {}});
        }
    }
    std::vector<IndexColumns> usable;
    for (auto& index : out) {
        Stmt info(db, "PRAGMA index_info(" + QuoteIdent(index.name) + ")");
        bool plain = true;
        while (info.Step()) {
            const auto* col = sqlite3_column_text(info.get(), 2);
            if (!col) plain = false;
            else index.columns.emplace_back(reinterpret_cast<const char*>(col));
        }
        if (plain && !index.columns.empty()) usable.push_back(std::move(index));
    }
    return usable;
}

// The columns after the rowid of the row st stands on, as views of their
// bytes (a NULL as an empty view), valid until st steps on.
void RowValues(Stmt& st, std::vector<std::string_view>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const int c = static_cast<int>(i + 1);
        const auto* data = static_cast<const char*>(sqlite3_column_blob(st.get(), c));
        const int size = sqlite3_column_bytes(st.get(), c);
        values[i] = data ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
    }
}

}  // namespace

// ---------------------------------------------------------------- Database

void Database::ClearParams() { params_.clear(); }

void Database::AddParam(std::string param) { params_.push_back(std::move(param)); }

void Database::Connect() {
    folder_.clear();
    for (const auto& p : params_)
        if (Upper(p.substr(0, 5)) == "PATH=") folder_ = p.substr(5);
    if (folder_.empty()) throw DatabaseError("Не задан путь к базе данных (PATH)");
    std::error_code ec;
    if (!fs::is_directory(folder_, ec))
        throw DatabaseError("Папка базы данных не найдена: " + folder_);
    if (folder_.back() != '/') folder_ += '/';
    connected_ = true;
}

std::shared_ptr<Connection> Database::ConnectionFor(const std::string& fileName) {
    if (!connected_) Connect();
    for (auto it = files_.begin(); it != files_.end();) {
        if (auto live = it->second.lock()) {
            if (it->first == fileName) return live;
            ++it;
        } else {
            it = files_.erase(it);
        }
    }
    auto conn = std::make_shared<Connection>(folder_ + fileName);
    files_.emplace_back(fileName, conn);
    return conn;
}

// ---------------------------------------------------------------- Connection

namespace {

// The texts of a LIKE call as Windows-1251; false when one is not
// representable (never for what the program stored).
bool LikeText(sqlite3_value* v, std::string& out) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    try {
        out = text::Utf8ToCp1251(std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(v))));
        return true;
    } catch (const TextError&) {
        return false;
    }
}

// like(pattern, text): the catalog's LIKE on the stored UTF-8 texts. The
// pattern is converted once per statement, the text matched as it is stored.
void CatalogLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    auto* pattern = static_cast<std::string*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        auto* converted = new std::string;
        if (!LikeText(argv[0], *converted)) converted->clear();
        sqlite3_set_auxdata(ctx, 0, converted, [](void* p) { delete static_cast<std::string*>(p); });
        pattern = static_cast<std::string*>(sqlite3_get_auxdata(ctx, 0));
    }
    const std::string_view subject(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                   static_cast<size_t>(sqlite3_value_bytes(argv[1])));
    std::optional<bool> match;
    if (pattern && (!pattern->empty() || sqlite3_value_bytes(argv[0]) == 0))
        match = text::LikeMatchUtf8(*pattern, subject);
    if (!match) {
        // Characters outside the code page in the pattern, or a text that is
        // not UTF-8: compare the bytes themselves.
        const std::string raw(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                              static_cast<size_t>(sqlite3_value_bytes(argv[0])));
        match = text::LikeMatch(raw, subject);
    }
    sqlite3_result_int(ctx, *match ? 1 : 0);
}

}  // namespace

QueryError::QueryError(std::vector<std::string> entries)
    : DatabaseError([&] {
          std::string joined;
          for (const auto& e : entries) joined += (joined.empty() ? "" : "\n") + e;
          return joined;
      }()),
      entries_(std::move(entries)) {}

Connection::Connection(const std::string& path) : path_(path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw DatabaseError("Таблица не найдена: " + path);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("Не удаётся открыть файл базы данных " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // A quoted name that is no column must be an error, never a string literal.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_create_function(db_, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            CatalogLike, nullptr, nullptr);
    // A quick read proves the file is a database and not something else.
    char* err = nullptr;
    if (sqlite3_exec(db_,
                     "PRAGMA mmap_size=0; PRAGMA cache_size=-65536; "
                     "SELECT count(*) FROM sqlite_schema;",
                     nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("Файл " + path + " не читается как база данных: " + msg);
    }
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = EngineFailure(db_, err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

void CreateTableFile(const std::string& path, const std::vector<std::string>& ddl) {
    std::error_code ec;
    if (fs::exists(path, ec)) throw DatabaseError("Файл уже существует: " + path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DatabaseError("Не удаётся создать файл базы данных " + path + ": " + msg);
    }
    for (const auto& stmt : ddl) {
        char* err = nullptr;
        if (sqlite3_exec(db, stmt.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = EngineFailure(db, err ? err : sqlite3_errmsg(db));
            sqlite3_free(err);
            sqlite3_close(db);
            throw DatabaseError(msg);
        }
    }
    sqlite3_close(db);
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet() = default;

DataSet::~DataSet() { Detach(); }

sqlite3* DataSet::Db() const { return conn_ ? conn_->Handle() : nullptr; }

void DataSet::Attach(std::shared_ptr<Connection> conn, std::string table) {
    Detach();
    conn_ = std::move(conn);
    table_ = std::move(table);
    Stmt info(Db(), "PRAGMA table_info(" + QuoteIdent(table_) + ")");
    while (info.Step()) {
        columns_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
        auto* type = sqlite3_column_text(info.get(), 2);
        types_.push_back(Upper(type ? reinterpret_cast<const char*>(type) : ""));
    }
    if (columns_.empty()) {
        conn_.reset();
        throw DatabaseError("В файле нет таблицы " + table_);
    }
    readers_.assign(columns_.size(), nullptr);
    cache_.assign(columns_.size(), {});
    cached_.assign(columns_.size(), false);
    cachedBlob_.assign(columns_.size(), false);
}

void DataSet::Detach() {
    for (auto* st : readers_) sqlite3_finalize(st);
    readers_.clear();
    columns_.clear();
    types_.clear();
    cache_.clear();
    cached_.clear();
    cachedBlob_.clear();
    conn_.reset();
    state_ = DataSetState::Inactive;
    ClearPosition();
    count_ = -1;
}

void DataSet::MoveTo(int64_t rowid) {
    if (rowid != rowid_) std::fill(cached_.begin(), cached_.end(), false);
    rowid_ = rowid;
    eof_ = bof_ = false;
}

void DataSet::ClearPosition() {
    rowid_ = 0;
    eof_ = bof_ = true;
    std::fill(cached_.begin(), cached_.end(), false);
}

int DataSet::RecordCount() {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    if (count_ < 0) count_ = CountRecords();
    return count_;
}

void DataSet::First() {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    CheckBrowseMode();
    int64_t id;
    if (FetchFirst(id)) {
        MoveTo(id);
        bof_ = true;
    } else {
        ClearPosition();
    }
}

void DataSet::Last() {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    CheckBrowseMode();
    int64_t id;
    if (FetchLast(id)) {
        MoveTo(id);
        eof_ = true;
    } else {
        ClearPosition();
    }
}

void DataSet::Next() {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    CheckBrowseMode();
    int64_t id;
    if (rowid_ == 0) return First();
    if (FetchAfter(rowid_, id)) {
        MoveTo(id);
    } else {
        eof_ = true;
    }
}

void DataSet::Prior() {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    CheckBrowseMode();
    int64_t id;
    if (rowid_ == 0) return Last();
    if (FetchBefore(rowid_, id)) {
        MoveTo(id);
    } else {
        bof_ = true;
    }
}

bool DataSet::HasField(std::string_view field) const {
    return std::find(columns_.begin(), columns_.end(), field) != columns_.end();
}

size_t DataSet::ColumnIndex(std::string_view field) const {
    auto it = std::find(columns_.begin(), columns_.end(), field);
    if (it == columns_.end())
        throw DatabaseError("Поле '" + std::string(field) + "' не найдено в таблице " + table_);
    return static_cast<size_t>(it - columns_.begin());
}

void DataSet::CacheColumn(size_t column, const unsigned char* data, int size, bool blob) {
    cache_[column].assign(reinterpret_cast<const char*>(data), data ? static_cast<size_t>(size) : 0);
    cached_[column] = true;
    cachedBlob_[column] = blob;
}

const std::string& DataSet::RawColumn(size_t column) {
    if (cached_[column]) return cache_[column];
    if (!readers_[column]) {
        std::string sql = "SELECT " + QuoteIdent(columns_[column]) + " FROM " + QuoteIdent(table_) +
                          " WHERE rowid=?";
        if (sqlite3_prepare_v3(Db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &readers_[column],
                               nullptr) != SQLITE_OK)
            Fail(Db(), "");
    }
    sqlite3_stmt* st = readers_[column];
    sqlite3_bind_int64(st, 1, rowid_);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        bool blob = sqlite3_column_type(st, 0) == SQLITE_BLOB;
        const void* data = blob ? sqlite3_column_blob(st, 0) : sqlite3_column_text(st, 0);
        CacheColumn(column, static_cast<const unsigned char*>(data), sqlite3_column_bytes(st, 0), blob);
        sqlite3_reset(st);
    } else {
        std::string msg = EngineFailure(Db(), sqlite3_errmsg(Db()));
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) throw DatabaseError(msg);
        CacheColumn(column, nullptr, 0);  // the record went away: reads as empty
    }
    return cache_[column];
}

std::string DataSet::ToText(size_t column, const std::string& raw) const {
    if (IsBlobType(types_[column])) return raw;
    try {
        return text::Utf8ToCp1251(raw);
    } catch (const TextError& e) {
        throw DatabaseError("Поле " + columns_[column] + ": " + e.what());
    }
}

std::string DataSet::FieldAsText(std::string_view field) {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    size_t col = ColumnIndex(field);
    if (const std::string* pending = BufferedValue(col)) return ToText(col, *pending);
    if (rowid_ == 0) return {};
    const std::string& raw = RawColumn(col);
    // The stored value's type decides, not the declared one: a table made by
    // another tool may hold the photo's bytes in a column declared TEXT or
    // with no type at all.
    if (cachedBlob_[col]) return raw;
    return ToText(col, raw);
}

std::string DataSet::FieldAsStoredText(std::string_view field) {
    if (!Active()) throw DatabaseError("Набор данных закрыт");
    size_t col = ColumnIndex(field);
    if (const std::string* pending = BufferedValue(col)) return *pending;
    if (rowid_ == 0) return {};
    return RawColumn(col);
}

// ---------------------------------------------------------------- Table

struct Table::Statements {
    Stmt first, last, after, before, count, forward, insert, update, remove;
    std::vector<Stmt> locate;  // by number of fields: [1], [2] built on demand
    size_t shortColumns = 0;   // the leading text columns the forward scan reads
    std::string walkIndex;     // an index holding every short column, if any

    // A long walk over a large table reads the short columns of every record
    // from walkIndex (a few pages per thousand records) instead of the wide
    // rows, sorted into physical order once: the snapshot.
    struct Snapshot {
        std::vector<int64_t> rows;     // rowids in physical order
        std::vector<uint32_t> starts;  // shortColumns per row into chars, plus the end
        std::string chars;
        size_t pos = 0;
    };
    std::unique_ptr<Snapshot> snapshot;

    // Read-ahead of the forward scan: the rows after some record with their
    // short columns. Filled by one statement that is reset at once, so no read
    // transaction stays open between calls; batches grow while a walk goes on.
    std::vector<int64_t> aheadRows;
    std::vector<std::string> aheadValues;  // shortColumns per row
    size_t aheadPos = 0;                   // the row the cursor stands on
    int64_t batch = 0;
};

Table::Table() = default;

Table::~Table() { Close(); }

void Table::Open() {
    if (Active()) return;
    ++changes_;
    JournalBreak();
    if (!database_) throw DatabaseError("Таблица " + fileName_ + " не связана с базой данных");
    auto conn = database_->ConnectionFor(fileName_);
    auto stem = fs::path(fileName_).stem().string();
    Attach(conn, stem);
    st_ = std::make_unique<Statements>();
    const std::string t = QuoteIdent(table_);
    sqlite3* db = Db();
    st_->first = Stmt(db, "SELECT rowid FROM " + t + " ORDER BY rowid LIMIT 1");
    st_->last = Stmt(db, "SELECT rowid FROM " + t + " ORDER BY rowid DESC LIMIT 1");
    st_->after = Stmt(db, "SELECT rowid FROM " + t + " WHERE rowid>? ORDER BY rowid LIMIT 1");
    st_->before = Stmt(db, "SELECT rowid FROM " + t + " WHERE rowid<? ORDER BY rowid DESC LIMIT 1");
    // SQLite's count(*) walks the table's own pages, every wide row of it,
    // whenever it guesses the index is not narrower than the table; counting
    // the entries of an index reads only its few pages. Rows whose first
    // indexed column is NULL are in the index too, so they are counted apart.
    const auto indexes = Indexes(db, table_);
    if (!indexes.empty()) {
        const std::string i = QuoteIdent(indexes[0].name);
        const std::string c = QuoteIdent(indexes[0].columns[0]);
        st_->count = Stmt(db, "SELECT (SELECT count(*) FROM " + t + " INDEXED BY " + i + " WHERE " +
                                  c + " IS NOT NULL) + (SELECT count(*) FROM " + t + " INDEXED BY " +
                                  i + " WHERE " + c + " IS NULL)");
    } else {
        st_->count = Stmt(db, "SELECT count(*) FROM " + t);
    }
    // The forward scan carries the short text columns, so a walk over the
    // table reads each row once.
    std::string cols;
    for (size_t i = 0; i < columns_.size() && types_[i].find("VARCHAR") != std::string::npos; ++i) {
        cols += ", " + QuoteIdent(columns_[i]);
        st_->shortColumns = i + 1;
    }
    st_->forward =
        Stmt(db, "SELECT rowid" + cols + " FROM " + t + " WHERE rowid>? ORDER BY rowid LIMIT ?");
    for (const auto& index : indexes) {
        bool covers = st_->shortColumns > 0;
        for (size_t i = 0; i < st_->shortColumns; ++i)
            covers = covers && std::find(index.columns.begin(), index.columns.end(), columns_[i]) !=
                                   index.columns.end();
        if (covers) {
            st_->walkIndex = index.name;
            break;
        }
    }
    std::string names, marks, sets;
    for (size_t i = 0; i < columns_.size(); ++i) {
        names += (i ? ", " : "") + QuoteIdent(columns_[i]);
        marks += i ? ", ?" : "?";
        sets += (i ? ", " : "") + QuoteIdent(columns_[i]) + "=?";
    }
    st_->insert = Stmt(db, "INSERT INTO " + t + " (" + names + ") VALUES (" + marks + ")");
    st_->update = Stmt(db, "UPDATE " + t + " SET " + sets + " WHERE rowid=?");
    st_->remove = Stmt(db, "DELETE FROM " + t + " WHERE rowid=?");
    st_->locate.resize(3);
    blobColumn_.clear();
    for (const auto& type : types_) blobColumn_.push_back(IsBlobType(type));
    state_ = DataSetState::Browse;
    InvalidateCount();
    First();
    if (AfterOpen) AfterOpen(*this);
}

void Table::Close() {
    if (!Active()) return;
    ++changes_;
    JournalBreak();
    if (state_ != DataSetState::Browse) Cancel();
    st_.reset();
    Detach();
}

void Table::ResetForward() {
    if (!st_) return;
    st_->snapshot.reset();
    st_->aheadRows.clear();
    st_->aheadValues.clear();
    st_->aheadPos = 0;
    st_->batch = 0;
}

bool Table::FetchFirst(int64_t& rowid) {
    st_->first.Reset();
    bool found = st_->first.Step();
    if (found) rowid = st_->first.Int(0);
    st_->first.Reset();
    return found;
}

bool Table::FetchLast(int64_t& rowid) {
    st_->last.Reset();
    bool found = st_->last.Step();
    if (found) rowid = st_->last.Int(0);
    st_->last.Reset();
    return found;
}

void Table::TakeSnapshot() {
    auto snap = std::make_unique<Statements::Snapshot>();
    const size_t width = st_->shortColumns;
    std::string cols;
    for (size_t i = 0; i < width; ++i) cols += ", " + QuoteIdent(columns_[i]);
    Stmt scan(Db(), "SELECT rowid" + cols + " FROM " + QuoteIdent(table_) + " INDEXED BY " +
                        QuoteIdent(st_->walkIndex));
    // Read in index order, then put into physical order.
    std::vector<int64_t> rows;
    std::vector<uint32_t> starts;
    std::string chars;
    while (scan.Step()) {
        rows.push_back(scan.Int(0));
        for (size_t i = 0; i < width; ++i) {
            const int col = static_cast<int>(i + 1);
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(scan.get(), col));
            const int size = sqlite3_column_bytes(scan.get(), col);
            starts.push_back(static_cast<uint32_t>(chars.size()));
            if (data) chars.append(data, static_cast<size_t>(size));
        }
        if (chars.size() > 0xF0000000u) return;  // too large to hold: walk by batches
    }
    scan.Reset();
    starts.push_back(static_cast<uint32_t>(chars.size()));
    std::vector<uint32_t> order(rows.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rows[a] < rows[b]; });
    snap->rows.reserve(rows.size());
    snap->starts.reserve(starts.size());
    snap->chars.reserve(chars.size());
    for (uint32_t k : order) {
        snap->rows.push_back(rows[k]);
        for (size_t i = 0; i < width; ++i) {
            const size_t at = k * width + i;
            snap->starts.push_back(static_cast<uint32_t>(snap->chars.size()));
            snap->chars.append(chars, starts[at], starts[at + 1] - starts[at]);
        }
    }
    snap->starts.push_back(static_cast<uint32_t>(snap->chars.size()));
    st_->snapshot = std::move(snap);
}

bool Table::FetchAfterInSnapshot(int64_t current, int64_t& rowid) {
    auto& snap = *st_->snapshot;
    const size_t width = st_->shortColumns;
    if (snap.pos < snap.rows.size() && snap.rows[snap.pos] == current) {
        ++snap.pos;
    } else {
        snap.pos = static_cast<size_t>(
            std::upper_bound(snap.rows.begin(), snap.rows.end(), current) - snap.rows.begin());
    }
    if (snap.pos >= snap.rows.size()) {
        snap.pos = snap.rows.empty() ? 0 : snap.rows.size() - 1;
        return false;
    }
    rowid = snap.rows[snap.pos];
    MoveTo(rowid);
    for (size_t i = 0; i < width; ++i) {
        const size_t at = snap.pos * width + i;
        CacheColumn(i, reinterpret_cast<const unsigned char*>(snap.chars.data() + snap.starts[at]),
                    static_cast<int>(snap.starts[at + 1] - snap.starts[at]));
    }
    return true;
}

bool Table::FetchAfter(int64_t current, int64_t& rowid) {
    auto& s = *st_;
    if (s.snapshot) return FetchAfterInSnapshot(current, rowid);
    const size_t width = s.shortColumns;
    const bool onAhead = s.aheadPos < s.aheadRows.size() && s.aheadRows[s.aheadPos] == current;
    if (onAhead && s.aheadPos + 1 < s.aheadRows.size()) {
        ++s.aheadPos;
    } else {
        // A walk that used up its batch gets a larger one; a single step a small one.
        const bool walking = onAhead && s.batch > 0;
        // A walk that goes on past a few thousand records of a large table
        // takes the snapshot.
        if (walking && s.batch >= 4096 && !s.walkIndex.empty() && RecordCount() > kSnapshotFrom) {
            TakeSnapshot();
            if (s.snapshot) return FetchAfterInSnapshot(current, rowid);
        }
        const int64_t batch = walking ? std::min<int64_t>(s.batch * 4, 4096) : 16;
        ResetForward();
        auto& fw = s.forward;
        fw.Reset();
        fw.Bind(1, current);
        fw.Bind(2, batch);
        try {
            while (fw.Step()) {
                s.aheadRows.push_back(fw.Int(0));
                for (size_t i = 0; i < width; ++i) {
                    const int col = static_cast<int>(i + 1);
                    const auto* data = sqlite3_column_text(fw.get(), col);
                    const int size = sqlite3_column_bytes(fw.get(), col);
                    s.aheadValues.emplace_back(reinterpret_cast<const char*>(data),
                                               data ? static_cast<size_t>(size) : 0);
                }
            }
        } catch (...) {
            ResetForward();
            throw;
        }
        fw.Reset();
        if (s.aheadRows.empty()) return false;
        s.batch = batch;
    }
    rowid = s.aheadRows[s.aheadPos];
    MoveTo(rowid);
    for (size_t i = 0; i < width; ++i) {
        const std::string& v = s.aheadValues[s.aheadPos * width + i];
        CacheColumn(i, reinterpret_cast<const unsigned char*>(v.data()), static_cast<int>(v.size()));
    }
    return true;
}

bool Table::FetchBefore(int64_t current, int64_t& rowid) {
    auto& st = st_->before;
    st.Reset();
    st.Bind(1, current);
    bool found = st.Step();
    if (found) rowid = st.Int(0);
    st.Reset();
    return found;
}

int Table::CountRecords() {
    // The count reads every page of an index once. Kept in the connection's
    // cache those pages cost more (tens of MB allocated page by page at a
    // million records, the start waiting for it) than they save later: the
    // system's file cache holds them anyway. So the count runs in a small
    // cache, outside a transaction only (a transaction's changed pages stay
    // where they are).
    sqlite3* db = Db();
    constexpr int kCountCacheKb = 2048;
    struct SmallCache {
        sqlite3* db;
        int kept = 0;  // the size to go back to; 0 when it was left as it was
        ~SmallCache() {
            if (kept == 0) return;
            const std::string sql = "PRAGMA cache_size=" + std::to_string(kept);
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    } small{db};
    if (sqlite3_get_autocommit(db)) {
        Stmt size(db, "PRAGMA cache_size");
        const int now = size.Step() ? static_cast<int>(size.Int(0)) : 0;
        if (now < -kCountCacheKb) {  // negative: a size in kB
            Stmt(db, "PRAGMA cache_size=-" + std::to_string(kCountCacheKb)).Step();
            small.kept = now;
        }
    }
    st_->count.Reset();
    st_->count.Step();
    int n = static_cast<int>(st_->count.Int(0));
    st_->count.Reset();
    return n;
}

const std::string* Table::BufferedValue(size_t column) const {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return &buffer_[column];
    return nullptr;
}

bool Table::Locate(std::string_view field, std::string_view value) {
    return Locate({{std::string(field), std::string(value)}});
}

bool Table::Locate(const std::vector<std::pair<std::string, std::string>>& fieldValues) {
    return LocateAs(fieldValues, false);
}

bool Table::LocateStored(const std::vector<std::pair<std::string, std::string>>& fieldValues) {
    return LocateAs(fieldValues, true);
}

bool Table::LocateAs(const std::vector<std::pair<std::string, std::string>>& fieldValues,
                     bool stored) {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    if (fieldValues.empty() || fieldValues.size() > 2)
        throw DatabaseError("Поиск записи возможен по одному или двум полям");
    CheckBrowseMode();
    std::vector<size_t> cols;
    for (const auto& fv : fieldValues) cols.push_back(ColumnIndex(fv.first));
    // One statement per field set; rebuilt when other fields are asked for.
    std::string where;
    for (size_t i = 0; i < cols.size(); ++i)
        where += (i ? " AND " : "") + QuoteIdent(columns_[cols[i]]) + "=?";
    // min(rowid) over the index entries of the value(s): the first match in
    // physical order without a scan of the table or a sort.
    std::string sql = "SELECT min(rowid) FROM " + QuoteIdent(table_) + " WHERE " + where;
    auto& st = st_->locate[cols.size()];
    if (!st.get() || sql != sqlite3_sql(st.get())) st = Stmt(Db(), sql);
    st.Reset();
    for (size_t i = 0; i < cols.size(); ++i) {
        const auto& value = fieldValues[i].second;
        if (IsBlobType(types_[cols[i]]))
            st.BindBlob(static_cast<int>(i + 1), value);
        else
            st.BindText(static_cast<int>(i + 1), stored ? value : text::Cp1251ToUtf8(value));
    }
    st.Step();
    const bool found = sqlite3_column_type(st.get(), 0) != SQLITE_NULL;
    int64_t id = found ? st.Int(0) : 0;
    st.Reset();
    if (found) MoveTo(id);
    return found;
}

void Table::BlobToFile(std::string_view field, const std::string& path,
                       file_io::Durability durability) {
    std::string bytes = FieldAsText(field);
    file_io::WriteFileAtomically(path, bytes, durability);
}

void Table::RequireEditing(const char* what) const {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DatabaseError(std::string("Таблица не в режиме правки или вставки: ") + what);
}

void Table::SetFieldText(std::string_view field, std::string_view text) {
    RequireEditing("запись поля");
    size_t col = ColumnIndex(field);
    buffer_[col] = blobColumn_[col] ? std::string(text) : text::Cp1251ToUtf8(text);
    modified_ = true;
}

void Table::SetMemoText(std::string_view field, std::string_view text) {
    RequireEditing("запись поля");
    size_t col = ColumnIndex(field);
    buffer_[col] = blobColumn_[col] ? std::string(text) : text::Cp1251ToUtf8(text);
    setByCode_[col] = true;
}

void Table::SetBlob(std::string_view field, std::string_view bytes) {
    RequireEditing("запись поля");
    size_t col = ColumnIndex(field);
    buffer_[col] = std::string(bytes);
    setByCode_[col] = true;
}

void Table::CheckBrowseMode() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    if (!modified_) return Cancel();
    for (size_t i = 0; i < columns_.size(); ++i)
        if (setByCode_[i]) buffer_[i] = state_ == DataSetState::Edit ? RawColumn(i) : std::string();
    Post();
}

void Table::GotoBookmark(int64_t bookmark) {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    CheckBrowseMode();
    if (bookmark == 0)
        ClearPosition();
    else
        MoveTo(bookmark);
}

void Table::Insert() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    CheckBrowseMode();
    if (BeforeInsert) BeforeInsert(*this);
    savedRowid_ = CurrentRowid();
    buffer_.assign(columns_.size(), {});
    setByCode_.assign(columns_.size(), false);
    modified_ = false;
    state_ = DataSetState::Insert;
}

void Table::Edit() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (CurrentRowid() == 0) return Insert();  // an empty table edits a new record
    buffer_.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) buffer_[i] = RawColumn(i);
    setByCode_.assign(columns_.size(), false);
    modified_ = false;
    state_ = DataSetState::Edit;
}

void Table::Post() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
        size_t width = DeclaredWidth(types_[i]);
        if (width && !blobColumn_[i] && !(state_ == DataSetState::Edit && StoredAsBlob(i)) &&
            Utf8Length(buffer_[i]) > width)
            throw DatabaseError("Поле " + columns_[i] + ": значение длиннее " +
                                std::to_string(width) + " символов");
    }
    // A record appended at the end extends the snapshot of a long walk instead
    // of dropping it, so the walk after an insert (the tree's rebuild) does not
    // read the whole index again.
    auto kept = state_ == DataSetState::Insert ? std::move(st_->snapshot) : nullptr;
    ResetForward();
    auto& st = state_ == DataSetState::Insert ? st_->insert : st_->update;
    st.Reset();
    for (size_t i = 0; i < columns_.size(); ++i) {
        int idx = static_cast<int>(i + 1);
        // An edited record keeps a BLOB stored in a column of another declared
        // type as a BLOB (see FieldAsText).
        if (blobColumn_[i] || (state_ == DataSetState::Edit && StoredAsBlob(i)))
            st.BindBlob(idx, buffer_[i]);
        else if (IsIntegerType(types_[i]) && buffer_[i].empty())
            st.BindNull(idx);  // an empty number field holds no value
        else if (IsIntegerType(types_[i]))
            st.Bind(idx, ParseInteger(columns_[i], buffer_[i]));
        else
            st.BindText(idx, buffer_[i]);
    }
    if (state_ == DataSetState::Edit) st.Bind(static_cast<int>(columns_.size() + 1), CurrentRowid());
    st.Step();
    st.Reset();
    int64_t id = state_ == DataSetState::Insert ? sqlite3_last_insert_rowid(Db()) : CurrentRowid();
    if (state_ == DataSetState::Insert) InvalidateCount();
    if (kept && (kept->rows.empty() || id > kept->rows.back())) {
        for (size_t i = 0; i < st_->shortColumns; ++i) {
            kept->chars += buffer_[i];
            kept->starts.push_back(static_cast<uint32_t>(kept->chars.size()));
        }
        kept->rows.push_back(id);
        if (kept->chars.size() <= 0xF0000000u) st_->snapshot = std::move(kept);
    }
    ++changes_;
    Journal(id);
    state_ = DataSetState::Browse;
    modified_ = false;
    buffer_.clear();
    ClearPosition();
    MoveTo(id);
}

void Table::Cancel() {
    if (state_ == DataSetState::Insert) {
        state_ = DataSetState::Browse;
        int64_t back = savedRowid_;
        ClearPosition();
        if (back) MoveTo(back);
    }
    state_ = state_ == DataSetState::Inactive ? state_ : DataSetState::Browse;
    modified_ = false;
    buffer_.clear();
}

void Table::Delete() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    if (state_ == DataSetState::Insert) return Cancel();
    if (state_ == DataSetState::Edit) Cancel();
    int64_t victim = CurrentRowid();
    if (victim == 0) throw DatabaseError("Операция невозможна: таблица пуста");
    ResetForward();
    int64_t next = 0, prev = 0;
    auto& after = st_->after;
    after.Reset();
    after.Bind(1, victim);
    bool hasNext = after.Step();
    if (hasNext) next = after.Int(0);
    after.Reset();
    bool hasPrev = !hasNext && FetchBefore(victim, prev);
    auto& st = st_->remove;
    st.Reset();
    st.Bind(1, victim);
    st.Step();
    st.Reset();
    ++changes_;
    Journal(victim);
    InvalidateCount();
    ClearPosition();
    if (hasNext)
        MoveTo(next);
    else if (hasPrev)
        MoveTo(prev);
}

void Table::Refresh() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    CheckBrowseMode();
    ResetForward();
    InvalidateCount();
    int64_t current = CurrentRowid();
    ClearPosition();
    if (current == 0) {
        int64_t id;
        if (FetchFirst(id)) MoveTo(id);
        return;
    }
    // Stay on the record if it still exists, else on the one after it.
    Stmt probe(Db(), "SELECT rowid FROM " + QuoteIdent(table_) + " WHERE rowid>=? ORDER BY rowid LIMIT 1");
    probe.Bind(1, current);
    int64_t id;
    if (probe.Step()) {
        MoveTo(probe.Int(0));
    } else if (FetchLast(id)) {
        MoveTo(id);
    }
}

void Table::StartTransaction() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    conn_->Exec("BEGIN");
}

void Table::Commit() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    ResetForward();
    conn_->Exec("COMMIT");
}

void Table::Rollback() {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    if (state_ != DataSetState::Browse) Cancel();
    ResetForward();
    InvalidateCount();
    conn_->Exec("ROLLBACK");
    ++changes_;
    JournalBreak();
    Refresh();
}

uint64_t Table::ChangeCount() const {
    uint64_t version = 0;
    if (conn_) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(conn_->Handle(), "PRAGMA data_version", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            version = static_cast<uint64_t>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    return (changes_ << 32) ^ version;
}

void Table::Journal(int64_t rowid) {
    // A long run of posts (a catalog being built) keeps only its latest part.
    constexpr size_t kJournalSize = 4096;
    if (journal_.size() == kJournalSize) {
        journalFrom_ = journal_[kJournalSize / 2 - 1].first;
        journal_.erase(journal_.begin(), journal_.begin() + kJournalSize / 2);
    }
    journal_.emplace_back(changes_, rowid);
}

std::optional<std::vector<int64_t>> Table::RowsChangedSince(uint64_t since) const {
    // ChangeCount(): changes_ in the high half, the outside version below.
    const uint64_t now = ChangeCount();
    if ((now & 0xFFFFFFFFu) != (since & 0xFFFFFFFFu)) return std::nullopt;
    const uint64_t from = since >> 32;
    if (from < journalFrom_ || from > changes_) return std::nullopt;
    std::vector<int64_t> rows;
    for (const auto& [count, rowid] : journal_)
        if (count > from) rows.push_back(rowid);
    return rows;
}

void Table::ScanColumns(const std::vector<std::string>& fields,
                        const std::function<void(int64_t rowid, const std::string_view* values)>& row,
                        int64_t onlyRowid) {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    std::string cols;
    for (const auto& f : fields) {
        ColumnIndex(f);  // an unknown field throws with its name
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(f);
    }
    ResetForward();
    Stmt st(Db(), "SELECT rowid, " + cols + " FROM " + QuoteIdent(table_) +
                      (onlyRowid ? " WHERE rowid=?" : " ORDER BY rowid"));
    if (onlyRowid) st.Bind(1, onlyRowid);
    std::vector<std::string_view> values(fields.size());
    while (st.Step()) {
        RowValues(st, values);
        row(st.Int(0), values.data());
    }
}

void Table::ScanColumns(const std::vector<std::string>& fields, const std::vector<int64_t>& rowids,
                        const std::function<void(int64_t rowid, const std::string_view* values)>& row) {
    if (!Active()) throw DatabaseError("Таблица закрыта");
    std::string cols;
    for (const auto& f : fields) {
        ColumnIndex(f);  // an unknown field throws with its name
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(f);
    }
    ResetForward();
    Stmt st(Db(), "SELECT rowid, " + cols + " FROM " + QuoteIdent(table_) + " WHERE rowid=?");
    std::vector<std::string_view> values(fields.size());
    for (const int64_t rowid : rowids) {
        st.Reset();
        st.Bind(1, rowid);
        if (!st.Step()) continue;
        RowValues(st, values);
        row(st.Int(0), values.data());
    }
    st.Reset();
}

std::string Table::FilePath() const { return conn_ ? conn_->Path() : std::string(); }

bool Table::InTransaction() const { return conn_ && sqlite3_get_autocommit(conn_->Handle()) == 0; }

// ---------------------------------------------------------------- TableFileReader

TableFileReader::TableFileReader(const std::string& path, const std::string& table)
    : path_(path), table_(table) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(path + ": " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_exec(db_, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
    // A reader walks the table once in rowid order: a small page cache does
    // (the build runs one reader per processor).
    sqlite3_exec(db_, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
}

TableFileReader::~TableFileReader() { sqlite3_close_v2(db_); }

bool TableFileReader::RowidBounds(int64_t& least, int64_t& greatest) {
    // Each bound in a query of its own: the engine reads one end of the
    // table for a lone min() or max(), but walks every record for both.
    const std::string from = " FROM " + QuoteIdent(table_);
    Stmt st(db_, "SELECT (SELECT min(rowid)" + from + "), (SELECT max(rowid)" + from + ")");
    if (!st.Step() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return false;
    least = st.Int(0);
    greatest = st.Int(1);
    return true;
}

void TableFileReader::Scan(
    const std::vector<std::string>& fields, int64_t from, int64_t to,
    const std::function<void(int64_t rowid, const std::string_view* values)>& row) {
    std::string cols;
    for (const auto& f : fields) cols += (cols.empty() ? "" : ", ") + QuoteIdent(f);
    Stmt st(db_, "SELECT rowid, " + cols + " FROM " + QuoteIdent(table_) +
                     " WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
    std::vector<std::string_view> values(fields.size());
    // A few thousand rowids per statement: a statement holds the file's read
    // lock while it runs, and a writer (the editor's post) waits for it.
    constexpr int64_t kChunk = 2048;
    for (int64_t low = from; low <= to;) {
        const int64_t high = to - low < kChunk ? to : low + kChunk - 1;
        st.Reset();
        st.Bind(1, low);
        st.Bind(2, high);
        while (st.Step()) {
            RowValues(st, values);
            row(st.Int(0), values.data());
        }
        st.Reset();
        if (high == to) break;
        low = high + 1;
    }
}

// ---------------------------------------------------------------- Query

Query::Query() = default;

Query::~Query() { Close(); }

void Query::Close() {
    rows_.clear();
    cursor_ = 0;
    Detach();
}

void Query::SetSql(std::string sql, std::vector<std::string> params) {
    sql_ = std::move(sql);
    params_ = std::move(params);
}

void Query::Open() {
    Close();
    if (!database_) throw DatabaseError("Запрос не связан с базой данных");
    // The query reads all columns of one table: "SELECT * FROM name ...".
    std::string upper = Upper(sql_);
    size_t from = upper.find(" FROM ");
    size_t star = upper.find('*');
    if (upper.rfind("SELECT", 0) != 0 || from == std::string::npos || star > from)
        throw DatabaseError("Неподдерживаемый запрос: " + sql_);
    size_t nameStart = from + 6;
    while (nameStart < sql_.size() && sql_[nameStart] == ' ') ++nameStart;
    size_t nameEnd = nameStart;
    while (nameEnd < sql_.size() && (std::isalnum(static_cast<unsigned char>(sql_[nameEnd])) ||
                                     sql_[nameEnd] == '_'))
        ++nameEnd;
    std::string table = sql_.substr(nameStart, nameEnd - nameStart);
    if (table.empty()) throw DatabaseError("В запросе не указана таблица: " + sql_);
    std::string select = "SELECT rowid" + sql_.substr(star + 1);
    try {
        Attach(database_->ConnectionFor(table + ".db"), table);
        Stmt st(Db(), select);
        if (sqlite3_bind_parameter_count(st.get()) != static_cast<int>(params_.size()))
            throw DatabaseError("Число параметров запроса не совпадает с числом значений");
        for (size_t i = 0; i < params_.size(); ++i)
            st.BindText(static_cast<int>(i + 1), text::Cp1251ToUtf8(params_[i]));
        while (st.Step()) rows_.push_back(st.Int(0));
    } catch (const DatabaseError& e) {
        Close();
        // The list a failed query carries: what failed, in the program's
        // words, then the engine's own message.
        throw QueryError({"Запрос к таблице " + table + " не выполнен", e.what()});
    } catch (...) {
        Close();
        throw;
    }
    state_ = DataSetState::Browse;
    if (!rows_.empty()) {
        MoveTo(rows_[0]);
        cursor_ = 0;
    }
}

bool Query::FetchFirst(int64_t& rowid) {
    if (rows_.empty()) return false;
    cursor_ = 0;
    rowid = rows_[0];
    return true;
}

bool Query::FetchLast(int64_t& rowid) {
    if (rows_.empty()) return false;
    cursor_ = rows_.size() - 1;
    rowid = rows_[cursor_];
    return true;
}

bool Query::FetchAfter(int64_t /*current*/, int64_t& rowid) {
    if (cursor_ + 1 >= rows_.size()) return false;
    rowid = rows_[++cursor_];
    return true;
}

bool Query::FetchBefore(int64_t /*current*/, int64_t& rowid) {
    if (cursor_ == 0) return false;
    rowid = rows_[--cursor_];
    return true;
}

}  // namespace silvar::db
