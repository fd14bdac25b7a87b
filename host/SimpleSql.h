#pragma once

#include "platform/core/Variant.h"

#include <string>

namespace halvex::host {

class ErpStore;
class SqliteDb;
class PostgresErpStore;

// The counter "SimpleSQL": one read-only SELECT on the tables a form may read
// freely (the portal settings, the web report site, the quality module's
// categories, items and inspections). The answer is an array of rows; with a
// column name each row holds that column alone, otherwise every column of the
// query. Raises EOleError with the reason.
//
// On SQLite the authorizer enforces it while the statement is prepared:
// anything but reading those tables (writing, attaching, pragmas, reading any
// other table) makes the preparation fail.
//
// On PostgreSQL the query runs on a connection of its own, in a READ ONLY
// transaction, as the role halvex_simplesql that may only read those tables,
// inside a SECURITY DEFINER function owned by that role (within which
// PostgreSQL refuses to change the role back). A database without that role
// and function (PostgresSimpleSqlSetup) refuses every query.
qv::Variant RunSimpleSql(const ErpStore& store, const std::string& sql, const std::string& column);
qv::Variant RunSimpleSql(const SqliteDb& db, const std::string& sql, const std::string& column);
qv::Variant RunSimpleSql(const PostgresErpStore& store, const std::string& sql,
                         const std::string& column);

// The statements that make the role and the function on a PostgreSQL ERP
// database; run by whoever loads the database, inside its transaction.
std::string PostgresSimpleSqlSetup();

// The tables SimpleSQL may read.
bool SimpleSqlAllows(const std::string& table);

} // namespace halvex::host
