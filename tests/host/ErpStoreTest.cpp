#include "host/ErpStore.h"
#include "host/ErpDatabase.h"
#include "host/PostgresDialect.h"

#include "outside/INSP12S/InspectionReport.h"

#include "platform/core/DateTime.h"
#include "tests/server/PostgresTestServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using halvex::host::ErpDatabase;
using halvex::host::ErpStatement;
using halvex::host::ESqliteError;
using qv::Variant;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(PostgresDialect, StatementsKeepTheirMeaning)
{
    const struct
    {
        const char* sqlite;
        const char* postgres;
        std::vector<int> numbers;
    } cases[] = {
        {"SELECT 1 FROM T WHERE A = ?1 AND B = ?2",
         "SELECT 1 FROM T WHERE A = $1 AND B = $2",
         {1, 2}},
        // Unused numbers are left out, reused ones keep their place.
        {"WHERE (?98 = '' OR K LIKE ?99 ESCAPE '\\' OR N LIKE '%' || ?98 || '%') AND C IN (?100)",
         "WHERE ($1 = '' OR K ILIKE $2 ESCAPE '\\' OR N ILIKE '%' || $1 || '%') AND C IN ($3)",
         {98, 99, 100}},
        {"INSERT INTO T VALUES (?, ?, ?5, ?)",
         "INSERT INTO T VALUES ($1, $2, $3, $4)",
         {1, 2, 5, 6}},
        // Quoted texts, names and comments are left alone.
        {"SELECT 'a?1 LIKE', \"like?\" FROM T -- ?2 like\nWHERE X LIKE ?1",
         "SELECT 'a?1 LIKE', \"like?\" FROM T -- ?2 like\nWHERE X ILIKE $1",
         {1}},
        {"SELECT 'it''s ?' , UNLIKELY FROM T", "SELECT 'it''s ?' , UNLIKELY FROM T", {}},
    };
    for (const auto& c : cases) {
        const auto t = halvex::host::TranslateStatement(c.sqlite);
        EXPECT_EQ(t.Sql, c.postgres) << c.sqlite;
        EXPECT_EQ(t.SqliteNumbers, c.numbers) << c.sqlite;
    }
    EXPECT_TRUE(halvex::host::IsQuery("  (SELECT 1)"));
    EXPECT_TRUE(halvex::host::IsQuery("with x as (select 1) select * from x"));
    EXPECT_FALSE(halvex::host::IsQuery("UPDATE T SET A = 1"));
}

TEST(PostgresDialect, TablesKeepTheirComparisons)
{
    std::set<std::string> caseless;
    const std::string items = halvex::host::TranslateCreateTable(
        "CREATE TABLE INVMB (\n"
        "  MB001 TEXT PRIMARY KEY COLLATE NOCASE, -- item number, TEXT\n"
        "  MB002 TEXT NOT NULL DEFAULT '',  -- name\n"
        "  MB005 INTEGER NOT NULL,\n"
        "  MB006 REAL NOT NULL\n"
        ")",
        caseless);
    EXPECT_EQ(items, "CREATE TABLE INVMB (\n"
                     "  MB001 CITEXT COLLATE \"C\" PRIMARY KEY,\n"
                     "  MB002 TEXT COLLATE \"C\" NOT NULL DEFAULT '',\n"
                     "  MB005 BIGINT NOT NULL,\n"
                     "  MB006 DOUBLE PRECISION NOT NULL\n"
                     ")");
    // A column that refers to a caseless key compares as the key does.
    const std::string inspections = halvex::host::TranslateCreateTable(
        "CREATE TABLE QMSME (\n"
        "  ME004 TEXT NOT NULL REFERENCES INVMB(MB001), -- item\n"
        "  ME005 TEXT NOT NULL REFERENCES QVRMA(MA001),\n"
        "  TEXT TEXT NOT NULL)",
        caseless);
    EXPECT_EQ(inspections, "CREATE TABLE QMSME (\n"
                           "  ME004 CITEXT COLLATE \"C\" NOT NULL REFERENCES INVMB(MB001),\n"
                           "  ME005 TEXT COLLATE \"C\" NOT NULL REFERENCES QVRMA(MA001),\n"
                           "  TEXT TEXT COLLATE \"C\" NOT NULL)");
    EXPECT_EQ(caseless, (std::set<std::string>{"INVMB.MB001", "QMSME.ME004"}));
}

TEST(ErpStore, ABadAddressSaysWhatAndHidesThePassword)
{
    qvtest::TempFolder folder;
    const struct
    {
        std::string address;
        const char* says;
    } cases[] = {
        {"postgresql://halvex:s3cret@127.0.0.1:1/erp", "cannot connect"},
        {"postgresql://halvex@127.0.0.1:notaport/erp", "cannot connect"},
        {"postgres://127.0.0.1/erp?password=s3cret&connect_timeout=x", "cannot connect"},
        {folder / "missing.db", "does not exist"},
        {"", "does not exist"},
    };
    for (const auto& c : cases) {
        try {
            ErpDatabase::Open(c.address);
            ADD_FAILURE() << c.address;
        } catch (const ESqliteError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
        }
    }
}

TEST(ErpStore, TheInspectionReportIsTheSameFromEitherStore)
{
    SKIP_WITHOUT_POSTGRES();
    qvtest::TempFolder folder;
    const std::string file = folder / "erp.db";
    const std::string address = servertest::PostgresTestServer::Instance().NewDatabase();
    ErpDatabase::Create(file);
    ErpDatabase::CreatePostgres(address);
    // More records than a query reads from PostgreSQL at a time; generated
    // the same on both, the numbers continuing on a second run.
    for (const std::string& where : {file, address}) {
        const auto erp = ErpDatabase::Open(where);
        erp->Generate(300, 1000);
        EXPECT_EQ(erp->Generate(2, 3).Inspections, 3);
    }

    const auto range = [](const char* b, const char* e) {
        return Variant::ArrayOf({"\x04", b, e});
    };
    const auto values = [](Variant category, Variant item, Variant inspection) {
        Variant v = Variant::Array(1, 7);
        v[1] = category;
        v[2] = item;
        v[3] = inspection;
        v[4] = Variant::ArrayOf({"每页打印签核", false, "", "", "", ""});
        v[5] = Variant::ArrayOf({"每页打印页脚", false, "", "", "", ""});
        v[6] = Variant::ArrayOf({1, "type"});
        v[7] = "20261212";
        return v;
    };
    const struct
    {
        const char* name;
        Variant values;
    } selections[] = {
        {"everything", values(range("", ""), range("", ""), range("", ""))},
        {"a category range", values(range("IPQC1", "IQC03"), range("", ""), range("", ""))},
        // Inspection numbers compare without regard to case on both.
        {"numbers in lower case",
         values(range("", ""), range("", ""),
                Variant::ArrayOf({"\x05", Variant::ArrayOf({"q00007", "x"}),
                                  Variant::ArrayOf({"x00010", "x"})}))},
    };
    for (const auto& s : selections) {
        std::string outputs[2];
        long long records[2] = {};
        int i = 0;
        for (const std::string& where : {file, address}) {
            insp12s::ReportInput in;
            in.ErpDatabase = where;
            in.CompanyCode = "HX01";
            in.OptionValues = s.values;
            in.Now = qv::EncodeDate(2026, 12, 12);
            const std::string html = folder / (std::to_string(i) + ".html");
            const std::string csv = folder / (std::to_string(i) + ".csv");
            records[i] = insp12s::WriteInspectionReport(in, "", html, csv).Records;
            outputs[i] = Slurp(html) + Slurp(csv);
            ++i;
        }
        EXPECT_GT(records[0], 0) << s.name;
        if (s.name == std::string("everything"))
            EXPECT_EQ(records[0], 240 + 1003);
        EXPECT_EQ(records[0], records[1]) << s.name;
        EXPECT_TRUE(outputs[0] == outputs[1]) << s.name;
    }
}
