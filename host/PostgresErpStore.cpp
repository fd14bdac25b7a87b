/*
 * Runs the ERP store's statements on PostgreSQL through libpqxx over one connection held in a
 * Session. Each statement translates its SQLite text once, keeps its parameters as texts, and on
 * its first Step, ColumnCount or ColumnName enters the session's shared transaction: changes run
 * at once, queries declare a cursor and fetch kBatch rows at a time. The transaction commits when
 * the last open statement leaves it unless Begin holds it, and Generation lets a statement see
 * that its transaction ended under it. A failed statement aborts the whole transaction through
 * Fail.
 */
#include "host/PostgresErpStore.h"

#include "host/PostgresDialect.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace halvex::host {

namespace {

// Rows a query reads from the server at a time.
constexpr int kBatch = 500;

// PostgreSQL's type numbers of the integer and floating-point types.
bool IsIntegerType(pqxx::oid type)
{
    return type == 20 || type == 21 || type == 23;
}
bool IsFloatType(pqxx::oid type)
{
    return type == 700 || type == 701 || type == 1700;
}

} // namespace

// State shared by the store and every statement it prepares; statements keep a reference to it, so
// they must not outlive the store.
struct PostgresErpStore::Session
{
    std::string Name;
    ErpStore::Access Access;
    std::unique_ptr<pqxx::connection> Connection;
    std::unique_ptr<pqxx::transaction_base> Transaction;
    int Users = 0;       // open queries in the transaction
    bool Held = false;   // Begin holds the transaction
    long Generation = 0; // counts transactions, so a query knows its own ended
    long Cursors = 0;    // names the queries' cursors

    pqxx::transaction_base& Enter()
    {
        if (!Transaction) {
            if (Access == ErpStore::Access::ReadOnly)
                Transaction = std::make_unique<pqxx::read_transaction>(*Connection);
            else
                Transaction = std::make_unique<pqxx::work>(*Connection);
            // A new generation marks statements of older transactions as stale, so they neither
            // fetch from nor release this one.
            ++Generation;
        }
        ++Users;
        return *Transaction;
    }

    // A query of that transaction is done with it.
    void Leave(long generation)
    {
        if (generation != Generation || !Transaction)
            return;
        // Example: with two queries open Users is 2; the first to finish leaves 1 and nothing
        // happens, the second reaches 0 and commits unless Begin holds the transaction.
        if (--Users > 0 || Held)
            return;
        // Moved out first, so even when commit throws the session holds no transaction and the
        // next Enter opens a fresh one.
        auto transaction = std::move(Transaction);
        try {
            transaction->commit();
        } catch (const std::exception& e) {
            throw EErpStoreError(Name + ": the transaction cannot be completed: " + e.what());
        }
    }

    // A statement failed: its transaction is over.
    [[noreturn]] void Fail(const std::string& what, const std::exception& e)
    {
        // Ending before throwing resets Users and Held, so the next statement starts a new
        // transaction and a later Commit reports that the held one is gone.
        End();
        throw EErpStoreError(Name + ": " + what + ": " + e.what());
    }

    void End()
    {
        if (Transaction) {
            try {
                // Abort errors are swallowed: the connection may already be broken, and End must
                // still reset the counters.
                Transaction->abort();
            } catch (const std::exception&) {
            }
            Transaction.reset();
        }
        Users = 0;
        Held = false;
    }
};

namespace {

class PostgresStatementImpl final : public ErpStatementImpl
{
public:
    PostgresStatementImpl(PostgresErpStore::Session& session, std::string_view sql)
        : m_session(session), m_text(TranslateStatement(sql)), m_query(IsQuery(sql)),
          m_params(m_text.SqliteNumbers.size())
    {
    }
    ~PostgresStatementImpl() override { Close(); }

    void Bind(int index, std::string_view text) override { Set(index, std::string(text)); }
    void Bind(int index, long long value) override { Set(index, std::to_string(value)); }
    void Bind(int index, double value) override
    {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        Set(index, std::string(buffer, end));
    }
    // Answers the largest SQLite number, so callers bind by ?N as in SQLite even when a lower
    // number is unused.
    int ParameterCount() const override { return m_text.MaxNumber; }

    bool Step() override
    {
        if (!m_started)
            Start();
        if ((!m_query && !m_whole) || m_done)
            return false;
        // Start already fetched the first batch with m_row at 0, so the first Step only marks that
        // row as current.
        if (!m_positioned) {
            // The first row, fetched when the query started.
            m_positioned = true;
        } else if (++m_row >= int(m_rows.size())) {
            // A batch shorter than kBatch means the cursor is drained, saving an empty FETCH:
            // 1,200 rows come as 500, 500 and 200, and the Step after the 200th finishes.
            if (m_whole || int(m_rows.size()) < kBatch)
                return Finish();
            Fetch();
        }
        if (m_row >= int(m_rows.size()))
            return Finish();
        return true;
    }

    void Reset() override
    {
        // Bound values are cleared too, so each parameter must be bound again before the next run.
        Close();
        m_started = false;
        m_done = false;
        m_whole = false;
        m_rows = pqxx::result();
        m_row = 0;
        for (auto& p : m_params)
            p.reset();
    }

    int ColumnCount() override
    {
        if (!m_started)
            Start();
        return int(m_rows.columns());
    }
    std::string ColumnName(int column) override
    {
        if (!m_started)
            Start();
        return m_rows.column_name(pqxx::row::size_type(column));
    }

    std::string Text(int column) const override
    {
        const pqxx::field f = Field(column);
        return f.is_null() ? std::string() : std::string(f.c_str(), f.size());
    }

    double Real(int column) const override
    {
        const pqxx::field f = Field(column);
        return f.is_null() ? 0.0 : std::strtod(f.c_str(), nullptr);
    }

    qv::Variant Value(int column) const override
    {
        const pqxx::field f = Field(column);
        if (f.is_null())
            return qv::Variant("");
        const pqxx::oid type = f.type();
        // Numeric columns are parsed from their text form; other types, dates included, answer the
        // text as sent.
        if (IsIntegerType(type))
            return qv::Variant(static_cast<long long>(std::stoll(f.c_str())));
        if (IsFloatType(type))
            return qv::Variant(std::stod(f.c_str()));
        if (type == 16) // Boolean: SQLite answers comparisons as 1 and 0
            return qv::Variant(static_cast<long long>(f.c_str()[0] == 't'));
        return qv::Variant(std::string(f.c_str(), f.size()));
    }

private:
    void Set(int index, std::string value)
    {
        // Numbers up to the largest are accepted even when absent from the text and are then
        // ignored, e.g. binding 1 for "WHERE x = ?2".
        if (index < 1 || index > m_text.MaxNumber)
            throw EErpStoreError(m_session.Name + ": cannot bind a parameter: parameter " +
                                 std::to_string(index) + " is not in the statement");
        const auto at = std::find(m_text.SqliteNumbers.begin(), m_text.SqliteNumbers.end(), index);
        if (at != m_text.SqliteNumbers.end())
            m_params[std::size_t(at - m_text.SqliteNumbers.begin())] = std::move(value);
    }

    std::vector<const char*> Params() const
    {
        std::vector<const char*> params;
        for (const auto& p : m_params)
            params.push_back(p ? p->c_str() : nullptr);
        return params;
    }

    void Start()
    {
        m_started = true;
        m_done = false;
        m_positioned = false;
        m_row = 0;
        // Entering happens before the try: when running fails, Fail ends the whole transaction,
        // shared with any other open statement.
        pqxx::transaction_base& t = m_session.Enter();
        m_generation = m_session.Generation;
        m_entered = true;
        try {
            if (!m_query && m_text.Returning) {
                // A change answering its rows cannot run behind a cursor:
                // its few rows are held whole.
                m_rows = t.exec_params(m_text.Sql, pqxx::prepare::make_dynamic_params(Params()));
                m_whole = true;
                // No cursor will read from the transaction, so it is left at once.
                Leave();
                return;
            }
            if (!m_query) {
                t.exec_params(m_text.Sql, pqxx::prepare::make_dynamic_params(Params()));
                m_done = true;
                Leave();
                return;
            }
            // A session-wide counter keeps cursor names distinct, so several queries can be open
            // in one transaction.
            m_cursor = "halvex_q" + std::to_string(++m_session.Cursors);
            t.exec_params("DECLARE " + m_cursor + " NO SCROLL CURSOR FOR " + m_text.Sql,
                          pqxx::prepare::make_dynamic_params(Params()));
        } catch (const EErpStoreError&) {
            // Store errors pass through as they are; any other failure marks the statement left
            // and done before Fail, so Close does not release the transaction again.
            throw;
        } catch (const std::exception& e) {
            m_entered = false;
            m_cursor.clear();
            m_done = true;
            m_session.Fail("a query failed", e);
        }
        Fetch();
    }

    void Fetch()
    {
        m_row = 0;
        // A query whose transaction was committed or ended since it started cannot read its
        // cursor, so it is marked done and reports it was cut short.
        if (m_generation != m_session.Generation || !m_session.Transaction) {
            m_entered = false;
            m_done = true;
            throw EErpStoreError(m_session.Name +
                                 ": the query was cut short: its transaction has ended");
        }
        try {
            m_rows = m_session.Transaction->exec("FETCH " + std::to_string(kBatch) + " FROM " +
                                                 m_cursor);
        } catch (const std::exception& e) {
            m_entered = false;
            m_done = true;
            m_session.Fail("a query failed", e);
        }
    }

    bool Finish()
    {
        m_done = true;
        // Releasing as soon as the last row is passed lets the transaction commit without waiting
        // for the statement's destruction.
        Close();
        return false;
    }

    void Close()
    {
        if (!m_entered)
            return;
        // The cursor is closed only in the transaction that declared it; in a newer one the name
        // does not exist.
        if (!m_cursor.empty() && m_generation == m_session.Generation && m_session.Transaction) {
            try {
                m_session.Transaction->exec("CLOSE " + m_cursor);
            } catch (const std::exception&) {
                // Close runs from the destructor and must not throw, so a failed CLOSE ends the
                // transaction instead.
                m_session.End();
            }
        }
        m_cursor.clear();
        try {
            Leave();
        } catch (const std::exception&) {
            // Closing never raises: a commit that failed is seen by the next
            // statement.
        }
    }

    void Leave()
    {
        m_entered = false;
        m_session.Leave(m_generation);
    }

    pqxx::field Field(int column) const
    {
        // Fields can be read only while Step stands on a row.
        if (!m_started || m_done || m_row >= int(m_rows.size()) || column < 0 ||
            column >= int(m_rows.columns()))
            throw EErpStoreError(m_session.Name + ": no row or no column " +
                                 std::to_string(column));
        return m_rows[pqxx::result::size_type(m_row)][pqxx::row::size_type(column)];
    }

    PostgresErpStore::Session& m_session;
    PostgresStatementText m_text;
    bool m_query;
    std::vector<std::optional<std::string>> m_params;
    bool m_started = false;
    bool m_positioned = false; // Step has answered the first row
    bool m_done = false;
    bool m_whole = false; // every row is in m_rows (no cursor)
    bool m_entered = false;
    long m_generation = 0;
    std::string m_cursor;
    pqxx::result m_rows;
    int m_row = 0;
};

} // namespace

std::string PostgresErpStore::Printable(const std::string& address)
{
    std::string text = address;
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::size_t hostStart = scheme + 3;
        const std::size_t at = text.find('@', hostStart);
        const std::size_t slash = text.find('/', hostStart);
        // Only an @ before the first / after the scheme counts, so an @ in the path or options is
        // left alone; the user name stays and only the part after its colon becomes ***.
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            const std::size_t colon = text.find(':', hostStart);
            if (colon != std::string::npos && colon < at)
                text.replace(colon + 1, at - colon - 1, "***");
        }
    }
    for (std::size_t p = text.find("password="); p != std::string::npos;
         p = text.find("password=", p + 1)) {
        const std::size_t end = text.find('&', p);
        text.replace(p + 9, (end == std::string::npos ? text.size() : end) - p - 9, "***");
    }
    return text;
}

PostgresErpStore::PostgresErpStore(const std::string& address, Access access)
    : ErpStore(Printable(address)), m_address(address), m_session(std::make_unique<Session>())
{
    // The session takes the masked name, so its error messages carry no password.
    m_session->Name = Name();
    m_session->Access = access;
    try {
        m_session->Connection = std::make_unique<pqxx::connection>(address);
        m_session->Connection->set_client_encoding("UTF8");
    } catch (const std::exception& e) {
        std::string reason = e.what();
        // Trailing newlines and blanks of the library's message are trimmed so the composed
        // message stays on one line.
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        throw EErpStoreError(Name() + ": cannot connect to the ERP database: " + reason);
    }
}

PostgresErpStore::~PostgresErpStore()
{
    // Any open transaction, held or not, is aborted before the connection goes.
    m_session->End();
}

void PostgresErpStore::Exec(const std::string& sql)
{
    pqxx::transaction_base& t = m_session->Enter();
    // The generation is taken right after Enter so Leave releases the same transaction.
    const long generation = m_session->Generation;
    try {
        t.exec(sql);
    } catch (const std::exception& e) {
        m_session->Fail("a statement failed", e);
    }
    m_session->Leave(generation);
}

void PostgresErpStore::Begin()
{
    if (m_session->Held)
        throw EErpStoreError(Name() + ": a transaction is already open");
    // Begin opens or joins the transaction, then gives back the use Enter counted, so only Held
    // keeps it open between statements.
    m_session->Enter();
    --m_session->Users;
    m_session->Held = true;
}

void PostgresErpStore::Commit()
{
    // A failed statement inside the held transaction ended it through Fail, so Transaction is null
    // and Commit reports that instead of committing the rest.
    if (!m_session->Held || !m_session->Transaction)
        throw EErpStoreError(Name() + ": no transaction to commit (a statement of it failed)");
    auto transaction = std::move(m_session->Transaction);
    m_session->Held = false;
    m_session->Users = 0;
    try {
        transaction->commit();
    } catch (const std::exception& e) {
        throw EErpStoreError(Name() + ": the transaction cannot be committed: " + e.what());
    }
}

void PostgresErpStore::Rollback()
{
    // Without Begin this does nothing; statements' own transactions are left to them.
    if (m_session->Held)
        m_session->End();
}

bool PostgresErpStore::HasTable(const std::string& table)
{
    // The table is looked for in the current schema only, ignoring the case of its name.
    ErpStatement s(*this, "SELECT 1 FROM information_schema.tables WHERE table_schema = "
                          "current_schema() AND UPPER(table_name) = UPPER(?1)");
    s.Bind(1, table);
    return s.Step();
}

int PostgresErpStore::SchemaVersion()
{
    // A database without the ERPVERSION table counts as version 0.
    if (!HasTable("ERPVERSION"))
        return 0;
    ErpStatement s(*this, "SELECT MAX(VERSION) FROM ERPVERSION");
    return s.Step() ? int(s.Integer(0)) : 0;
}

std::unique_ptr<ErpStatementImpl> PostgresErpStore::Prepare(std::string_view sql) const
{
    return std::make_unique<PostgresStatementImpl>(*m_session, sql);
}

} // namespace halvex::host
