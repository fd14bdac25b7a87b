// A client with a list of report servers, against real daemons: servers that
// cannot be reached are passed over, a call whose server has gone between
// calls is made on the next one, and a call that reached a server is never
// sent again elsewhere.
#include "server/SqliteReportStore.h"

#include "platform/core/DateTime.h"
#include "platform/core/SocketConnection.h"

#include "tests/server/ChildProcess.h"
#include "tests/server/ServerTestSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using qv::Variant;
using servertest::ChildProcess;

namespace {

// A daemon on a store of its own, so that a test sees which one a job reached.
struct Daemon
{
    explicit Daemon(const servertest::TempDir& dir, const std::string& name)
        : Db(dir.File(name + ".db")), Process({REPORTCOUNTERD_PATH, "--port", "0", "--db", Db}),
          Port(Process.ListeningPort())
    {
    }
    // Stops the daemon and waits until every thread of it has stopped.
    void Stop()
    {
        Process.Signal(SIGSTOP);
        const std::string tasks = "/proc/" + std::to_string(Process.Pid()) + "/task";
        ASSERT_TRUE(servertest::WaitFor([&] {
            for (const auto& task : std::filesystem::directory_iterator(tasks)) {
                std::ifstream stat(task.path() / "stat");
                std::string text((std::istreambuf_iterator<char>(stat)), {});
                const auto end = text.rfind(')'); // the name may hold spaces
                if (end == std::string::npos || end + 2 >= text.size() || text[end + 2] != 'T')
                    return false;
            }
            return true;
        }));
    }
    std::size_t Jobs() const { return halvex::server::SqliteReportStore({Db}).ListJobs().size(); }
    // Whether bytes sent to the daemon wait unread in its end of a connection.
    bool HasUnreadBytes() const
    {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            const int localPort = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
            const long unread = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
            if (localPort == Port && state == "01" && unread > 0)
                return true;
        }
        return false;
    }
    std::string Db;
    ChildProcess Process;
    int Port;
};

// A port nobody listens on.
int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

void Configure(qv::TSocketConnection& c, const std::vector<int>& ports)
{
    c.Address = "127.0.0.1";
    c.Port = ports.front();
    for (const int port : ports)
        c.Servers.push_back({"127.0.0.1", port});
    c.ServerName = "ReportCounterS.dmReportCounter";
}

// A job due in ten years, so that no runner takes it during the test.
Variant Job()
{
    Variant request = servertest::SampleRequest();
    request[0][11] = Variant::FromDate(qv::Now() + 3650);
    return request;
}

std::string Submit(qv::TSocketConnection& c)
{
    return c.AppServer()->Call("Request", {Job()}).ToString();
}

} // namespace

TEST(Failover, OpeningPassesOverServersThatCannotBeReached)
{
    servertest::TempDir dir;
    Daemon second(dir, "second");
    ASSERT_GT(second.Port, 0) << second.Process.Output();
    const int closed = ClosedPort();

    qv::TSocketConnection c;
    Configure(c, {closed, second.Port});
    c.Servers.insert(c.Servers.begin() + 1, {"", closed}); // "srv1;;srv2": an empty host
    c.Open();
    EXPECT_EQ(c.Port, second.Port) << "the server that answered is the one in use";
    EXPECT_EQ(Submit(c).size(), 14u);
    EXPECT_EQ(second.Jobs(), 1u);

    // None answers: the error names every server tried and why.
    qv::TSocketConnection none;
    const int otherClosed = ClosedPort();
    Configure(none, {closed, otherClosed});
    try {
        none.Open();
        ADD_FAILURE() << "opened";
    } catch (const qv::ESocketError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("127.0.0.1:" + std::to_string(closed) + ": connecting failed"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("127.0.0.1:" + std::to_string(otherClosed) + ": connecting failed"),
                  std::string::npos)
            << text;
    }
    EXPECT_FALSE(none.Connected());
    EXPECT_FALSE(none.AppServer());
}

TEST(Failover, ACallWhoseServerHasGoneIsMadeOnTheNextButASentCallIsNeverResent)
{
    servertest::TempDir dir;
    Daemon first(dir, "first");
    Daemon second(dir, "second");
    ASSERT_GT(first.Port, 0) << first.Process.Output();
    ASSERT_GT(second.Port, 0) << second.Process.Output();

    qv::TSocketConnection c;
    Configure(c, {first.Port, second.Port});
    c.Open();
    const qv::DispatchPtr server = c.AppServer(); // kept, as the condition form keeps it
    EXPECT_EQ(server->Call("Request", {Job()}).ToString().size(), 14u);
    EXPECT_EQ(first.Jobs(), 1u);

    // The first server dies between two calls: the next call goes to the second.
    first.Process.Signal(SIGKILL);
    first.Process.Wait();
    EXPECT_EQ(server->Call("Request", {Job()}).ToString().size(), 14u);
    EXPECT_EQ(second.Jobs(), 1u);
    EXPECT_NE(server->ClassName().find(std::to_string(second.Port)), std::string::npos)
        << server->ClassName();

    // The second server takes a submission and dies before answering: the
    // client cannot know whether the job was stored, so the submission is
    // answered with an error and not sent to another server.
    Daemon third(dir, "third");
    ASSERT_GT(third.Port, 0) << third.Process.Output();
    qv::TSocketConnection d;
    Configure(d, {second.Port, third.Port});
    d.Open();
    second.Stop();
    std::string error;
    std::thread submit([&] {
        try {
            Submit(d);
        } catch (const qv::ESocketError& e) {
            error = e.what();
        }
    });
    EXPECT_TRUE(servertest::WaitFor([&] { return second.HasUnreadBytes(); }));
    second.Process.Signal(SIGKILL);
    second.Process.Wait();
    submit.join();
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(second.Port)), std::string::npos) << error;
    EXPECT_EQ(third.Jobs(), 0u) << "the lost submission was sent again";

    // The call after that one connects anew, to the server that answers.
    EXPECT_EQ(Submit(d).size(), 14u);
    EXPECT_EQ(third.Jobs(), 1u);
    EXPECT_TRUE(d.Connected());
}

TEST(Failover, ClosedByTheClientStaysClosed)
{
    servertest::TempDir dir;
    Daemon first(dir, "first");
    Daemon second(dir, "second");
    qv::TSocketConnection c;
    Configure(c, {first.Port, second.Port});
    c.Open();
    const qv::DispatchPtr server = c.AppServer();
    c.Close();
    EXPECT_THROW(server->Call("Request", {Job()}), qv::ESocketError);
    EXPECT_FALSE(c.AppServer());
    EXPECT_EQ(first.Jobs() + second.Jobs(), 0u);
}
