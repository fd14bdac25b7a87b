#include "host/ErpDatabase.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

using halvex::host::ErpDatabase;
using halvex::host::ErpStatement;
using halvex::host::ESqliteError;

namespace {

long long Count(ErpDatabase& erp, const std::string& sql)
{
    ErpStatement s(erp.Db(), sql);
    return s.Step() ? s.Integer(0) : -1;
}

struct SampleDatabase
{
    SampleDatabase()
    {
        ErpDatabase::Create(path);
        erp = ErpDatabase::Open(path);
    }
    qvtest::TempFolder folder;
    std::string path = folder / "erp.db";
    std::unique_ptr<ErpDatabase> erp;
};

} // namespace

TEST(ErpDatabase, TheSampleHoldsAPlausibleCompany)
{
    SampleDatabase db;
    struct stat info
    {
    };
    ::stat(db.path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(db.path + ".new"));

    EXPECT_GE(Count(*db.erp, "SELECT COUNT(*) FROM INVMB"), 200);
    EXPECT_GE(Count(*db.erp, "SELECT COUNT(*) FROM QMSME"), 200);
    // Every inspection refers to a real item, category and inspector, and its
    // quantities add up.
    EXPECT_EQ(
        Count(*db.erp,
              "SELECT COUNT(*) FROM QMSME LEFT JOIN INVMB ON MB001 = ME004 WHERE MB001 IS NULL"),
        0);
    EXPECT_EQ(
        Count(*db.erp,
              "SELECT COUNT(*) FROM QMSME LEFT JOIN QMSMD ON MD001 = ME003 WHERE MD001 IS NULL"),
        0);
    EXPECT_EQ(
        Count(*db.erp,
              "SELECT COUNT(*) FROM QMSME LEFT JOIN QVRMA ON MA001 = ME005 WHERE MA001 IS NULL"),
        0);
    EXPECT_EQ(Count(*db.erp, "SELECT COUNT(*) FROM QMSME WHERE ME006 <> ME007 + ME008"), 0);
    EXPECT_EQ(Count(*db.erp, "SELECT MAX(LENGTH(ME001)) FROM QMSME"), 6);
    EXPECT_LE(Count(*db.erp, "SELECT MAX(LENGTH(MB001)) FROM INVMB"), 20);
    EXPECT_LE(Count(*db.erp, "SELECT MAX(LENGTH(MD001)) FROM QMSMD"), 6);
}

TEST(ErpDatabase, EveryMessageTheFormsShowHasAllThreeLanguages)
{
    SampleDatabase db;
    // The keys the condition forms and their configuration readers show.
    const char* const keys[] = {"E000001", "E000005", "E000006", "E000013", "E000015", "E000016",
                                "E000030", "E000036", "E000037", "E000038", "E100082", "E100083",
                                "I000003", "I000004", "I000005", "I000008", "I000009", "I000010",
                                "I000011", "R100235", "R100236", "R200235", "W000002", "W000003",
                                "W000004", "W000014"};
    for (const std::string key : keys) {
        ErpStatement s(db.erp->Db(),
                       "SELECT MG003, MG004, MG005 FROM ADMMG WHERE MG001 = ?1 AND MG002 = ?2");
        s.Bind(1, key.substr(0, 1));
        s.Bind(2, key.substr(1));
        ASSERT_TRUE(s.Step()) << key;
        for (int language = 0; language < 3; ++language)
            EXPECT_FALSE(s.Text(language).empty()) << key << " " << language;
    }
    // Messages that take arguments have the same number of places in each language.
    ErpStatement all(db.erp->Db(), "SELECT MG001 || MG002, MG003, MG004, MG005 FROM ADMMG");
    auto places = [](const std::string& text) {
        int n = 0;
        for (std::size_t at = 0; (at = text.find("%s", at)) != std::string::npos; at += 2)
            ++n;
        return n;
    };
    while (all.Step()) {
        EXPECT_EQ(places(all.Text(1)), places(all.Text(2))) << all.Text(0);
        EXPECT_EQ(places(all.Text(1)), places(all.Text(3))) << all.Text(0);
    }
}

TEST(ErpDatabase, GenerateAddsVolumeAndContinuesItsNumbers)
{
    SampleDatabase db;
    const long long items = Count(*db.erp, "SELECT COUNT(*) FROM INVMB");
    const long long inspections = Count(*db.erp, "SELECT COUNT(*) FROM QMSME");
    EXPECT_EQ(db.erp->Generate(300, 120).Items, 300);
    EXPECT_EQ(db.erp->Generate(5, 3).Inspections, 3);
    EXPECT_EQ(Count(*db.erp, "SELECT COUNT(*) FROM INVMB"), items + 305);
    EXPECT_EQ(Count(*db.erp, "SELECT COUNT(*) FROM QMSME"), inspections + 123);
    EXPECT_EQ(Count(*db.erp, "SELECT MAX(MB001) = 'G0000305' FROM INVMB WHERE MB001 LIKE 'G%'"), 1);
    EXPECT_EQ(
        Count(*db.erp,
              "SELECT COUNT(*) FROM QMSME LEFT JOIN INVMB ON MB001 = ME004 WHERE MB001 IS NULL"),
        0);
    EXPECT_THROW(db.erp->Generate(-1, 0), ESqliteError);
}

TEST(ErpDatabase, OpeningAFileThatIsNoErpDatabaseSaysSo)
{
    qvtest::TempFolder folder;
    const std::string text =
        folder.Write("text.db", "just some text, long enough to be looked at by SQLite\n");
    const std::string other = folder / "other.db";
    halvex::host::SqliteDb(other, halvex::host::SqliteDb::Mode::Create).Exec("CREATE TABLE t (x)");
    struct Case
    {
        std::string path;
        const char* says;
    };
    for (const Case& c :
         {Case{folder / "missing.db", "does not exist"}, Case{text, "not an SQLite database"},
          Case{other, "not a sample ERP database"}}) {
        try {
            ErpDatabase::Open(c.path);
            ADD_FAILURE() << c.path;
        } catch (const ESqliteError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}
