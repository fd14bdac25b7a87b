#include "host/SimpleSql.h"

#include "host/Sqlite.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Dispatch.h"

#include <sqlite3.h>

namespace halvex::host {

namespace {

constexpr const char* kReadableTables[] = {"QVRINTMA", "CMSMA", "QMSMD", "INVMB", "QMSME", "QMSMF"};

// A query that answers more rows than this is refused rather than kept in
// memory: a form asks for a setting or a few rows.
constexpr int kMaxRows = 50'000;

struct Refusal
{
    std::string Reason;
};

int Authorize(void* data, int action, const char* arg3, const char*, const char*, const char*)
{
    auto* refusal = static_cast<Refusal*>(data);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        if (arg3 && SimpleSqlAllows(arg3))
            return SQLITE_OK;
        if (refusal->Reason.empty())
            refusal->Reason = std::string("the table ") + (arg3 ? arg3 : "?") + " may not be read";
        return SQLITE_DENY;
    default:
        if (refusal->Reason.empty())
            refusal->Reason = "only reading is allowed (action " + std::to_string(action) + ")";
        return SQLITE_DENY;
    }
}

// The authorizer stays in force for as long as statements prepared under it
// live: SQLite may prepare a statement again while it runs.
class AuthorizerScope
{
public:
    AuthorizerScope(sqlite3* db, Refusal* refusal) : m_db(db)
    {
        sqlite3_set_authorizer(db, Authorize, refusal);
    }
    ~AuthorizerScope() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }

private:
    sqlite3* m_db;
};

struct Finalizer
{
    sqlite3_stmt* Stmt = nullptr;
    ~Finalizer() { sqlite3_finalize(Stmt); }
};

[[noreturn]] void Refuse(const std::string& why)
{
    throw qv::EOleError("SimpleSQL refuses the query: " + why);
}

} // namespace

bool SimpleSqlAllows(const std::string& table)
{
    for (const char* allowed : kReadableTables)
        if (qv::SameTextAscii(allowed, table))
            return true;
    return false;
}

qv::Variant RunSimpleSql(const SqliteDb& db, const std::string& sql, const std::string& column)
{
    Refusal refusal;
    Finalizer statement;
    Finalizer second;
    const AuthorizerScope scope(db.Handle(), &refusal);
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), int(sql.size()), &statement.Stmt, &tail) !=
        SQLITE_OK)
        Refuse(refusal.Reason.empty() ? sqlite3_errmsg(db.Handle()) : refusal.Reason);
    if (!statement.Stmt)
        Refuse("it holds no statement");
    // What follows the first statement must be nothing but blanks and comments.
    if (tail && *tail) {
        if (sqlite3_prepare_v2(db.Handle(), tail, -1, &second.Stmt, nullptr) != SQLITE_OK ||
            second.Stmt)
            Refuse("it holds more than one statement");
    }
    if (!sqlite3_stmt_readonly(statement.Stmt))
        Refuse("it would write");

    const int columns = sqlite3_column_count(statement.Stmt);
    int only = -1;
    if (!column.empty()) {
        for (int c = 0; c < columns && only < 0; ++c)
            if (const char* name = sqlite3_column_name(statement.Stmt, c);
                name && qv::SameTextAscii(name, column))
                only = c;
        if (only < 0)
            throw qv::EOleError("SimpleSQL: the query has no column " + column);
    }

    std::vector<qv::Variant> rows;
    for (;;) {
        const int rc = sqlite3_step(statement.Stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw qv::EOleError(std::string("SimpleSQL: the query failed: ") +
                                sqlite3_errmsg(db.Handle()));
        if (int(rows.size()) == kMaxRows)
            throw qv::EOleError("SimpleSQL: the query answers more than " +
                                std::to_string(kMaxRows) + " rows");
        std::vector<qv::Variant> row;
        for (int c = 0; c < columns; ++c) {
            if (only >= 0 && c != only)
                continue;
            switch (sqlite3_column_type(statement.Stmt, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<long long>(sqlite3_column_int64(statement.Stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(statement.Stmt, c));
                break;
            case SQLITE_NULL:
                row.emplace_back("");
                break;
            default: {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement.Stmt, c));
                row.emplace_back(
                    std::string(text, std::size_t(sqlite3_column_bytes(statement.Stmt, c))));
            }
            }
        }
        rows.push_back(qv::Variant::ArrayOf(std::move(row)));
    }
    return qv::Variant::ArrayOf(std::move(rows));
}

} // namespace halvex::host
