/*
 * Wraps the SQLite C API in two owners: SqliteDb opens one connection and turns failures into
 * ESqliteError carrying the file path, and SqliteStatement prepares one statement on such a
 * connection, binds parameters, steps through rows and reads columns. A statement holds a
 * reference to its SqliteDb and reports errors through its Fail, so the database object must
 * outlive every statement made on it. Typical use is construct, Bind, Step until it returns false,
 * then Reset to run the same statement again.
 */
#include "host/Sqlite.h"

#include <sqlite3.h>

namespace halvex::host {

SqliteDb::SqliteDb(const std::string& path, Mode mode) : m_path(path)
{
    // NOMUTEX drops SQLite's per-connection locking, so a connection and its statements must be
    // used from one thread at a time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    // On failure SQLite may still have allocated a handle that carries the message; it is read,
    // then closed, and m_db is nulled so the destructor has nothing left to close. Only a null
    // handle means the allocation itself failed.
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string reason = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ESqliteError(path + ": cannot be opened: " + reason);
    }
    // Extended result codes report the specific kind of error (a particular busy or I/O case), not
    // only the primary code.
    sqlite3_extended_result_codes(m_db, 1);
    // Another program writing the same file (the administrator's tools, a
    // second session) makes us wait a little instead of failing at once.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteDb::~SqliteDb()
{
    sqlite3_close(m_db);
}

void SqliteDb::Exec(const std::string& sql)
{
    char* message = nullptr;
    // sqlite3_exec runs each statement of the text in turn and stops at the first error; its own
    // message is preferred, with the connection's as fallback, and it must be released with
    // sqlite3_free.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw ESqliteError(m_path + ": " + reason);
    }
}

void SqliteDb::Fail(const std::string& what) const
{
    // Reads the connection's latest error, so it must be called right after the failing call,
    // before another call on the same connection replaces that message.
    throw ESqliteError(m_path + ": " + what + ": " + sqlite3_errmsg(m_db));
}

SqliteStatement::SqliteStatement(const SqliteDb& db, std::string_view sql) : m_db(db)
{
    // The length is passed, so the view need not end in a NUL. When preparing fails the
    // constructor throws, no destructor runs, and SQLite has left m_stmt null.
    if (sqlite3_prepare_v2(db.Handle(), sql.data(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        db.Fail("cannot prepare a query");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away right after
    // the call.
    if (sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        m_db.Fail("cannot bind a parameter");
}

void SqliteStatement::Bind(int index, long long value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_db.Fail("cannot bind a parameter");
}

void SqliteStatement::Bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        m_db.Fail("cannot bind a parameter");
}

bool SqliteStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code, including SQLITE_BUSY once the busy timeout has run out, raises; Fail never
    // returns.
    m_db.Fail("a query failed");
}

void SqliteStatement::Reset()
{
    // Reset rewinds the statement for another run but keeps bound values, so the bindings are
    // cleared too and the next run sees only what is bound again, with unbound parameters NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}

std::string SqliteStatement::ColumnName(int column) const
{
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? name : "";
}

std::string SqliteStatement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count is taken after sqlite3_column_text, as SQLite requires, and used as the
    // length so text with embedded NUL bytes is kept whole.
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
}

long long SqliteStatement::Integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

qv::Variant SqliteStatement::Value(int column) const
{
    // A BLOB falls to the default case and comes back as its bytes in a text variant.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return qv::Variant(static_cast<long long>(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return qv::Variant(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return qv::Variant("");
    default:
        return qv::Variant(Text(column));
    }
}

qv::Variant SqliteStatement::Row() const
{
    std::vector<qv::Variant> values;
    const int count = ColumnCount();
    values.reserve(std::size_t(count));
    for (int c = 0; c < count; ++c)
        values.push_back(Value(c));
    return qv::Variant::ArrayOf(std::move(values));
}

} // namespace halvex::host
