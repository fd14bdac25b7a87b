/*
 * Presents an SQLite file as an ErpStore: every operation of the interface goes to the single
 * SqliteDb opened in the constructor with the given mode.
 */
#pragma once

#include "host/ErpStore.h"
#include "host/Sqlite.h"

namespace halvex::host {

// The ERP data in an SQLite file.
class SqliteErpStore final : public ErpStore
{
public:
    // The base is built first from the path, then the connection opens; an open failure raises
    // ESqliteError out of the constructor.
    SqliteErpStore(const std::string& path, SqliteDb::Mode mode) : ErpStore(path), m_db(path, mode)
    {
    }

    SqliteDb& Db() { return m_db; }
    const SqliteDb& Db() const { return m_db; }

    bool IsPostgres() const override { return false; }
    void Exec(const std::string& sql) override { m_db.Exec(sql); }
    // BEGIN IMMEDIATE takes the write lock at once, so a competing writer is met here, after the
    // busy timeout, rather than at the first write inside the transaction.
    void Begin() override { m_db.Exec("BEGIN IMMEDIATE"); }
    void Commit() override { m_db.Exec("COMMIT"); }
    void Rollback() override;
    bool HasTable(const std::string& table) override;
    int SchemaVersion() override;
    std::unique_ptr<ErpStatementImpl> Prepare(std::string_view sql) const override;

private:
    SqliteDb m_db;
};

} // namespace halvex::host
