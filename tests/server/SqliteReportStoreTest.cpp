#include "server/SqliteReportStore.h"

#include "tests/server/ServerTestSupport.h"

#include <sqlite3.h>

using halvex::server::EStoreError;
using halvex::server::SqliteReportStore;

namespace {

int UserVersion(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    const int version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return version;
}

} // namespace

TEST(SqliteReportStore, CreatesAVersionedDatabaseAndRefusesANewerOne)
{
    servertest::TempDir dir;
    const std::string path = dir.File("a/b/reports.db");
    SqliteReportStore({path}).SaveScheme({"甲", "DS", "INSP12", "p", "v", "20261212"}, false);
    EXPECT_EQ(UserVersion(path), SqliteReportStore::kSchemaVersion);
    EXPECT_EQ(SqliteReportStore({path}).LoadSchemes("DS", "INSP12").size(), 1u) << "reopening keeps the data";

    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        SqliteReportStore store({path});
        ADD_FAILURE() << "opened a database of a newer schema";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 99, newer than this server's 1"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(SqliteReportStore({""}), EStoreError);
    EXPECT_THROW(SqliteReportStore({dir.File("x.db"), 1000, "OFF"}), EStoreError) << "unknown synchronous setting";
}

TEST(SqliteReportStore, JobIdentificationsCountUpWithinTheDay)
{
    servertest::TempDir dir;
    SqliteReportStore store({dir.File("reports.db")});
    halvex::server::JobRecord job;
    job.ProgramCode = "INSP12";
    const std::string first = store.AddJob(job, false);
    const std::string second = store.AddJob(job, true);
    EXPECT_EQ(first.substr(0, 8), second.substr(0, 8));
    EXPECT_EQ(std::stoll(second.substr(8)), std::stoll(first.substr(8)) + 1);
    EXPECT_TRUE(store.UpdateJobStatus(first, "running", 46000.5));
    EXPECT_FALSE(store.UpdateJobStatus("20000101000001", "running", 46000.5));
}
