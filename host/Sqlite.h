#pragma once

#include "host/ErpStore.h"

#include "platform/core/Variant.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace halvex::host {

// A failure of an SQLite database: the text names the file and the reason.
using ESqliteError = EErpStoreError;

// One SQLite connection, closed with the object.
class SqliteDb
{
public:
    enum class Mode { ReadWrite, ReadOnly, Create };
    SqliteDb(const std::string& path, Mode mode);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* Handle() const { return m_db; }
    const std::string& Path() const { return m_path; }
    // Runs statements that answer no rows; raises with the file and SQLite's text.
    void Exec(const std::string& sql);
    // "<file>: <what>: <SQLite's message>".
    [[noreturn]] void Fail(const std::string& what) const;

private:
    sqlite3* m_db = nullptr;
    std::string m_path;
};

// A prepared statement; parameters are bound by position from 1.
class SqliteStatement
{
public:
    SqliteStatement(const SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Bind(int index, std::string_view text);
    void Bind(int index, long long value);
    void Bind(int index, double value);
    // True while there is a row; raises on an error.
    bool Step();
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    std::string Text(int column) const;
    long long Integer(int column) const;
    // The column as the value it holds: text, integer, float, or an empty
    // text for NULL.
    qv::Variant Value(int column) const;
    // The current row as an array 0..n-1.
    qv::Variant Row() const;

    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    const SqliteDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace halvex::host
