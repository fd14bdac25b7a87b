#pragma once

#include "host/ErpStore.h"
#include "host/Sqlite.h"

#include <memory>
#include <string>

namespace halvex::host {

// The sample ERP database of a workspace: the company's master data and the
// quality module's records, built from the SQL files of host/erpdb, in an
// SQLite file or a PostgreSQL database (ErpStore: a "postgresql://" address
// where the file name stands).
class ErpDatabase
{
public:
    static constexpr int kSchemaVersion = 1;

    // Builds a new database at path from the sample data, whole or not at
    // all: it is written beside the target and moved into place when
    // complete. The file is readable by its owner only.
    static void Create(const std::string& path);
    // Loads the same sample data into an empty PostgreSQL database, whole or
    // not at all: the SQLite sample is built in a temporary folder and its
    // tables are made and copied in one transaction. Also sets SimpleSQL up
    // (PostgresSimpleSqlSetup). A database that already holds ERP tables is
    // refused and left as it is.
    static void CreatePostgres(const std::string& address);
    // Opens an existing database by file name or address; raises
    // ESqliteError naming it when it is missing, cannot be reached, or is
    // not a sample ERP database of this version.
    static std::unique_ptr<ErpDatabase> Open(const std::string& address,
                                             SqliteDb::Mode mode = SqliteDb::Mode::ReadWrite);

    ErpStore& Db() { return *m_store; }
    // The file, or the address without its password.
    const std::string& Path() const { return m_store->Name(); }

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
    explicit ErpDatabase(std::unique_ptr<ErpStore> store) : m_store(std::move(store)) {}
    void Check();
    std::unique_ptr<ErpStore> m_store;
};

} // namespace halvex::host
