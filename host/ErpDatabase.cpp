#include "host/ErpDatabase.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex::host {

namespace {

// The SQL files in the order they build the database (Qt resources of host/erpdb).
QStringList SqlFiles()
{
    QStringList files = QDir(QStringLiteral(":/erpdb"))
                            .entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString& f : files)
        f.prepend(QStringLiteral(":/erpdb/"));
    return files;
}

constexpr const char* kRequiredTables[] = {"QVRMB", "QVRMA", "ADMMA",    "ADMMB", "CMSMS",
                                           "CMSMT", "CMSMA", "QVRINTMA", "QVRSP", "CMSMP",
                                           "ADMMG", "QMSMD", "INVMB",    "QMSME", "QMSMF"};

// Creates the file empty and private before SQLite opens it, so that the
// data never exists with wider permissions.
void CreatePrivateFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ESqliteError(path + ": cannot be created: " + std::strerror(errno));
    ::close(fd);
}

} // namespace

void ErpDatabase::Create(const std::string& path)
{
    const std::string building = path + ".new";
    std::error_code ignored;
    std::filesystem::remove(building, ignored);
    CreatePrivateFile(building);
    try {
        {
            SqliteDb db(building, SqliteDb::Mode::ReadWrite);
            db.Exec("BEGIN");
            for (const QString& name : SqlFiles()) {
                QFile file(name);
                if (!file.open(QIODevice::ReadOnly))
                    throw ESqliteError("the sample data " + name.toStdString() +
                                       " is missing from the program");
                try {
                    db.Exec(file.readAll().toStdString());
                } catch (const ESqliteError& e) {
                    throw ESqliteError(name.mid(2).toStdString() + ": " + e.what());
                }
            }
            db.Exec("COMMIT");
        }
        std::filesystem::rename(building, path);
    } catch (...) {
        std::filesystem::remove(building, ignored);
        throw;
    }
}

std::unique_ptr<ErpDatabase> ErpDatabase::Open(const std::string& path, SqliteDb::Mode mode)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw ESqliteError(path + ": the ERP database does not exist");
    std::unique_ptr<ErpDatabase> erp(new ErpDatabase(path, mode));
    erp->Check();
    return erp;
}

void ErpDatabase::Check()
{
    int version = 0;
    try {
        SqliteStatement s(m_db, "PRAGMA user_version");
        if (s.Step())
            version = int(s.Integer(0));
    } catch (const ESqliteError&) {
        // "file is not a database" and the like, in the words below.
        throw ESqliteError(m_db.Path() + ": is not an SQLite database (" +
                           sqlite3_errmsg(m_db.Handle()) + ")");
    }
    if (version != kSchemaVersion)
        throw ESqliteError(m_db.Path() + ": is not a sample ERP database of version " +
                           std::to_string(kSchemaVersion) + " (its version is " +
                           std::to_string(version) + ")");
    for (const char* table : kRequiredTables) {
        SqliteStatement s(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        s.Bind(1, table);
        if (!s.Step())
            throw ESqliteError(m_db.Path() + ": the table " + table + " is missing");
    }
}

ErpDatabase::Added ErpDatabase::Generate(int items, int inspections)
{
    static const char* const kNames[] = {"六角头螺栓", "内六角螺钉", "六角螺母", "平垫圈",
                                         "深沟球轴承", "O型密封圈",  "传动轴",   "直齿齿轮",
                                         "连接法兰",   "轴承座",     "冷轧钢板", "铝合金圆棒",
                                         "瓦楞纸箱",   "直线轴承",   "联轴器"};
    static const char* const kCategories[] = {"IQC01", "IQC02", "IQC03", "IQC04", "IPQC1",
                                              "IPQC2", "IPQC3", "FQC01", "OQC01", "OQC02"};
    static const char* const kUnits[] = {"PCS", "PCS", "PCS", "KG", "SET"};
    static const char* const kGrades[] = {"8.8级",  "10.9级", "A2-70",  "Q235",
                                          "SUS304", "40Cr",   "6061-T6"};
    if (items < 0 || inspections < 0)
        throw ESqliteError("the numbers of rows to generate must not be negative");

    Added added;
    m_db.Exec("BEGIN IMMEDIATE");
    try {
        auto count = [&](const char* sql) {
            SqliteStatement s(m_db, sql);
            return s.Step() ? s.Integer(0) : 0;
        };
        const long long firstItem = count(
            "SELECT COUNT(*) FROM INVMB WHERE MB001 GLOB 'G[0-9][0-9][0-9][0-9][0-9][0-9][0-9]'");
        if (firstItem + items > 9'999'999)
            throw ESqliteError("at most 9,999,999 synthetic items fit the item numbers");
        std::mt19937 engine(std::uint32_t(20250101 + firstItem));
        auto random = [&engine] { return static_cast<unsigned>(engine()); };
        SqliteStatement addItem(m_db,
                                "INSERT INTO INVMB VALUES (?1, ?2, ?3, ?4, ?5, 'P', '合成数据')");
        char number[32];
        char spec[64];
        for (int i = 0; i < items; ++i) {
            std::snprintf(number, sizeof number, "G%07lld", firstItem + i + 1);
            std::snprintf(spec, sizeof spec, "M%u×%u %s", 3 + random() % 28,
                          5 * (1 + random() % 40), kGrades[random() % std::size(kGrades)]);
            addItem.Bind(1, number);
            addItem.Bind(2, kNames[random() % std::size(kNames)]);
            addItem.Bind(3, spec);
            addItem.Bind(4, kUnits[random() % std::size(kUnits)]);
            addItem.Bind(5, kCategories[random() % std::size(kCategories)]);
            addItem.Step();
            addItem.Reset();
            ++added.Items;
        }

        // Inspection numbers have six characters: a letter and five digits.
        static const char kLetters[] = "XYZW";
        const long long firstInspection =
            count("SELECT COUNT(*) FROM QMSME WHERE ME001 GLOB '[XYZW][0-9][0-9][0-9][0-9][0-9]'");
        if (firstInspection + inspections > 4 * 100'000LL)
            throw ESqliteError("at most 400,000 synthetic inspections fit the inspection numbers");
        std::vector<std::pair<std::string, std::string>> itemList; // item, category
        {
            SqliteStatement all(m_db, "SELECT MB001, MB005 FROM INVMB");
            while (all.Step())
                itemList.emplace_back(all.Text(0), all.Text(1));
        }
        SqliteStatement addInspection(
            m_db, "INSERT INTO QMSME VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6 - ?7, ?7, ?8, '', '', '')");
        for (int i = 0; i < inspections; ++i) {
            const long long n = firstInspection + i;
            std::snprintf(number, sizeof number, "%c%05lld", kLetters[n / 100'000], n % 100'000);
            const auto& [item, category] = itemList[random() % itemList.size()];
            char date[32];
            std::snprintf(date, sizeof date, "2025%02u%02u", 1 + random() % 12, 1 + random() % 28);
            const long long inspected = 10 * (1 + random() % 200);
            const long long rejected = random() % 8 == 0 ? 1 + random() % 5 : 0;
            addInspection.Bind(1, number);
            addInspection.Bind(2, date);
            addInspection.Bind(3, category);
            addInspection.Bind(4, item);
            addInspection.Bind(5, "QC00" + std::to_string(1 + random() % 5));
            addInspection.Bind(6, inspected);
            addInspection.Bind(7, rejected);
            addInspection.Bind(8, rejected ? "2" : "1");
            addInspection.Step();
            addInspection.Reset();
            ++added.Inspections;
        }
        m_db.Exec("COMMIT");
    } catch (...) {
        try {
            m_db.Exec("ROLLBACK");
        } catch (const ESqliteError&) {
        }
        throw;
    }
    return added;
}

} // namespace halvex::host
