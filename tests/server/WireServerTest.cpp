// The listener as trusted servers are tested: hostile bytes on one connection
// never disturb another, time-outs and refusals say where and why, a stop lets
// the call in progress finish, and clients saving at once lose nothing.
#include "server/ReportCounterFactory.h"
#include "server/SqliteReportStore.h"
#include "server/WireServer.h"

#include "platform/core/SocketConnection.h"
#include "platform/core/WireFrames.h"

#include "tests/server/ServerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

using qv::Variant;

namespace {

// Blocks in "Block" until released, so that a call can be held in progress.
struct Gate
{
    // Lock guards both flags, and Changed is signalled whenever either one changes, so waiters on
    // each side wake up.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Entered = false;
    bool Released = false;
    // Sets Entered and notifies before it starts waiting, so a test polling HasEntered learns that
    // the call has arrived. The predicate wait returns at once if Release already ran, and it
    // survives spurious wake-ups.
    void Enter()
    {
        std::unique_lock lock(Lock);
        Entered = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Released; });
    }
    // Released never goes back to false, so once this runs, every later Enter passes straight
    // through without blocking.
    void Release()
    {
        std::lock_guard lock(Lock);
        Released = true;
        Changed.notify_all();
    }
    bool HasEntered()
    {
        std::lock_guard lock(Lock);
        return Entered;
    }
};

// Holds the gate by reference, so the gate must outlive every object the server creates; each test
// keeps it beside or before the server.
class TestObject final : public qv::DispatchObject
{
public:
    explicit TestObject(Gate& gate)
    {
        // Returns the first argument unchanged; at(0) throws std::out_of_range when a call carries
        // no arguments.
        AddMethod("Echo", [](std::vector<Variant>& args) { return args.at(0); });
        // Changes its arguments in place, so the client's vector can be checked after the answer:
        // {"in", 41} comes back as {"written", 42}.
        AddMethod("WriteBack", [](std::vector<Variant>& args) {
            args.at(0) = "written";
            args.at(1) = args.at(1).ToInt() + 1;
            return Variant(true);
        });
        // The thrown text, non-ASCII included, is what the client must receive unchanged as an
        // EOleError message.
        AddMethod("Raise", [](std::vector<Variant>&) -> Variant { throw std::runtime_error("方案不存在"); });
        // Parks the serving thread inside gate.Enter until Release, which holds a call in progress
        // for as long as a test needs.
        AddMethod("Block", [&gate](std::vector<Variant>&) {
            gate.Enter();
            return Variant("done");
        });
    }
};

// A bare TCP client on 127.0.0.1 that sends whatever bytes it is given.
class RawClient
{
public:
    // From a source address of this machine's loopback net, 127.0.0.1 unless given.
    explicit RawClient(int port, const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // With a 10 s receive time-out, recv fails instead of blocking for ever; ReadUntilClosed
        // turns that failure into nullopt.
        timeval timeout{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                throw std::runtime_error("bind failed");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~RawClient() { ::close(m_fd); }
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
    // would end the test process. A short or failed send fails the test.
    void Send(const std::string& bytes) { ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Half-closes the socket, so the server reads end-of-stream while answers can still be read
    // here. This is how the server sees a connection end in the middle of a frame.
    void EndSending() { ::shutdown(m_fd, SHUT_WR); }
    // Everything the server sends until it closes; nullopt when it keeps the
    // connection open past the time-out.
    std::optional<std::string> ReadUntilClosed()
    {
        std::string all;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // An orderly close (0) and a reset both count as closed. The kernel can send a reset
            // when the server closes with bytes still unread.
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return all;
            // Any other failure, the receive time-out included, means the server kept the
            // connection open.
            if (n < 0)
                return std::nullopt;
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd;
};

// The default name is the only one the fixture's CreateObject accepts.
std::string Hello(const std::string& name = "Test.Object")
{
    return qv::EncodeFrame(qv::HelloFrame{qv::kWireVersion, name});
}

// Puts a 4-byte length before the payload, copied from a uint32 in native byte order, as LastFault
// and the burst test read it back. This lets a test send payloads the encoder would never build; a
// 7-byte payload becomes 11 bytes.
std::string Framed(const std::string& payload)
{
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string out(4, '\0');
    std::memcpy(out.data(), &length, 4);
    return out + payload;
}

// The text of the last Fault frame among the bytes, or "" when there is none.
std::string LastFault(const std::string& bytes)
{
    // Walks whole frames (a 4-byte length, then that many bytes) and overwrites fault at each
    // Fault, so the last one wins. For Welcome followed by Fault, the result is the Fault's text.
    std::string fault;
    std::size_t at = 0;
    // at only ever moves past complete frames, so it never exceeds bytes.size() and the
    // subtraction cannot wrap.
    while (bytes.size() - at >= 4) {
        std::uint32_t length;
        std::memcpy(&length, bytes.data() + at, 4);
        // Written as a subtraction so that a huge length cannot overflow at + 4 + length. A
        // payload that is cut off ends the walk, so a partial trailing frame is ignored.
        if (bytes.size() - at - 4 < length)
            break;
        const qv::Frame frame = qv::DecodeFramePayload(bytes.substr(at + 4, length), {});
        if (const auto* f = std::get_if<qv::FaultFrame>(&frame))
            fault = f->Text;
        at += 4 + length;
    }
    return fault;
}

class WireServerTest : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which tests read back through server->Port().
    void SetUp() override
    {
        halvex::server::WireServerOptions options;
        options.Port = 0;
        options.Threads = 2;
        // Server threads call Log while the test reads it through Log(), so both sides take
        // logLock.
        options.Log = [this](const std::string& line) {
            std::lock_guard lock(logLock);
            log += line + "\n";
        };
        // Any name but Test.Object is refused with an EOleError whose text the refusal test
        // expects word for word at the client.
        options.CreateObject = [this](const std::string& name) -> qv::DispatchPtr {
            if (name != "Test.Object")
                throw qv::EOleError("This server does not serve '" + name + "'");
            return std::make_shared<TestObject>(gate);
        };
        // The server is built only here, once its options are complete, which is why it is held in
        // an optional.
        server.emplace(options);
        server->Start();
    }
    // Lets any call still parked in Block return, so no server thread stays blocked after a test
    // that failed before releasing the gate.
    void TearDown() override { gate.Release(); }

    // Open performs the whole Hello exchange, so a refused or unreachable server makes this throw.
    std::unique_ptr<qv::TSocketConnection> Client()
    {
        auto c = std::make_unique<qv::TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = server->Port();
        c->ServerName = "Test.Object";
        c->Open();
        return c;
    }
    std::string Log()
    {
        std::lock_guard lock(logLock);
        return log;
    }

    // Members are destroyed in reverse order, so the server goes before the gate and the log its
    // callbacks use.
    Gate gate;
    std::mutex logLock;
    std::string log;
    std::optional<halvex::server::WireServer> server;
};

} // namespace

TEST_F(WireServerTest, BadFramesCloseOnlyTheirOwnConnection)
{
    // The good connection is opened first and called after each bad one, to show that it survives
    // them.
    const auto good = Client();
    Variant deep = "leaf";
    // Wraps "leaf" in 70 nested arrays, deeper than the limit of 64 named in the "too deep" entry.
    for (int i = 0; i < 70; ++i)
        deep = Variant::ArrayOf({deep});
    struct Attack
    {
        const char* name;
        std::string bytes;
        bool endSending;
        const char* reason; // in the Fault and the log; "" when the server just hangs up
    };
    const Attack attacks[] = {
        {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, "exceeds the limit"},
        {"oversized", Hello() + std::string("\xff\xff\xff\xff", 4) + "x", false,
         "exceeds the limit of 16777216"},
        {"large before hello", std::string("\x01\x00\x01\x00", 4) + "x", false,
         "frame of 65537 bytes exceeds the limit of 65536"},
        {"empty frame", std::string(4, '\0'), false, "empty frame"},
        {"bad signature", Framed(std::string("\x01XXXX\x01\x00", 7)), false, "signature"},
        {"call before hello", qv::EncodeFrame(qv::CallFrame{"Echo", {Variant(1)}}), false,
         "expected Hello, received Call"},
        {"malformed call",
         Hello() + Framed(std::string(
                       "\x03\x01\x00\x00\x00M\x01\x00\x00\x00\x07\x02\x00\x00\x00\xC0\xAF", 17)),
         false, "UTF-8"},
        {"too deep", Hello() + qv::EncodeFrame(qv::CallFrame{"Echo", {deep}}), false,
         "nested deeper than 64"},
        {"wrong frame after hello", Hello() + qv::EncodeFrame(qv::WelcomeFrame{}), false,
         "expected Call, received Welcome"},
        {"truncated", std::string("\x64\x00\x00\x00", 4) + "only ten b", true, ""},
    };
    // Each entry gets a fresh connection of its own.
    for (const Attack& a : attacks) {
        RawClient raw(server->Port());
        raw.Send(a.bytes);
        if (a.endSending)
            raw.EndSending();
        const auto answer = raw.ReadUntilClosed();
        // nullopt would mean the 10 s receive time-out ran out with the connection still open.
        ASSERT_TRUE(answer) << a.name << ": the server kept the connection open";
        // An empty reason marks the truncated entry, which is only expected to be hung up on.
        if (*a.reason) {
            EXPECT_NE(LastFault(*answer).find(a.reason), std::string::npos) << a.name << ": " << LastFault(*answer);
            // The log is written on a server thread, possibly after the close, so it is polled
            // rather than read once.
            EXPECT_TRUE(servertest::WaitFor([&] { return Log().find(a.reason) != std::string::npos; })) << a.name;
        }
        EXPECT_EQ(good->AppServer()->Call("Echo", {a.name}).ToString(), a.name) << "after " << a.name;
    }
    // The truncated entry leaves no Fault, only this log line, so it is checked after the loop.
    EXPECT_TRUE(servertest::WaitFor([&] { return Log().find("lost in the middle of a frame") != std::string::npos; }))
        << Log();
    // The count falls as the server notices each close, so it is polled until only the good
    // connection remains.
    EXPECT_TRUE(servertest::WaitFor([&] { return server->ConnectionCount() == 1; }));
}

TEST_F(WireServerTest, FramesSentTogetherAreAnsweredInOrder)
{
    // Many calls in one burst: each is answered, in order, and the server's
    // loop over buffered frames does not grow its stack with their number.
    constexpr int kCalls = 3000;
    std::string burst = Hello();
    for (int i = 0; i < kCalls; ++i)
        burst += qv::EncodeFrame(qv::CallFrame{"Echo", {Variant(i)}});
    RawClient raw(server->Port());
    // Sending on a second thread while this one reads keeps both sides from blocking on full
    // socket buffers as answers pile up unread. The half-close lets the server finish and close,
    // which ends ReadUntilClosed.
    std::thread sender([&] { raw.Send(burst); raw.EndSending(); });
    const auto answers = raw.ReadUntilClosed();
    sender.join();
    ASSERT_TRUE(answers);
    std::size_t at = 0;
    // next runs from -1 for the Welcome through 0 to kCalls - 1 for the answers.
    int next = -1; // the Welcome first
    while (answers->size() - at >= 4) {
        std::uint32_t length;
        std::memcpy(&length, answers->data() + at, 4);
        const qv::Frame frame = qv::DecodeFramePayload(answers->substr(at + 4, length), {});
        if (next < 0)
            EXPECT_TRUE(std::holds_alternative<qv::WelcomeFrame>(frame));
        else
            EXPECT_EQ(std::get<qv::AnswerFrame>(frame).Result.ToInt(), next);
        ++next;
        at += 4 + length;
    }
    // Reaches kCalls only if exactly kCalls answers followed the Welcome.
    EXPECT_EQ(next, kCalls);
}

TEST_F(WireServerTest, CallsWriteBackArgumentsAndAnErrorKeepsTheConnection)
{
    const auto client = Client();
    const qv::DispatchPtr object = client->AppServer();
    std::vector<Variant> args{"in", 41};
    // The name differs in case from the registered WriteBack, so this also expects the lookup to
    // ignore case.
    EXPECT_TRUE(object->Invoke("writeback", args).ToBool());
    EXPECT_EQ(args[0].ToString(), "written");
    EXPECT_EQ(args[1].ToInt(), 42);

    // Checks that the object's exception reaches the client as an EOleError with its text intact,
    // and not as a transport failure.
    try {
        object->Call("Raise");
        ADD_FAILURE() << "no exception";
    } catch (const qv::ESocketError&) {
        ADD_FAILURE() << "an error of the object is not a socket error";
    } catch (const qv::EOleError& e) {
        EXPECT_STREQ(e.what(), "方案不存在");
    }
    EXPECT_THROW(object->Call("Missing"), qv::EOleError);
    const Variant request = servertest::SampleRequest(true);
    EXPECT_EQ(object->Call("Echo", {request}).ToJson(), request.ToJson());
    // Neither the thrown error nor the unknown method closed the connection.
    EXPECT_TRUE(client->Connected());
}

TEST_F(WireServerTest, HelloForAnotherObjectOrVersionIsRefused)
{
    qv::TSocketConnection c;
    c.Address = "127.0.0.1";
    c.Port = server->Port();
    c.ServerName = "Other.Object";
    try {
        c.Open();
        ADD_FAILURE() << "opened";
    } catch (const qv::EOleError& e) {
        EXPECT_STREQ(e.what(), "This server does not serve 'Other.Object'");
    }
    // A refused Open leaves neither a connection nor a dispatch object behind.
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.AppServer());

    // The raw client lets the Hello carry a version other than kWireVersion.
    RawClient raw(server->Port());
    raw.Send(qv::EncodeFrame(qv::HelloFrame{99, "Test.Object"}));
    const auto answer = raw.ReadUntilClosed();
    ASSERT_TRUE(answer);
    EXPECT_EQ(LastFault(*answer), "client speaks protocol version 99, this server 1");
}

TEST_F(WireServerTest, StopLetsTheCallInProgressFinish)
{
    const auto client = Client();
    const auto idle = Client();
    Variant answer;
    std::thread caller([&] { answer = client->AppServer()->Call("Block"); });
    // Stop is called only once the Block call is known to be in progress inside the server.
    ASSERT_TRUE(servertest::WaitFor([&] { return gate.HasEntered(); }));
    server->Stop();
    // The idle connection goes at once; the busy one waits for its answer.
    EXPECT_TRUE(servertest::WaitFor([&] { return server->ConnectionCount() == 1; }));
    // Releasing the gate lets the held call produce its answer, after which the busy connection
    // can close too.
    gate.Release();
    caller.join();
    EXPECT_EQ(answer.ToString(), "done");
    // After Stop, the existing connection is gone and no new one can be opened; both fail as
    // socket errors.
    server->Wait();
    EXPECT_THROW(client->AppServer()->Call("Echo", {1}), qv::ESocketError);
    EXPECT_THROW(Client(), qv::ESocketError) << "no new connections";
}

// Each connection is served by one of the server's threads. A call in
// progress must not keep a client that connects meanwhile from its greeting
// and its calls, even when the busy thread has the fewest connections.
TEST_F(WireServerTest, ACallInProgressHoldsUpNoNewClient)
{
    const auto first = Client();
    const auto second = Client();
    const auto third = Client(); // the two threads now serve first and third, and second
    Variant answer;
    // The second client's call parks one of the two threads in Block.
    std::thread caller([&] { answer = second->AppServer()->Call("Block"); });
    ASSERT_TRUE(servertest::WaitFor([&] { return gate.HasEntered(); }));
    // Each late client must get its Welcome and an Echo answer while the Block call is still held.
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW({
            const auto late = Client();
            EXPECT_EQ(late->AppServer()->Call("Echo", {i}).ToString(), std::to_string(i));
        });
    gate.Release();
    caller.join();
    EXPECT_EQ(answer.ToString(), "done");
}

TEST_F(WireServerTest, TimeOutsAndRefusalsNameHostPortAndReason)
{
    const auto client = Client();
    client->CallTimeoutMs = 100; // applies from the next Open
    // Close and Open again so that the 100 ms time-out takes effect.
    client->Close();
    client->Open();
    const std::string where = "127.0.0.1:" + std::to_string(server->Port());
    try {
        // Block cannot answer before the gate opens, so the 100 ms time-out always runs out first.
        client->AppServer()->Call("Block");
        ADD_FAILURE() << "no time-out";
    } catch (const qv::ESocketError& e) {
        EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("timed out after 100 ms"), std::string::npos) << e.what();
    }
    // A time-out drops the connection instead of leaving it waiting for a late answer.
    EXPECT_FALSE(client->Connected());

    // The port is kept before Stop so that the refused attempt targets the very port the server
    // listened on.
    const int port = server->Port();
    // The parked Block call must finish, or Stop would keep waiting for it and Wait would not
    // return.
    gate.Release();
    server->Stop();
    server->Wait();
    qv::TSocketConnection refused;
    refused.Address = "127.0.0.1";
    refused.Port = port;
    refused.ServerName = "Test.Object";
    try {
        refused.Open();
        ADD_FAILURE() << "connected to a stopped server";
    } catch (const qv::ESocketError& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
}

TEST(WireServerStore, EightClientsSavingAtOnceLoseNothing)
{
    servertest::TempDir dir;
    halvex::server::ServerSettings settings;
    settings.Database.Path = dir.File("reports.db");
    halvex::server::WireServerOptions options;
    options.Port = 0;
    options.Threads = 4;
    options.Log = [](const std::string&) {};
    // settings is captured by value, and every report counter created works against the same
    // database file.
    options.CreateObject = [settings](const std::string&) { return halvex::server::CreateReportCounter(settings); };
    halvex::server::WireServer server(options);
    server.Start();

    constexpr int kClients = 8;
    constexpr int kSchemes = 25;
    // Each thread writes only its own entry, and the entries are read after join, so no lock is
    // needed.
    std::vector<std::string> errors(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            try {
                qv::TSocketConnection connection;
                connection.Address = "127.0.0.1";
                connection.Port = server.Port();
                connection.ServerName = "ReportCounterS.dmReportCounter";
                connection.Open();
                for (int i = 0; i < kSchemes; ++i) {
                    // The user "U" plus c differs per client, so loading by user afterwards counts
                    // exactly that client's rows.
                    const Variant scheme = Variant::ArrayOf({"方案" + std::to_string(i), "U" + std::to_string(c),
                                                             "20261212", "INSP12", "p", "v", false});
                    // A non-empty answer is taken as an error message from the server.
                    const std::string answer = connection.AppServer()->Call("InsertConTable", {scheme}).ToString();
                    if (!answer.empty())
                        errors[c] += answer + "\n";
                }
            } catch (const std::exception& e) {
                errors[c] += e.what();
            }
        });
    for (auto& t : clients)
        t.join();
    // Opened after every client thread has joined, so it reads the final contents of the file.
    halvex::server::SqliteReportStore store(settings.Database);
    for (int c = 0; c < kClients; ++c) {
        EXPECT_EQ(errors[c], "") << "client " << c;
        EXPECT_EQ(store.LoadSchemes("U" + std::to_string(c), "INSP12").size(), std::size_t(kSchemes));
    }
}

TEST(WireServerDeadlines, SilentAndTricklingClientsAreClosedIdleOnesKept)
{
    std::mutex logLock;
    std::string log;
    Gate gate;
    halvex::server::WireServerOptions options;
    options.Port = 0;
    options.Threads = 1;
    // 200 ms allowed for Hello and for completing a frame once it has started.
    options.FrameTimeoutMs = 200;
    options.Log = [&](const std::string& line) {
        std::lock_guard lock(logLock);
        log += line + "\n";
    };
    options.CreateObject = [&gate](const std::string&) -> qv::DispatchPtr { return std::make_shared<TestObject>(gate); };
    halvex::server::WireServer server(options);
    server.Start();
    // Polls the log under its lock, because the server appends to it from its own thread.
    const auto logged = [&](const char* text) {
        return servertest::WaitFor([&] {
            std::lock_guard lock(logLock);
            return log.find(text) != std::string::npos;
        });
    };

    RawClient silent(server.Port());
    EXPECT_TRUE(silent.ReadUntilClosed()) << "a client that never says Hello is closed";
    EXPECT_TRUE(logged("no Hello within 200 ms"));

    RawClient trickling(server.Port());
    trickling.Send(Hello());
    // The first 6 bytes of a Call frame start the frame without finishing it.
    trickling.Send(qv::EncodeFrame(qv::CallFrame{"Echo", {Variant(1)}}).substr(0, 6));
    EXPECT_TRUE(trickling.ReadUntilClosed()) << "half a frame is not waited for for ever";
    EXPECT_TRUE(logged("frame not completed within 200 ms"));

    qv::TSocketConnection idle;
    idle.Address = "127.0.0.1";
    idle.Port = server.Port();
    idle.ServerName = "Test.Object";
    idle.Open();
    EXPECT_EQ(idle.AppServer()->Call("Echo", {"first"}).ToString(), "first");
    // Idling between calls for longer than the frame time-out keeps the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(idle.AppServer()->Call("Echo", {"later"}).ToString(), "later");
    gate.Release();
}

// Connections that have not said Hello make room for new ones, within a
// limit per client address; welcomed ones are never closed for a newcomer.
TEST(WireServerLimits, SilentClientsMakeRoomAndOneAddressCannotTakeEverything)
{
    Gate gate;
    std::mutex logLock;
    std::string log;
    halvex::server::WireServerOptions options;
    options.Port = 0;
    options.Threads = 1;
    // Four connections in all, three from any one address.
    options.MaxConnections = 4;
    options.MaxConnectionsPerAddress = 3;
    options.FrameTimeoutMs = 60'000; // the silent ones are not closed by their deadline here
    options.Log = [&](const std::string& line) {
        std::lock_guard lock(logLock);
        log += line + "\n";
    };
    options.CreateObject = [&gate](const std::string&) -> qv::DispatchPtr {
        return std::make_shared<TestObject>(gate);
    };
    halvex::server::WireServer server(options);
    server.Start();
    const auto welcomedClient = [&] {
        auto c = std::make_unique<qv::TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = server.Port();
        c->ServerName = "Test.Object";
        c->ConnectTimeoutMs = 5000;
        c->Open();
        return c;
    };

    // Four silent clients from 127.0.0.2: the fourth takes the first one's place.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(std::make_unique<RawClient>(server.Port(), "127.0.0.2"));
    // The silent deadline is 60 s, so a close within the 10 s receive time-out can only come from
    // making room.
    EXPECT_TRUE(silent[0]->ReadUntilClosed()) << "the oldest silent client made room";

    // Three welcomed clients from 127.0.0.1 push the silent ones out.
    std::vector<std::unique_ptr<qv::TSocketConnection>> welcomed;
    // Each answer proves the connection was welcomed; within the total of 4, these displace the
    // silent ones.
    for (int i = 0; i < 3; ++i) {
        welcomed.push_back(welcomedClient());
        EXPECT_EQ(welcomed.back()->AppServer()->Call("Echo", {i}).ToInt(), i);
    }
    // A fourth from the same address finds only welcomed connections there.
    EXPECT_THROW(welcomedClient(), qv::ESocketError);
    {
        std::lock_guard lock(logLock);
        EXPECT_NE(log.find("refused, 3 connections from 127.0.0.1 already open"), std::string::npos)
            << log;
    }
    for (const auto& c : welcomed)
        EXPECT_EQ(c->AppServer()->Call("Echo", {"kept"}).ToString(), "kept");
    // Dropping one welcomed client frees a place; once the server counts at most 3, a new client
    // is welcomed again.
    welcomed.pop_back();
    ASSERT_TRUE(servertest::WaitFor([&] { return server.ConnectionCount() <= 3; }));
    EXPECT_EQ(welcomedClient()->AppServer()->Call("Echo", {"again"}).ToString(), "again");
    gate.Release();
}

// A welcomed connection that stays idle past the idle time is closed; its
// client connects anew on the next call without noticing.
TEST(WireServerDeadlines, IdleConnectionsCloseAndTheClientConnectsAnew)
{
    Gate gate;
    std::mutex logLock;
    std::string log;
    halvex::server::WireServerOptions options;
    options.Port = 0;
    // 200 ms without a call closes a welcomed connection.
    options.IdleTimeoutMs = 200;
    options.Log = [&](const std::string& line) {
        std::lock_guard lock(logLock);
        log += line + "\n";
    };
    options.CreateObject = [&gate](const std::string&) -> qv::DispatchPtr {
        return std::make_shared<TestObject>(gate);
    };
    halvex::server::WireServer server(options);
    server.Start();
    qv::TSocketConnection idle;
    idle.Address = "127.0.0.1";
    idle.Port = server.Port();
    idle.ServerName = "Test.Object";
    idle.Open();
    EXPECT_EQ(idle.AppServer()->Call("Echo", {"first"}).ToString(), "first");
    EXPECT_TRUE(servertest::WaitFor([&] {
        std::lock_guard lock(logLock);
        return log.find("no call for 200 ms, closed as idle") != std::string::npos;
    })) << log;
    // The idle close is complete only when the server counts no connections.
    ASSERT_TRUE(servertest::WaitFor([&] { return server.ConnectionCount() == 0; }));
    // The call opens a new connection by itself, which the count of 1 below confirms.
    EXPECT_EQ(idle.AppServer()->Call("Echo", {"later"}).ToString(), "later");
    EXPECT_EQ(server.ConnectionCount(), 1);
    gate.Release();
}
