#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::host {

// Where SQLite's dialect and PostgreSQL's differ for the ERP data, in one
// place. The ERP's statements and its schema are written for SQLite; these
// turn them into what PostgreSQL runs with the same answers:
//
// - parameters ?N and ? become $1, $2, ... numbered densely in the order they
//   first appear (PostgreSQL wants every parameter it is sent to be used);
// - LIKE becomes ILIKE: SQLite's LIKE ignores the case of ASCII letters;
// - a TEXT column compares byte by byte (COLLATE "C"), as in SQLite; one
//   declared COLLATE NOCASE, or referring to such a column, becomes CITEXT
//   so that it keeps ignoring the case in comparisons, LIKE and keys;
// - INTEGER becomes BIGINT and REAL DOUBLE PRECISION.
struct PostgresStatementText
{
    std::string Sql;
    // SqliteNumbers[k] is the SQLite parameter number sent as $k+1.
    std::vector<int> SqliteNumbers;
    // The largest SQLite parameter number used.
    int MaxNumber = 0;
    // A change that answers the rows it changed (RETURNING).
    bool Returning = false;
};
PostgresStatementText TranslateStatement(std::string_view sql);

// Whether the statement answers rows (SELECT, WITH, VALUES).
bool IsQuery(std::string_view sql);

// A CREATE TABLE of the SQLite schema as PostgreSQL creates it. caseless
// holds "TABLE.COLUMN" (upper case) of the columns that ignore the case;
// those of this table are added to it.
std::string TranslateCreateTable(std::string_view sql, std::set<std::string>& caseless);

} // namespace halvex::host
