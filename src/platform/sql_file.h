#pragma once
// One SQLite file opened for a batch job of the core (installing an update,
// undoing it): statements with bound values, transactions, and copies of the
// whole file through the engine's backup interface, which copies a file that
// other connections hold open as the engine sees it, never half a write.
// Texts given and taken are UTF-8 (as the tables store them) or bytes.
// Every failure throws DatabaseError naming the file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace silvar::db {

class SqlFile;

// A prepared statement of a SqlFile; reset by Step when it returned false.
class SqlStatement {
public:
    SqlStatement(SqlFile& file, const std::string& sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    SqlStatement& Bind(int i, int64_t value);
    SqlStatement& BindText(int i, std::string_view utf8);
    SqlStatement& BindBlob(int i, std::string_view bytes);
    SqlStatement& BindNull(int i);
    // True with a row to read; false when done (the statement is then reset
    // and its values cleared for the next use).
    bool Step();
    void Reset();
    int64_t Int(int column) const;
    // Text or bytes of the column of the current row; NULL as empty.
    std::string_view Bytes(int column) const;
    bool IsNull(int column) const;

private:
    SqlFile& file_;
    sqlite3_stmt* st_ = nullptr;
};

class SqlFile {
public:
    // Opens an existing file (it must be a database); readOnly opens it so.
    explicit SqlFile(const std::string& path, bool readOnly = false);
    ~SqlFile();
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    const std::string& Path() const { return path_; }
    void Exec(const char* sql);
    // The engine's message for the last failure, as a DatabaseError naming the file.
    [[noreturn]] void Fail(const std::string& what) const;
    sqlite3* Handle() const { return db_; }

    // "ok" when PRAGMA integrity_check finds nothing wrong, else its first lines.
    std::string IntegrityCheck();

    // Writes a copy of the whole database to a new file at path (an existing
    // one is replaced by the engine's pages), synced before it returns.
    void CopyTo(const std::string& path);
    // Replaces the whole content of this database by the database in the
    // file at path, in one transaction of the engine: a crash leaves this
    // file as it was or as the copy.
    void ReplaceFrom(const std::string& path);

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

}  // namespace silvar::db
