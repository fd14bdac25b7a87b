/*
 * Picks the store for an address and holds the parts of ErpStatement shared by every store, plus
 * the SQLite side of statements and of the store's schema questions. Open decides by the address's
 * scheme. An ErpStatement wraps whatever Prepare of that store returns, and Integer and Row are
 * built on its Value. SqliteStatementImpl forwards to SqliteStatement, or reads the sqlite3 handle
 * directly where SqliteStatement offers nothing.
 */
#include "host/ErpStore.h"

#include "host/PostgresErpStore.h"
#include "host/SqliteErpStore.h"

#include "platform/core/AsciiCase.h"

#include <sqlite3.h>

namespace halvex::host {

bool ErpStore::IsPostgresAddress(std::string_view address)
{
    for (const std::string_view scheme : {"postgresql://", "postgres://"})
        if (address.size() >= scheme.size() &&
            qv::SameTextAscii(address.substr(0, scheme.size()), scheme))
            return true;
    return false;
}

std::unique_ptr<ErpStore> ErpStore::Open(const std::string& address, Access access)
{
    // The empty address is refused here, before either store is built.
    if (address.empty())
        throw EErpStoreError("No ERP database is configured (an empty file name or address)");
    if (IsPostgresAddress(address))
        return std::make_unique<PostgresErpStore>(address, access);
    // Access::ReadOnly becomes SqliteDb::Mode::ReadOnly; every other access opens the file
    // read-write.
    return std::make_unique<SqliteErpStore>(
        address, access == Access::ReadOnly ? SqliteDb::Mode::ReadOnly : SqliteDb::Mode::ReadWrite);
}

long long ErpStatement::Integer(int column) const
{
    const qv::Variant value = Value(column);
    // When ToInt64 raises on the column's value, the column reads as 0 instead of failing the
    // caller.
    try {
        return value.ToInt64();
    } catch (const std::exception&) {
        return 0;
    }
}

qv::Variant ErpStatement::Row() const
{
    // Each column is read through Value, so NULL gives an empty text; a statement without columns
    // gives an empty array.
    std::vector<qv::Variant> values;
    const int count = ColumnCount();
    values.reserve(std::size_t(count));
    for (int c = 0; c < count; ++c)
        values.push_back(Value(c));
    return qv::Variant::ArrayOf(std::move(values));
}

// ---- SQLite ------------------------------------------------------------------------

namespace {

class SqliteStatementImpl final : public ErpStatementImpl
{
public:
    SqliteStatementImpl(const SqliteDb& db, std::string_view sql) : m_statement(db, sql) {}

    void Bind(int index, std::string_view text) override { m_statement.Bind(index, text); }
    void Bind(int index, long long value) override { m_statement.Bind(index, value); }
    void Bind(int index, double value) override { m_statement.Bind(index, value); }
    int ParameterCount() const override
    {
        // SQLite answers the largest parameter number, not the number of distinct ones: "?1 AND
        // ?3" gives 3.
        return sqlite3_bind_parameter_count(m_statement.Handle());
    }
    bool Step() override { return m_statement.Step(); }
    void Reset() override { m_statement.Reset(); }
    int ColumnCount() override { return m_statement.ColumnCount(); }
    std::string ColumnName(int column) override { return m_statement.ColumnName(column); }
    std::string Text(int column) const override { return m_statement.Text(column); }
    double Real(int column) const override
    {
        // sqlite3_column_double turns a text into the number it starts with and NULL into 0.0.
        return sqlite3_column_double(m_statement.Handle(), column);
    }
    qv::Variant Value(int column) const override { return m_statement.Value(column); }

private:
    SqliteStatement m_statement;
};

} // namespace

void SqliteErpStore::Rollback()
{
    // sqlite3_get_autocommit is nonzero when no transaction is open, so Rollback after SQLite has
    // already rolled back, or a second Rollback, issues no ROLLBACK and does not raise.
    if (!sqlite3_get_autocommit(m_db.Handle()))
        m_db.Exec("ROLLBACK");
}

bool SqliteErpStore::HasTable(const std::string& table)
{
    // Only entries of type 'table' match, so a view of that name answers false.
    SqliteStatement s(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.Bind(1, table);
    return s.Step();
}

int SqliteErpStore::SchemaVersion()
{
    SqliteStatement s(m_db, "PRAGMA user_version");
    // A file whose user_version was never set answers 0, the "not marked" value of SchemaVersion.
    return s.Step() ? int(s.Integer(0)) : 0;
}

std::unique_ptr<ErpStatementImpl> SqliteErpStore::Prepare(std::string_view sql) const
{
    return std::make_unique<SqliteStatementImpl>(m_db, sql);
}

} // namespace halvex::host
