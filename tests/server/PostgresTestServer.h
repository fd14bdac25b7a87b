#pragma once

#include <ostream>
#include <string>

namespace servertest {

// A throw-away PostgreSQL server for the tests of one test program: started
// on first use from a data folder made once by initdb (kept between runs,
// copied for each server), listening on 127.0.0.1 on a free port and on a
// socket in its own folder, with fsync off; stopped, and its folder removed,
// when the program's tests end. Run as root (CI), the server runs as the
// unprivileged user "nobody", since PostgreSQL refuses to run as root.
//
// The binaries are looked up in HALVEX_PG_BIN, else the newest
// /usr/lib/postgresql/<version>/bin.
class PostgresTestServer
{
public:
    static PostgresTestServer& Instance();

    // Starts the server when it is not running; false, with Why() telling,
    // when the PostgreSQL binaries are not installed. A server that is
    // installed but does not start raises.
    bool Available();
    const std::string& Why() const { return m_why; }

    // A new, empty database of its own; answers its address
    // ("postgresql://postgres@127.0.0.1:PORT/NAME").
    std::string NewDatabase();
    // The address of a database by name.
    std::string Address(const std::string& database) const;
    // Ends every other session on the database, as a restarted server would.
    void DropConnections(const std::string& database);
    int Port() const { return m_port; }

    void Stop();

private:
    PostgresTestServer() = default;
    void Start();

    bool m_tried = false;
    bool m_running = false;
    std::string m_why;
    std::string m_bin;
    std::string m_folder;
    int m_pid = 0;
    int m_port = 0;
    int m_databases = 0;
};

} // namespace servertest

// Skips the test when there is no PostgreSQL server to run it against.
#define SKIP_WITHOUT_POSTGRES()                                                                    \
    do {                                                                                           \
        if (!::servertest::PostgresTestServer::Instance().Available())                             \
            GTEST_SKIP() << ::servertest::PostgresTestServer::Instance().Why();                    \
    } while (false)

namespace servertest {

// The stores a suite runs against.
enum class StoreKind { Sqlite, Postgres };

inline std::string StoreKindName(StoreKind kind)
{
    return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

inline void PrintTo(StoreKind kind, std::ostream* out)
{
    *out << StoreKindName(kind);
}

} // namespace servertest
