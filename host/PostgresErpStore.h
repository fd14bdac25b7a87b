#pragma once

#include "host/ErpStore.h"

#include <memory>
#include <string>

namespace halvex::host {

// The ERP data in a PostgreSQL database, on one connection.
//
// Statements share one transaction: it begins with the first statement and
// ends (committed) when the last open query is read to its end or dropped,
// unless Begin holds it for a unit of work. A read-only store's transactions
// are READ ONLY. A failed statement ends the transaction it ran in; queries
// still open in it then raise when read on.
class PostgresErpStore final : public ErpStore
{
public:
    PostgresErpStore(const std::string& address, Access access);
    ~PostgresErpStore() override;

    bool IsPostgres() const override { return true; }
    void Exec(const std::string& sql) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool HasTable(const std::string& table) override;
    int SchemaVersion() override;
    std::unique_ptr<ErpStatementImpl> Prepare(std::string_view sql) const override;

    // The address with its password hidden.
    static std::string Printable(const std::string& address);
    // The address as given, password included: for another connection to
    // the same database.
    const std::string& Address() const { return m_address; }

    // For the statements of this store.
    struct Session;
    Session& State() const { return *m_session; }

private:
    std::string m_address;
    std::unique_ptr<Session> m_session;
};

} // namespace halvex::host
