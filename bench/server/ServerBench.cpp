// The report server's costs side by side with what they are built on:
//   - a small call's round trip on loopback against a raw TCP echo of the same bytes;
//   - saving a scheme against a bare SQLite upsert in its own transaction with
//     the same settings (in process, and over the socket);
//   - a request of 100k leaves encoded and decoded against msgpack on an
//     equivalent tree.
// Round trips report p50 and p99 in microseconds as counters.
#include "server/ReportCounterFactory.h"
#include "server/SqliteReportStore.h"
#include "server/WireServer.h"

#include "platform/core/SocketConnection.h"
#include "platform/core/WireFrames.h"

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using qv::Variant;

namespace {

// Where the databases live: the temporary folder (TMPDIR), which should be on
// the disk the server would use, so that the commits pay what they pay there.
std::string BenchFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "halvex-bench-server";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

void ReportPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

template <typename Fn>
void TimedLoop(benchmark::State& state, Fn fn)
{
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ReportPercentiles(state, micros);
}

// The daemon's listener in this process, serving the real server object.
struct Listener
{
    halvex::server::ServerSettings Settings;
    std::unique_ptr<halvex::server::WireServer> Server;
    explicit Listener(const std::string& db)
    {
        Settings.Database.Path = db;
        halvex::server::WireServerOptions options;
        options.Port = 0;
        options.Threads = 2;
        options.Log = [](const std::string&) {};
        options.CreateObject = [s = Settings](const std::string&) { return halvex::server::CreateReportCounter(s); };
        Server = std::make_unique<halvex::server::WireServer>(options);
        Server->Start();
    }
    void Connect(qv::TSocketConnection& c) const
    {
        c.Address = "127.0.0.1";
        c.Port = Server->Port();
        c.ServerName = "ReportCounterS.dmReportCounter";
        c.Open();
    }
};

// A TCP echo server on 127.0.0.1: blocking sockets, one thread.
class EchoServer
{
public:
    EchoServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[65536];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                ::send(fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    ~EchoServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    int m_listen;
    int m_port;
    std::thread m_thread;
};

void BM_CallRoundTrip(benchmark::State& state)
{
    Listener listener(BenchFolder() + "/roundtrip.db");
    qv::TSocketConnection c;
    listener.Connect(c);
    const qv::DispatchPtr server = c.AppServer();
    TimedLoop(state, [&] { benchmark::DoNotOptimize(server->Call("SQLType")); });
}
BENCHMARK(BM_CallRoundTrip);

void BM_RawEchoRoundTrip(benchmark::State& state)
{
    EchoServer echo;
    // The same bytes as the call and its answer.
    const std::string request = qv::EncodeFrame(qv::CallFrame{"SQLType", {}});
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(echo.Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::string back(request.size(), '\0');
    TimedLoop(state, [&] {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got < back.size()) {
            const ssize_t n = ::recv(fd, back.data() + got, back.size() - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    });
    ::close(fd);
}
BENCHMARK(BM_RawEchoRoundTrip);

// Schemes rotate over a set of names, so that most saves replace one.
Variant SchemeArgs(long i)
{
    return Variant::ArrayOf({"方案" + std::to_string(i % 256), "DS", "20261212", "INSP12",
                             "sp01.Value;sp02.Value;edPrintDate.Text", "sp_Range\x03" "A01\x03" "A99\r\n20261212",
                             true});
}

void BM_SchemeSaveInProcess(benchmark::State& state)
{
    halvex::server::ServerSettings settings;
    settings.Database.Path = BenchFolder() + "/save-local.db";
    const qv::DispatchPtr server = halvex::server::CreateReportCounter(settings);
    long i = 0;
    TimedLoop(state, [&] { benchmark::DoNotOptimize(server->Call("InsertConTable", {SchemeArgs(i++)})); });
}
BENCHMARK(BM_SchemeSaveInProcess);

void BM_SchemeSaveOverSocket(benchmark::State& state)
{
    Listener listener(BenchFolder() + "/save-remote.db");
    qv::TSocketConnection c;
    listener.Connect(c);
    const qv::DispatchPtr server = c.AppServer();
    long i = 0;
    TimedLoop(state, [&] { benchmark::DoNotOptimize(server->Call("InsertConTable", {SchemeArgs(i++)})); });
}
BENCHMARK(BM_SchemeSaveOverSocket);

// The floor: one prepared upsert in its own BEGIN IMMEDIATE transaction, with
// the store's settings (WAL, synchronous FULL, busy time-out).
void BM_SqliteDirectUpsert(benchmark::State& state)
{
    // The store creates the same table and sets the same journal mode.
    const std::string path = BenchFolder() + "/direct.db";
    halvex::server::SqliteReportStore({path});
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 10'000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO schemes (ncondition, creator, programme, scondition, vcondition, create_date) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (creator, programme, ncondition) DO UPDATE SET "
                       "scondition = excluded.scondition, vcondition = excluded.vcondition, "
                       "create_date = excluded.create_date",
                       -1, &upsert, nullptr);
    long i = 0;
    TimedLoop(state, [&] {
        const std::string name = "方案" + std::to_string(i++ % 256);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(upsert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, "DS", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 3, "INSP12", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 4, "sp01.Value;sp02.Value;edPrintDate.Text", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 5, "sp_Range\x03" "A01\x03" "A99\r\n20261212", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 6, "20261212", -1, SQLITE_STATIC);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_finalize(upsert);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteDirectUpsert);

// A job request whose list-mode condition holds 10,000 rows of 10 leaves
// (texts and numbers), beside the usual settings: about 100k leaves.
Variant LargeRequest()
{
    Variant rows = Variant::Array(0, 10'000);
    rows[0] = "\x05";
    for (int r = 1; r <= 10'000; ++r) {
        Variant row = Variant::Array(0, 9);
        for (int c = 0; c < 10; ++c)
            row[c] = c % 3 == 0 ? Variant(r * 10 + c) : Variant("QC-" + std::to_string(r) + "-检验" + std::to_string(c));
        rows[r] = std::move(row);
    }
    Variant env = Variant::Array(1, 14);
    for (int i = 1; i <= 14; ++i)
        env[i] = i % 2 ? Variant("INSP12") : Variant(i);
    return Variant::ArrayOf({env, Variant::ArrayOf({Variant::ArrayOf({"品号", "sp01"})}), Variant::ArrayOf({rows})});
}

// The same tree for msgpack: arrays as arrays, texts as str, integers as int.
void PackTree(msgpack::packer<msgpack::sbuffer>& pk, const Variant& v)
{
    if (v.IsArray()) {
        pk.pack_array(static_cast<std::uint32_t>(v.ElementCount()));
        for (const Variant& e : v.Elements())
            PackTree(pk, e);
    } else if (v.Type() == qv::VarType::Integer) {
        pk.pack(v.ToInt64());
    } else {
        const std::string& s = v.WideText();
        pk.pack_str(static_cast<std::uint32_t>(s.size()));
        pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
    }
}

void BM_WireEncode100k(benchmark::State& state)
{
    const Variant tree = LargeRequest();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::EncodeFrame(qv::CallFrame{"Request", {tree}}));
}
BENCHMARK(BM_WireEncode100k)->Unit(benchmark::kMillisecond);

void BM_WireDecode100k(benchmark::State& state)
{
    const std::string bytes = qv::EncodeFrame(qv::CallFrame{"Request", {LargeRequest()}});
    const std::string_view payload = std::string_view(bytes).substr(qv::kFrameHeaderBytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::DecodeFramePayload(payload, {}));
}
BENCHMARK(BM_WireDecode100k)->Unit(benchmark::kMillisecond);

void BM_WireRoundTrip100k(benchmark::State& state)
{
    const Variant tree = LargeRequest();
    for (auto _ : state) {
        const std::string bytes = qv::EncodeFrame(qv::CallFrame{"Request", {tree}});
        benchmark::DoNotOptimize(qv::DecodeFramePayload(std::string_view(bytes).substr(qv::kFrameHeaderBytes), {}));
    }
}
BENCHMARK(BM_WireRoundTrip100k)->Unit(benchmark::kMillisecond);

void BM_MsgpackEncode100k(benchmark::State& state)
{
    const Variant tree = LargeRequest();
    for (auto _ : state) {
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> pk(buffer);
        PackTree(pk, tree);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MsgpackEncode100k)->Unit(benchmark::kMillisecond);

void BM_MsgpackDecode100k(benchmark::State& state)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    PackTree(pk, LargeRequest());
    state.counters["bytes"] = static_cast<double>(buffer.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(msgpack::unpack(buffer.data(), buffer.size()));
}
BENCHMARK(BM_MsgpackDecode100k)->Unit(benchmark::kMillisecond);

void BM_MsgpackRoundTrip100k(benchmark::State& state)
{
    const Variant tree = LargeRequest();
    for (auto _ : state) {
        msgpack::sbuffer buffer;
        msgpack::packer<msgpack::sbuffer> pk(buffer);
        PackTree(pk, tree);
        benchmark::DoNotOptimize(msgpack::unpack(buffer.data(), buffer.size()));
    }
}
BENCHMARK(BM_MsgpackRoundTrip100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // glibc returns freed memory to the system and takes it back page by page
    // depending on what ran before, which swings the 100k-leaf figures of
    // both codecs several-fold between runs; with trimming and mmap off they
    // measure the codecs, not the heap's history.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
