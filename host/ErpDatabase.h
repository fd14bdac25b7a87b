#pragma once

#include "host/Sqlite.h"

#include <memory>
#include <string>

namespace halvex::host {

// The sample ERP database of a workspace: the company's master data and the
// quality module's records, built from the SQL files of host/erpdb.
class ErpDatabase
{
public:
    static constexpr int kSchemaVersion = 1;

    // Builds a new database at path from the sample data, whole or not at
    // all: it is written beside the target and moved into place when
    // complete. The file is readable by its owner only.
    static void Create(const std::string& path);
    // Opens an existing database; raises ESqliteError naming the file when
    // it is missing, is no SQLite database, or is not a sample ERP database
    // of this version.
    static std::unique_ptr<ErpDatabase> Open(const std::string& path,
                                             SqliteDb::Mode mode = SqliteDb::Mode::ReadWrite);

    SqliteDb& Db() { return m_db; }
    const std::string& Path() const { return m_db.Path(); }

    // Adds synthetic items and inspections for volume tests: item numbers
    // G0000001.. and inspection numbers X00001.. continue after those
    // already generated. Returns the numbers of rows added.
    struct Added
    {
        int Items = 0;
        int Inspections = 0;
    };
    Added Generate(int items, int inspections);

private:
    explicit ErpDatabase(const std::string& path, SqliteDb::Mode mode) : m_db(path, mode) {}
    void Check();
    SqliteDb m_db;
};

} // namespace halvex::host
