// The report server on PostgreSQL side by side with what it is built on:
// saving a scheme and submitting a job through the daemon's listener (one
// round trip, the object, the store's transaction) against the bare libpqxx
// statements of the same transaction plus one round trip of the same bytes
// to a TCP echo on loopback. The PostgreSQL server is a private one, started
// as the tests start it.
#include "server/ReportCounterFactory.h"
#include "server/WireServer.h"
#include "server/JobRequest.h"

#include "platform/core/SocketConnection.h"
#include "platform/core/WireFrames.h"

#include "tests/server/PostgresTestServer.h"
#include "tests/server/ServerTestSupport.h"

#include <benchmark/benchmark.h>
#include <pqxx/pqxx>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>

using qv::Variant;

namespace {

// The private server and one database per benchmark run.
const std::string& Address()
{
    // The private server is started and a database created once, on the first call; every later
    // call returns the same address, so all four benchmarks share one database. If the server
    // cannot start, this throws with its reason.
    static const std::string address = [] {
        auto& server = servertest::PostgresTestServer::Instance();
        if (!server.Available())
            throw std::runtime_error(server.Why());
        return server.NewDatabase();
    }();
    return address;
}

// A listener serving the report server object on the PostgreSQL store.
struct Listener
{
    // Settings are filled before the server is built because CreateObject reads them whenever the
    // server creates its object.
    Listener()
    {
        settings.Database.Path = Address();
        settings.OutputFolder = "/tmp";
        halvex::server::WireServerOptions options;
        // Port 0 lets the system pick a free port, read back with Port() after Start.
        options.Port = 0;
        options.Threads = 1;
        options.Log = [](const std::string&) {};
        // The lambda captures this, so the Listener must stay at its address while the server
        // runs.
        options.CreateObject = [this](const std::string&) { return halvex::server::CreateReportCounter(settings); };
        server.emplace(options);
        server->Start();
        connection.Address = "127.0.0.1";
        connection.Port = server->Port();
        connection.ServerName = "ReportCounterS.dmReportCounter";
        connection.Open();
    }
    halvex::server::ServerSettings settings;
    // Held in an optional so the server can be constructed in the body, after settings are ready.
    std::optional<halvex::server::WireServer> server;
    // Declared after server, so it is destroyed first: the connection closes before the server
    // stops.
    qv::TSocketConnection connection;
};

// A TCP echo on loopback: the round trip every call pays at least.
class Echo
{
public:
    Echo()
    {
        // The zeroed address has port 0, so bind picks a free port and getsockname writes it back
        // into a, which connect then uses.
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        // The thread serves one connection, echoing whatever arrives until the client closes and
        // read returns 0.
        m_thread = std::thread([this] {
            const int peer = accept(m_listen, nullptr, nullptr);
            const int one = 1;
            setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[65536];
            for (ssize_t n; (n = read(peer, buffer, sizeof buffer)) > 0;)
                (void)!write(peer, buffer, static_cast<std::size_t>(n));
            close(peer);
        });
        // Connecting before the thread reaches accept works because listen already queues the
        // connection.
        m_client = socket(AF_INET, SOCK_STREAM, 0);
        connect(m_client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const int one = 1;
        setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // Closing the client first ends the echo thread's read loop; joining before that would wait
    // forever.
    ~Echo()
    {
        close(m_client);
        m_thread.join();
        close(m_listen);
    }
    // Reads until as many bytes as were sent have come back, in however many pieces; it stops
    // early if the peer closes or reads fail. The echoed content is discarded.
    void RoundTrip(const std::string& bytes)
    {
        (void)!write(m_client, bytes.data(), bytes.size());
        std::size_t got = 0;
        char buffer[65536];
        while (got < bytes.size()) {
            const ssize_t n = read(m_client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }

private:
    int m_listen = -1;
    int m_client = -1;
    std::thread m_thread;
};

// The name, creator and programme never change, so every save after the first replaces the same
// row.
Variant Scheme()
{
    return Variant::ArrayOf({"方案", "DS", "20261212", "INSP12", "sp01.Value;edPrintDate.Text", "A01\r\nA99", true});
}

void BM_SaveScheme_ReportServer(benchmark::State& state)
{
    Listener l;
    const qv::DispatchPtr server = l.connection.AppServer();
    const Variant scheme = Scheme();
    for (auto _ : state)
        benchmark::DoNotOptimize(server->Call("InsertConTable", {scheme}));
}

void BM_SaveScheme_BareLibpqxx(benchmark::State& state)
{
    Listener l; // the schema
    // A separate libpqxx connection to the same database the listener's store prepared.
    pqxx::connection db(Address());
    Echo echo;
    // Encoded once with the same call and arguments the server side sends, so the echo carries
    // bytes of the same size.
    const std::string frame = qv::EncodeFrame(qv::CallFrame{"InsertConTable", {Scheme()}});
    for (auto _ : state) {
        echo.RoundTrip(frame);
        pqxx::work t(db);
        // After the first iteration this always takes the DO UPDATE branch, matching the server
        // side's repeated saves; the scheme's elements are passed in the table's column order.
        t.exec_params("INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, create_date) "
                      "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (creator, programme, ncondition) DO UPDATE "
                      "SET scondition = excluded.scondition, vcondition = excluded.vcondition, "
                      "create_date = excluded.create_date",
                      "方案", "DS", "INSP12", "sp01.Value;edPrintDate.Text", "A01\r\nA99", "20261212");
        // Commit each iteration; a pqxx::work left uncommitted is rolled back when it goes out of
        // scope.
        t.commit();
    }
}

void BM_SubmitJob_ReportServer(benchmark::State& state)
{
    Listener l;
    const qv::DispatchPtr server = l.connection.AppServer();
    const Variant request = servertest::SampleRequest();
    for (auto _ : state)
        benchmark::DoNotOptimize(server->Call("Request", {request}));
}

void BM_SubmitJob_BareLibpqxx(benchmark::State& state)
{
    Listener l;
    pqxx::connection db(Address());
    Echo echo;
    const Variant request = servertest::SampleRequest();
    const std::string frame = qv::EncodeFrame(qv::CallFrame{"Request", {request}});
    // Checked once outside the loop, so the bare side times only the statements and the round
    // trip.
    const halvex::server::JobRecord job = halvex::server::CheckJobRequest(request);
    for (auto _ : state) {
        echo.RoundTrip(frame);
        pqxx::work t(db);
        // The per-day counter starts at 1 on the first insert and then grows by one per job;
        // RETURNING gives the new value inside the same transaction.
        const long long seq =
            t.exec_params("INSERT INTO job_days (day, last_seq) VALUES ($1, 1) ON CONFLICT (day) DO UPDATE SET "
                          "last_seq = job_days.last_seq + 1 RETURNING last_seq",
                          std::string("29991231"))[0][0]
                .as<long long>();
        char id[32];
        // The job id is the day followed by the sequence padded to six digits, for example seq 42
        // gives 29991231000042.
        std::snprintf(id, sizeof id, "29991231%06lld", seq);
        // The 24 parameters follow the column list; the fields not taken from the checked request
        // are fixed: not a direct run, created_at 0, state due, priority 1, and next_run_at equal
        // to the start time.
        t.exec_params(
            "INSERT INTO jobs (job_id, program_code, company_code, user_code, company_db, built_at, server_progid, "
            "program_kind, generation_mode, start_at, receivers, output_types, periodic, daily_time, cycle_json, "
            "range_json, dynamic_json, request_json, direct_run, computer, created_at, state, priority, "
            "next_run_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, "
            "$19, $20, $21, $22, $23, $24)",
            std::string(id), job.ProgramCode, job.CompanyCode, job.UserCode, job.CompanyDb, job.BuiltAt,
            job.ServerProgId, job.ProgramKind, job.GenerationMode, job.StartAt, job.Receivers, job.OutputTypes,
            job.Periodic, job.DailyTime, job.CycleJson, job.RangeJson, job.DynamicJson, job.RequestJson, false,
            job.Computer, 0.0, std::string("due"), 1, job.StartAt);
        t.commit();
    }
}

BENCHMARK(BM_SaveScheme_ReportServer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveScheme_BareLibpqxx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitJob_ReportServer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitJob_BareLibpqxx)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the private PostgreSQL server only after every benchmark has finished with it.
    servertest::PostgresTestServer::Instance().Stop();
    return 0;
}
