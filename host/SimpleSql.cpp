/*
 * Runs a form's read-only query against the ERP store and returns the rows as a Variant array of
 * row arrays, optionally keeping one named column. The ErpStore overload dispatches to the SQLite
 * or the PostgreSQL path. On SQLite, an authorizer allows reading only the tables in
 * kReadableTables, and the text must be a single statement that sqlite3_stmt_readonly accepts. On
 * PostgreSQL, the query runs in a read transaction under the halvex_simplesql role, through the
 * function that PostgresSimpleSqlSetup's script creates, so that script must have been run first.
 * Both paths stop past kMaxRows rows.
 */
#include "host/SimpleSql.h"

#include "host/PostgresErpStore.h"
#include "host/Sqlite.h"
#include "host/SqliteErpStore.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Dispatch.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

namespace halvex::host {

namespace {

// Both back ends use this list: the SQLite authorizer through SimpleSqlAllows, and the PostgreSQL
// setup as the tables granted to the role. Names are compared ignoring ASCII case.
constexpr const char* kReadableTables[] = {"QVRINTMA", "CMSMA", "QMSMD", "INVMB", "QMSME", "QMSMF"};

// A query that answers more rows than this is refused rather than kept in
// memory: a form asks for a setting or a few rows.
constexpr int kMaxRows = 50'000;

struct Refusal
{
    std::string Reason;
};

// SQLite calls this for each action while a statement is compiled; for SQLITE_READ, arg3 is the
// table. Only the first refusal's reason is kept, so the message names the first denied action.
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
    // Installing replaces any authorizer the connection had; the destructor removes it again.
    AuthorizerScope(sqlite3* db, Refusal* refusal) : m_db(db)
    {
        sqlite3_set_authorizer(db, Authorize, refusal);
    }
    ~AuthorizerScope() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }

private:
    sqlite3* m_db;
};

// Finalizes on scope exit, also when Refuse throws; finalizing a null statement does nothing.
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

qv::Variant RunSimpleSql(const ErpStore& store, const std::string& sql, const std::string& column)
{
    if (const auto* postgres = dynamic_cast<const PostgresErpStore*>(&store))
        return RunSimpleSql(*postgres, sql, column);
    // Any store that is not PostgreSQL is taken as SQLite; the reference dynamic_cast throws
    // std::bad_cast for any other kind.
    return RunSimpleSql(dynamic_cast<const SqliteErpStore&>(store).Db(), sql, column);
}

qv::Variant RunSimpleSql(const SqliteDb& db, const std::string& sql, const std::string& column)
{
    Refusal refusal;
    Finalizer statement;
    Finalizer second;
    const AuthorizerScope scope(db.Handle(), &refusal);
    const char* tail = nullptr;
    // A denial by Authorize makes preparing fail, and its reason is preferred over SQLite's
    // generic message.
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), int(sql.size()), &statement.Stmt, &tail) !=
        SQLITE_OK)
        Refuse(refusal.Reason.empty() ? sqlite3_errmsg(db.Handle()) : refusal.Reason);
    // Empty text, or text holding only comments, prepares successfully with a null statement.
    if (!statement.Stmt)
        Refuse("it holds no statement");
    // What follows the first statement must be nothing but blanks and comments.
    if (tail && *tail) {
        // Preparing the tail yields no statement when it holds only blanks and comments. "SELECT
        // 1; -- note" passes, while "SELECT 1; SELECT 2" is refused, as is a tail that fails to
        // prepare.
        if (sqlite3_prepare_v2(db.Handle(), tail, -1, &second.Stmt, nullptr) != SQLITE_OK ||
            second.Stmt)
            Refuse("it holds more than one statement");
    }
    if (!sqlite3_stmt_readonly(statement.Stmt))
        Refuse("it would write");

    const int columns = sqlite3_column_count(statement.Stmt);
    int only = -1;
    // The first column whose name matches ignoring ASCII case is kept; an unknown name fails
    // before any row is read.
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
        // Checked before a row is added, so exactly 50,000 rows pass and the 50,001st throws.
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
            // NULL becomes an empty string, the same as on the PostgreSQL path.
            case SQLITE_NULL:
                row.emplace_back("");
                break;
            // Text and blobs are copied by their byte count, so embedded zero bytes are kept.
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

namespace {

// Must match the role name written into PostgresSimpleSqlSetup's script.
constexpr const char* kPostgresRole = "halvex_simplesql";

// The first line of PostgreSQL's message ("ERROR:  permission denied for
// table qvrpw"), without the severity.
std::string Reason(const std::exception& e)
{
    // Example: "ERROR:  permission denied for table x\nLINE 1: ..." gives "permission denied for
    // table x"; text of only spaces gives an empty string.
    std::string text = e.what();
    text = text.substr(0, text.find('\n'));
    if (text.rfind("ERROR:", 0) == 0)
        text = text.substr(6);
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

} // namespace

// Returns a script that creates the role, grants it SELECT on kReadableTables, and creates
// halvex_simplesql(query) owned by the role as SECURITY DEFINER, so the query runs with the role's
// rights. The function returns each row as a text array in column order, built with row_to_json
// and json_each_text WITH ORDINALITY.
std::string PostgresSimpleSqlSetup()
{
    std::string tables;
    for (const char* table : kReadableTables)
        tables += (tables.empty() ? "" : ", ") + std::string(table);
    // The role owns the function, which needs CREATE on the schema while it
    // is handed over; the role keeps only USAGE and SELECT afterwards.
    return R"(DO $setup$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'halvex_simplesql') THEN
    CREATE ROLE halvex_simplesql NOLOGIN;
  END IF;
  IF NOT pg_has_role(current_user, 'halvex_simplesql', 'MEMBER') THEN
    EXECUTE format('GRANT halvex_simplesql TO %I', current_user);
  END IF;
  EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO halvex_simplesql', current_schema());
END
$setup$;
GRANT SELECT ON )" +
           tables + R"( TO halvex_simplesql;
CREATE OR REPLACE FUNCTION halvex_simplesql(query text) RETURNS SETOF text[]
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $body$
BEGIN
  RETURN QUERY EXECUTE 'SELECT ARRAY(SELECT e.value FROM json_each_text(row_to_json(q)) '
    'WITH ORDINALITY AS e(key, value, n) ORDER BY e.n) FROM (' || query || E'\n) q';
END
$body$;
REVOKE ALL ON FUNCTION halvex_simplesql(text) FROM PUBLIC;
ALTER FUNCTION halvex_simplesql(text) OWNER TO halvex_simplesql;
DO $setup$
BEGIN
  EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM halvex_simplesql', current_schema());
END
$setup$;
)";
}

qv::Variant RunSimpleSql(const PostgresErpStore& store, const std::string& sql,
                         const std::string& column)
{
    // Trailing blanks and semicolons are removed because the query is embedded in a subselect:
    // "SELECT 1;\n" becomes "SELECT 1".
    std::string query = sql;
    while (!query.empty() &&
           (std::isspace(static_cast<unsigned char>(query.back())) || query.back() == ';'))
        query.pop_back();
    if (query.find_first_not_of(" \t\r\n") == std::string::npos)
        Refuse("it holds no statement");
    try {
        // Each call opens its own connection, and read_transaction makes the transaction
        // read-only.
        pqxx::connection connection(store.Address());
        connection.set_client_encoding("UTF8");
        pqxx::read_transaction t(connection);
        try {
            // SET LOCAL lasts only until the transaction ends, so the role does not outlive this
            // call.
            t.exec(std::string("SET LOCAL ROLE ") + kPostgresRole);
        } catch (const pqxx::sql_error&) {
            Refuse("the database has no role halvex_simplesql to run it as (halvex db init "
                   "--postgres makes it)");
        }
        // The columns, as the restricted role: reading another table fails
        // here already, and with LIMIT 0 nothing of the query is evaluated.
        const pqxx::result shape =
            t.exec_params("SELECT * FROM (" + query + "\n) halvex_query LIMIT 0");
        // The shape's column types, given as oids, decide below how each text value is converted.
        const int columns = int(shape.columns());
        int only = -1;
        if (!column.empty()) {
            for (int c = 0; c < columns && only < 0; ++c)
                if (qv::SameTextAscii(shape.column_name(pqxx::row::size_type(c)), column))
                    only = c;
            if (only < 0)
                throw qv::EOleError("SimpleSQL: the query has no column " + column);
        }
        // Asking for one row more than kMaxRows tells an overflow apart from exactly kMaxRows
        // rows.
        const pqxx::result answer =
            t.exec_params("SELECT halvex_simplesql($1) LIMIT $2", query, kMaxRows + 1);
        if (int(answer.size()) > kMaxRows)
            throw qv::EOleError("SimpleSQL: the query answers more than " +
                                std::to_string(kMaxRows) + " rows");
        std::vector<qv::Variant> rows;
        for (const auto& r : answer) {
            std::vector<qv::Variant> row;
            // Values are matched to the shape's columns by their position in the array.
            pqxx::array_parser values = r[0].as_array();
            int c = 0;
            for (auto [juncture, text] = values.get_next();
                 juncture != pqxx::array_parser::juncture::done;
                 std::tie(juncture, text) = values.get_next()) {
                // Only value junctures count; the array's start and end markers are skipped.
                if (juncture != pqxx::array_parser::juncture::string_value &&
                    juncture != pqxx::array_parser::juncture::null_value)
                    continue;
                if (c >= columns)
                    break;
                const pqxx::oid type = shape.column_type(pqxx::row::size_type(c));
                const bool null = juncture == pqxx::array_parser::juncture::null_value;
                // The oids in the first list are parsed with stoll and those in the second with
                // stod; oid 16 becomes 1 for "true" and 0 otherwise, and other types stay text.
                if (only < 0 || c == only) {
                    if (null)
                        row.emplace_back("");
                    else if (type == 20 || type == 21 || type == 23)
                        row.emplace_back(static_cast<long long>(std::stoll(text)));
                    else if (type == 700 || type == 701 || type == 1700)
                        row.emplace_back(std::stod(text));
                    else if (type == 16)
                        row.emplace_back(static_cast<long long>(text == "true"));
                    else
                        row.emplace_back(text);
                }
                ++c;
            }
            rows.push_back(qv::Variant::ArrayOf(std::move(row)));
        }
        return qv::Variant::ArrayOf(std::move(rows));
    } catch (const qv::EOleError&) {
        // EOleErrors, including those Refuse throws inside the try, pass through unchanged instead
        // of being wrapped again.
        throw;
    } catch (const pqxx::sql_error& e) {
        // Database errors, such as reading a table the role was not granted, become a refusal
        // carrying the first line of PostgreSQL's message.
        Refuse(Reason(e));
    } catch (const std::exception& e) {
        // Other failures, such as a failed connection or a value stoll cannot parse, are reported
        // as a failed query.
        throw qv::EOleError("SimpleSQL: the query failed: " + Reason(e));
    }
}

} // namespace halvex::host
