#pragma once

#include "platform/core/Variant.h"

#include <string>

namespace halvex::host {

class SqliteDb;

// The counter "SimpleSQL": one read-only SELECT on the tables a form may read
// freely (the portal settings, the web report site, the quality module's
// categories, items and inspections). SQLite's authorizer enforces it while
// the statement is prepared: anything but reading those tables (writing,
// attaching, pragmas, reading any other table) makes the preparation fail.
// The answer is an array of rows; with a column name each row holds that
// column alone, otherwise every column of the query. Raises EOleError with
// the reason.
qv::Variant RunSimpleSql(const SqliteDb& db, const std::string& sql, const std::string& column);

// The tables SimpleSQL may read.
bool SimpleSqlAllows(const std::string& table);

} // namespace halvex::host
