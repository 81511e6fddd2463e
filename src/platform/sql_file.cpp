#include "platform/sql_file.h"

#include <sqlite3.h>

#include <filesystem>

namespace silvar::db {

namespace fs = std::filesystem;

// ---- statements

SqlStatement::SqlStatement(SqlFile& file, const std::string& sql) : file_(file) {
    if (sqlite3_prepare_v2(file.Handle(), sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
        file.Fail("не удалось подготовить запрос");
}

SqlStatement::~SqlStatement() { sqlite3_finalize(st_); }

SqlStatement& SqlStatement::Bind(int i, int64_t value) {
    if (sqlite3_bind_int64(st_, i, value) != SQLITE_OK) file_.Fail("не удалось задать значение");
    return *this;
}

SqlStatement& SqlStatement::BindText(int i, std::string_view utf8) {
    // An empty text is an empty text, not NULL: the pointer must not be null.
    if (sqlite3_bind_text64(st_, i, utf8.empty() ? "" : utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        file_.Fail("не удалось задать значение");
    return *this;
}

SqlStatement& SqlStatement::BindBlob(int i, std::string_view bytes) {
    // An empty value is an empty BLOB, not NULL: the pointer must not be null.
    static const char none = 0;
    if (sqlite3_bind_blob64(st_, i, bytes.empty() ? &none : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT) != SQLITE_OK)
        file_.Fail("не удалось задать значение");
    return *this;
}

SqlStatement& SqlStatement::BindNull(int i) {
    if (sqlite3_bind_null(st_, i) != SQLITE_OK) file_.Fail("не удалось задать значение");
    return *this;
}

bool SqlStatement::Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        Reset();
        return false;
    }
    const std::string msg = sqlite3_errmsg(file_.Handle());
    Reset();
    throw DatabaseError("Ошибка базы данных в файле " + file_.Path() + ": " + msg);
}

void SqlStatement::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

int64_t SqlStatement::Int(int column) const { return sqlite3_column_int64(st_, column); }

std::string_view SqlStatement::Bytes(int column) const {
    const void* p = sqlite3_column_blob(st_, column);
    const int n = sqlite3_column_bytes(st_, column);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n))
             : std::string_view();
}

bool SqlStatement::IsNull(int column) const {
    return sqlite3_column_type(st_, column) == SQLITE_NULL;
}

// ---- the file

namespace {

sqlite3* OpenFile(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : "нет памяти";
        sqlite3_close(db);
        throw DatabaseError("Не удаётся открыть файл базы данных " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Copies every page of the database from into to, in one go.
void Backup(sqlite3* to, sqlite3* from, const std::string& toPath, const std::string& fromPath) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DatabaseError("Не удалось скопировать " + fromPath + " в " + toPath + ": " +
                            sqlite3_errmsg(to));
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DatabaseError("Не удалось скопировать " + fromPath + " в " + toPath + ": " +
                            sqlite3_errstr(rc));
}

}  // namespace

SqlFile::SqlFile(const std::string& path, bool readOnly) : path_(path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw DatabaseError("Нет файла базы данных " + path);
    db_ = OpenFile(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    // A quick read proves the file is a database and not something else.
    char* err = nullptr;
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err) !=
        SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("Файл " + path + " не является базой данных: " + msg);
    }
}

SqlFile::~SqlFile() { sqlite3_close_v2(db_); }

void SqlFile::Fail(const std::string& what) const {
    throw DatabaseError("Ошибка базы данных в файле " + path_ + ": " + what + ": " +
                        sqlite3_errmsg(db_));
}

void SqlFile::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw DatabaseError("Ошибка базы данных в файле " + path_ + ": " + msg);
    }
}

std::string SqlFile::IntegrityCheck() {
    SqlStatement check(*this, "PRAGMA integrity_check(10)");
    std::string lines;
    while (check.Step()) {
        if (!lines.empty()) lines += '\n';
        lines += std::string(check.Bytes(0));
    }
    return lines;
}

void SqlFile::CopyTo(const std::string& path) {
    sqlite3* to = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        Backup(to, db_, path, path_);
    } catch (...) {
        sqlite3_close(to);
        throw;
    }
    if (sqlite3_close(to) != SQLITE_OK) throw DatabaseError("Не удалось закрыть копию " + path);
}

void SqlFile::ReplaceFrom(const std::string& path) {
    sqlite3* from = OpenFile(path, SQLITE_OPEN_READONLY);
    try {
        Backup(db_, from, path_, path);
    } catch (...) {
        sqlite3_close(from);
        throw;
    }
    sqlite3_close(from);
}

}  // namespace silvar::db
