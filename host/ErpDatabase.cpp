/*
 * Builds, opens, checks and fills the sample ERP database. Create runs the bundled SQL files into
 * a private side file and renames it into place only once every file has run and been committed.
 * CreatePostgres builds such a file in a temporary folder, then copies its tables, rows and
 * indexes into an empty PostgreSQL database in one transaction. Open checks the store it opens
 * with Check, and Generate appends synthetic items and inspections. RowBatch and CopyRows carry
 * rows into a store as multi-row INSERT statements.
 */
#include "host/ErpDatabase.h"

#include "host/PostgresDialect.h"
#include "host/SimpleSql.h"
#include "host/SqliteErpStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex::host {

namespace {

// The SQL files in the order they build the database (Qt resources of host/erpdb).
QStringList SqlFiles()
{
    // Entries come sorted by name, so the file names decide the build order; the resource folder
    // is prefixed so that QFile can open each one.
    QStringList files = QDir(QStringLiteral(":/erpdb"))
                            .entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString& f : files)
        f.prepend(QStringLiteral(":/erpdb/"));
    return files;
}

// Check refuses a database that lacks any one of these tables.
constexpr const char* kRequiredTables[] = {"QVRMB", "QVRMA", "ADMMA",    "ADMMB", "CMSMS",
                                           "CMSMT", "CMSMA", "QVRINTMA", "QVRSP", "CMSMP",
                                           "ADMMG", "QMSMD", "INVMB",    "QMSME", "QMSMF"};

// Inserts rows into a table a few hundred at a time: on PostgreSQL a
// statement per row would cost a round trip each.
class RowBatch
{
public:
    // row: the VALUES of one row, with ? for each value bound.
    RowBatch(const ErpStore& store, std::string table, std::string row)
        : m_store(store), m_table(std::move(table)), m_row(std::move(row))
    {
    }
    // The destructor does not flush, so rows still pending when a batch is destroyed are never
    // inserted; callers call Flush after the last Add.
    ~RowBatch() = default;

    // Each row must hold exactly as many values as m_row has placeholders; the 200th pending row
    // sends the whole batch.
    void Add(std::vector<qv::Variant> values)
    {
        m_pending.push_back(std::move(values));
        if (m_pending.size() == 200)
            Flush();
    }

    void Flush()
    {
        if (m_pending.empty())
            return;
        // For table INVMB, row "(?, ?)" and three pending rows, this gives "INSERT INTO INVMB
        // VALUES (?, ?), (?, ?), (?, ?)".
        std::string sql = "INSERT INTO " + m_table + " VALUES ";
        for (std::size_t r = 0; r < m_pending.size(); ++r)
            sql += (r ? ", " : "") + m_row;
        ErpStatement insert(m_store, sql);
        // Parameters are numbered from 1 across all rows in order, so the second row's first value
        // is number 3 when rows have two values; any type other than integer or float is bound as
        // its text.
        int number = 0;
        for (const auto& row : m_pending)
            for (const qv::Variant& value : row) {
                ++number;
                if (value.Type() == qv::VarType::Integer)
                    insert.Bind(number, static_cast<long long>(value.ToInt64()));
                else if (value.Type() == qv::VarType::Float)
                    insert.Bind(number, value.ToFloat());
                else
                    insert.Bind(number, value.ToString());
            }
        insert.Step();
        m_pending.clear();
    }

private:
    const ErpStore& m_store;
    std::string m_table;
    std::string m_row;
    std::vector<std::vector<qv::Variant>> m_pending;
};

// Copies every row of a table.
void CopyRows(const ErpStore& from, const ErpStore& to, const std::string& table)
{
    ErpStatement rows(from, "SELECT * FROM " + table);
    std::unique_ptr<RowBatch> batch;
    while (rows.Step()) {
        const int columns = rows.ColumnCount();
        // The placeholder row is built from the first row's column count; an empty table never
        // creates a batch and inserts nothing.
        if (!batch) {
            std::string row = "(";
            for (int c = 0; c < columns; ++c)
                row += c ? ", ?" : "?";
            batch = std::make_unique<RowBatch>(to, table, row + ")");
        }
        std::vector<qv::Variant> values;
        for (int c = 0; c < columns; ++c)
            values.push_back(rows.Value(c));
        batch->Add(std::move(values));
    }
    if (batch)
        batch->Flush();
}

// Creates the file empty and private before SQLite opens it, so that the
// data never exists with wider permissions.
void CreatePrivateFile(const std::string& path)
{
    // O_EXCL makes this fail when the path already exists, which is why Create removes a leftover
    // side file first; mode 0600 leaves access to the owner alone.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ESqliteError(path + ": cannot be created: " + std::strerror(errno));
    ::close(fd);
}

} // namespace

void ErpDatabase::Create(const std::string& path)
{
    // The side file is removed on any failure and the error rethrown, so the path itself never
    // holds a half-built database.
    const std::string building = path + ".new";
    std::error_code ignored;
    std::filesystem::remove(building, ignored);
    CreatePrivateFile(building);
    try {
        {
            // The inner block closes the SQLite handle before the file is renamed.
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
                    // mid(2) drops the ":/" of the resource path, so the message reads
                    // "erpdb/name.sql: ...".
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

std::unique_ptr<ErpDatabase> ErpDatabase::Open(const std::string& address, SqliteDb::Mode mode)
{
    const ErpStore::Access access =
        mode == SqliteDb::Mode::ReadOnly ? ErpStore::Access::ReadOnly : ErpStore::Access::ReadWrite;
    // A non-PostgreSQL address must name an existing regular file before the store is opened; a
    // filesystem error while checking counts as not existing.
    if (!ErpStore::IsPostgresAddress(address)) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(address, error))
            throw ESqliteError(address + ": the ERP database does not exist");
    }
    std::unique_ptr<ErpDatabase> erp(new ErpDatabase(ErpStore::Open(address, access)));
    // If Check throws, the unique_ptr frees the database before the error leaves Open.
    erp->Check();
    return erp;
}

void ErpDatabase::Check()
{
    ErpStore& store = *m_store;
    int version = 0;
    try {
        // On SQLite a failed version read is reworded with the handle's own message; PostgreSQL
        // errors pass on unchanged. The cast relies on every non-PostgreSQL store being a
        // SqliteErpStore.
        version = store.SchemaVersion();
    } catch (const ESqliteError& e) {
        if (store.IsPostgres())
            throw;
        // "file is not a database" and the like, in the words below.
        throw ESqliteError(store.Name() + ": is not an SQLite database (" +
                           sqlite3_errmsg(static_cast<SqliteErpStore&>(store).Db().Handle()) + ")");
    }
    if (version != kSchemaVersion)
        throw ESqliteError(store.Name() + ": is not a sample ERP database of version " +
                           std::to_string(kSchemaVersion) + " (its version is " +
                           std::to_string(version) + ")");
    for (const char* table : kRequiredTables)
        if (!store.HasTable(table))
            throw ESqliteError(store.Name() + ": the table " + table + " is missing");
}

void ErpDatabase::CreatePostgres(const std::string& address)
{
    // The temporary folder, and the sample file in it, are deleted when this function returns.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw ESqliteError("no temporary folder to build the sample data in: " +
                           folder.errorString().toStdString());
    const std::string samplePath = folder.filePath(QStringLiteral("erp.db")).toStdString();
    Create(samplePath);
    SqliteErpStore sample(samplePath, SqliteDb::Mode::ReadOnly);

    const auto target = ErpStore::Open(address, ErpStore::Access::ReadWrite);
    {
        ErpStatement encoding(*target, "SELECT current_setting('server_encoding')");
        // Only a returned encoding other than UTF8 refuses the target; no row at all is let
        // through.
        if (encoding.Step() && encoding.Text(0) != "UTF8")
            throw ESqliteError(target->Name() + ": the database's encoding is " + encoding.Text(0) +
                               "; the ERP data needs UTF8");
    }
    // A target that already holds either table is refused before anything is written to it.
    if (target->HasTable("ERPVERSION") || target->HasTable("QVRMB"))
        throw ESqliteError(target->Name() + ": already holds an ERP database; it is left as it is");

    // Everything from here to Commit is one transaction, rolled back on any failure.
    target->Begin();
    try {
        target->Exec("CREATE EXTENSION IF NOT EXISTS citext");
        std::set<std::string> caseless;
        std::vector<std::string> indexes;
        // sqlite_master in rowid order follows creation order; SQLite's internal objects are left
        // out, objects other than tables and indexes are skipped, and indexes are created only
        // after every table holds its rows.
        ErpStatement objects(sample, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT "
                                     "NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                     "ORDER BY rowid");
        while (objects.Step()) {
            if (objects.Text(0) == "index") {
                indexes.push_back(objects.Text(2));
                continue;
            }
            if (objects.Text(0) != "table")
                continue;
            const std::string table = objects.Text(1);
            target->Exec(TranslateCreateTable(objects.Text(2), caseless));
            CopyRows(sample, *target, table);
        }
        for (const std::string& index : indexes)
            target->Exec(index);
        // ERPVERSION carries the sample's schema version into the PostgreSQL database.
        target->Exec("CREATE TABLE ERPVERSION (VERSION BIGINT NOT NULL); "
                     "INSERT INTO ERPVERSION VALUES (" +
                     std::to_string(sample.SchemaVersion()) + ")");
        target->Exec(PostgresSimpleSqlSetup());
        target->Commit();
    } catch (...) {
        target->Rollback();
        throw;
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
    // Zero of either is allowed and adds nothing of that kind.
    if (items < 0 || inspections < 0)
        throw ESqliteError("the numbers of rows to generate must not be negative");

    Added added;
    ErpStore& store = *m_store;
    store.Begin();
    try {
        // The synthetic numbers taken so far: a letter, then digits only.
        auto count = [&](const char* sql, std::size_t digitsFrom) {
            ErpStatement s(store, sql);
            long long n = 0;
            while (s.Step()) {
                const std::string number = s.Text(0);
                if (number.find_first_not_of("0123456789", digitsFrom) == std::string::npos)
                    ++n;
            }
            return n;
        };
        // New item numbers follow the synthetic ones already counted: with three present, the
        // first new item is G0000004.
        const long long firstItem = count(
            "SELECT MB001 FROM INVMB WHERE MB001 LIKE 'G_______' AND SUBSTR(MB001, 1, 1) = 'G'", 1);
        if (firstItem + items > 9'999'999)
            throw ESqliteError("at most 9,999,999 synthetic items fit the item numbers");
        // The seed depends on how many synthetic items exist, so runs from the same starting state
        // produce the same rows.
        std::mt19937 engine(std::uint32_t(20250101 + firstItem));
        auto random = [&engine] { return static_cast<unsigned>(engine()); };
        RowBatch addItem(store, "INVMB", "(?, ?, ?, ?, ?, 'P', '合成数据')");
        char number[32];
        char spec[64];
        for (int i = 0; i < items; ++i) {
            std::snprintf(number, sizeof number, "G%07lld", firstItem + i + 1);
            // Gives a size from M3×5 to M30×200, followed by one grade.
            std::snprintf(spec, sizeof spec, "M%u×%u %s", 3 + random() % 28,
                          5 * (1 + random() % 40), kGrades[random() % std::size(kGrades)]);
            // One random draw after the other, in this order.
            const char* name = kNames[random() % std::size(kNames)];
            const std::string specification = spec;
            const char* unit = kUnits[random() % std::size(kUnits)];
            const char* category = kCategories[random() % std::size(kCategories)];
            addItem.Add({number, name, specification, unit, category});
            ++added.Items;
        }
        addItem.Flush();

        // Inspection numbers have six characters: a letter and five digits.
        static const char kLetters[] = "XYZW";
        const long long firstInspection =
            count("SELECT ME001 FROM QMSME WHERE ME001 LIKE '______' AND SUBSTR(ME001, 1, 1) IN "
                  "('X', 'Y', 'Z', 'W')",
                  1);
        // Each of the four letters covers 100,000 numbers, hence the limit of 400,000.
        if (firstInspection + inspections > 4 * 100'000LL)
            throw ESqliteError("at most 400,000 synthetic inspections fit the inspection numbers");
        std::vector<std::pair<std::string, std::string>> itemList; // item, category
        {
            // The list also holds the items added above, so new inspections can refer to them.
            ErpStatement all(store, "SELECT MB001, MB005 FROM INVMB ORDER BY MB001");
            while (all.Step())
                itemList.emplace_back(all.Text(0), all.Text(1));
        }
        RowBatch addInspection(store, "QMSME", "(?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '')");
        for (int i = 0; i < inspections; ++i) {
            const long long n = firstInspection + i;
            // Inspection 123456 is written as 'Y' and 23456, giving Y23456.
            std::snprintf(number, sizeof number, "%c%05lld", kLetters[n / 100'000], n % 100'000);
            const auto& [item, category] = itemList[random() % itemList.size()];
            char date[32];
            // Days stop at 28, so every month gives a valid date.
            std::snprintf(date, sizeof date, "2025%02u%02u", 1 + random() % 12, 1 + random() % 28);
            const long long inspected = 10 * (1 + random() % 200);
            // About one inspection in eight rejects 1 to 5 pieces; the last value is "2" when any
            // are rejected and "1" otherwise.
            const long long rejected = random() % 8 == 0 ? 1 + random() % 5 : 0;
            const std::string inspector = "QC00" + std::to_string(1 + random() % 5);
            addInspection.Add({number, date, category, item, inspector, inspected,
                               inspected - rejected, rejected, rejected ? "2" : "1"});
            ++added.Inspections;
        }
        addInspection.Flush();
        store.Commit();
    } catch (...) {
        // A failing rollback is ignored so that the original error is the one rethrown.
        try {
            store.Rollback();
        } catch (const ESqliteError&) {
        }
        throw;
    }
    return added;
}

} // namespace halvex::host
