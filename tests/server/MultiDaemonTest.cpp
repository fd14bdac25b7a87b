// Four daemons on one PostgreSQL database, eight clients making mixed calls,
// and one daemon killed with SIGKILL every few seconds. The clients go over to
// the next server of their list when theirs is gone. A few hundred calls per
// client by default; scripts/multi-daemon.sh runs the full 10,000.
#include "server/PostgresReportStore.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/SocketConnection.h"

#include "tests/server/ChildProcess.h"
#include "tests/server/CompanyFixture.h"
#include "tests/server/PostgresTestServer.h"
#include "tests/server/ServerTestSupport.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>

using qv::Variant;
using servertest::ChildProcess;

namespace {

constexpr int kDaemons = 4;
constexpr int kClients = 8;

int CallsPerClient()
{
    const char* calls = std::getenv("HALVEX_MULTIDAEMON_CALLS");
    return calls && *calls ? std::atoi(calls) : 400;
}

// How long between two kills.
std::chrono::milliseconds KillEvery()
{
    const char* ms = std::getenv("HALVEX_MULTIDAEMON_KILL_MS");
    return std::chrono::milliseconds(ms && *ms ? std::atoi(ms) : 1000);
}

// The daemons, each kept on its own port across restarts.
class Daemons
{
public:
    explicit Daemons(std::vector<std::string> args) : m_args(std::move(args))
    {
        for (int i = 0; i < kDaemons; ++i) {
            m_daemons.push_back(std::make_unique<ChildProcess>(m_args));
            m_ports.push_back(m_daemons.back()->ListeningPort());
        }
    }
    const std::vector<int>& Ports() const { return m_ports; }

    // Kills one with SIGKILL and starts it again on its port.
    void KillAndRestart(int i)
    {
        m_daemons[i]->Signal(SIGKILL);
        m_daemons[i]->Wait();
        std::vector<std::string> args = m_args;
        args.insert(args.end(), {"--port", std::to_string(m_ports[i])});
        m_daemons[i] = std::make_unique<ChildProcess>(args);
        ++m_kills;
    }
    int Kills() const { return m_kills; }
    std::string Output(int i) { return m_daemons[i]->Output(); }

private:
    std::vector<std::string> m_args;
    std::vector<std::unique_ptr<ChildProcess>> m_daemons;
    std::vector<int> m_ports;
    int m_kills = 0;
};

// A client with the servers' list: a call whose server is gone is made again
// on the next one. `retried` tells the caller that an earlier attempt may
// have been carried out before its server went.
class FailoverClient
{
public:
    explicit FailoverClient(std::vector<int> ports, int first) : m_ports(std::move(ports)), m_index(first) {}

    template <typename Call>
    Variant Make(Call call, bool& retried)
    {
        retried = false;
        for (int attempt = 0;; ++attempt) {
            try {
                if (!m_connection.Connected()) {
                    m_connection.Address = "127.0.0.1";
                    m_connection.Port = m_ports[static_cast<std::size_t>(m_index)];
                    m_connection.ServerName = "ReportCounterS.dmReportCounter";
                    m_connection.Open();
                }
                return call(m_connection);
            } catch (const qv::ESocketError& e) {
                if (attempt > 500)
                    throw;
                retried = true;
                m_connection.Close();
                m_index = (m_index + 1) % static_cast<int>(m_ports.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

private:
    std::vector<int> m_ports;
    int m_index;
    qv::TSocketConnection m_connection;
};

Variant JobRequest(bool due)
{
    Variant r = servertest::SampleRequest();
    r[2][1] = Variant::ArrayOf({"\x04", "", ""});
    r[2][2] = Variant::ArrayOf({"\x04", "", ""});
    if (due) {
        r[0][10] = 0; // through the queue
        r[0][13] = 1;
    } else {
        r[0][11] = Variant::FromDate(qv::Now() + 3650); // due in ten years
    }
    return r;
}

struct ClientResult
{
    std::set<std::string> Schemes; // what the client knows it has
    std::vector<std::string> Jobs; // the identifications it was answered
    std::vector<std::string> Errors;
};

void RunClient(int client, const std::vector<int>& ports, int calls, ClientResult& result)
{
    FailoverClient server(ports, client % kDaemons);
    std::mt19937 random(static_cast<unsigned>(client));
    const std::string user = "U" + std::to_string(client);
    int named = 0;
    int submitted = 0;
    const auto fail = [&](const std::string& what) {
        if (result.Errors.size() < 20)
            result.Errors.push_back(user + ": " + what);
    };
    for (int i = 0; i < calls; ++i) {
        const int kind = static_cast<int>(random() % 20);
        bool retried = false;
        try {
            if (kind < 6 || result.Schemes.empty()) { // save
                const std::string name = user + "-" + std::to_string(++named);
                const Variant scheme =
                    Variant::ArrayOf({name, user, "20261212", "INSP12", "sp01.Value", "A" + std::to_string(i), false});
                const std::string answer =
                    server.Make([&](auto& c) { return c.AppServer()->Call("InsertConTable", {scheme}); }, retried)
                        .ToString();
                if (answer.empty() || (retried && answer.find("already exists") != std::string::npos))
                    result.Schemes.insert(name);
                else
                    fail("save " + name + ": " + answer);
            } else if (kind < 9) { // rename
                const std::string from = *result.Schemes.begin();
                const std::string to = user + "-" + std::to_string(++named);
                const std::string answer =
                    server
                        .Make([&](auto& c) {
                            return c.AppServer()->Call("ChangeConName", {Variant::ArrayOf({from, user, "INSP12"}),
                                                                         Variant::ArrayOf({to, user, "INSP12"})});
                        }, retried)
                        .ToString();
                if (answer.empty() || (retried && answer.find("There is no scheme") != std::string::npos)) {
                    result.Schemes.erase(from);
                    result.Schemes.insert(to);
                } else {
                    fail("rename " + from + ": " + answer);
                }
            } else if (kind < 12) { // delete
                const std::string name = *result.Schemes.rbegin();
                const std::string answer =
                    server
                        .Make([&](auto& c) {
                            return c.AppServer()->Call("DeleteConTable", {Variant::ArrayOf({name, user, "INSP12"})});
                        }, retried)
                        .ToString();
                if (answer.empty() || (retried && answer.find("There is no scheme") != std::string::npos))
                    result.Schemes.erase(name);
                else
                    fail("delete " + name + ": " + answer);
            } else if (kind < 16) { // submit; one in twenty is due at once
                const bool due = ++submitted % 20 == 0;
                const Variant request = JobRequest(due);
                const std::string answer =
                    server.Make([&](auto& c) { return c.AppServer()->Call("Request", {request}); }, retried)
                        .ToString();
                if (answer.size() == 14)
                    result.Jobs.push_back(answer);
                else
                    fail("submit: " + answer);
            } else { // list
                std::set<std::string> listed;
                server.Make(
                    [&](auto& c) {
                        listed.clear();
                        const std::string answer =
                            c.AppServer()->Call("LoadTable", {Variant::ArrayOf({user, "INSP12"})}).ToString();
                        if (!answer.empty())
                            fail("list: " + answer);
                        qv::TClientDataSet data;
                        data.ProviderName = "pvdConSave";
                        data.RemoteServer = &c;
                        data.Open();
                        for (data.First(); !data.Eof(); data.Next())
                            listed.insert(data.FieldByName("NCONDITION").AsString());
                        return Variant();
                    },
                    retried);
                if (listed != result.Schemes)
                    fail("the list has " + std::to_string(listed.size()) + " schemes, the client knows " +
                         std::to_string(result.Schemes.size()));
            }
        } catch (const std::exception& e) {
            fail(std::string("call ") + std::to_string(i) + ": " + e.what());
        }
    }
}

} // namespace

TEST(MultiDaemon, FourDaemonsOneKilledEveryFewSecondsLoseNothingAndRunEveryDueJobOnce)
{
    SKIP_WITHOUT_POSTGRES();
    servertest::TempDir dir;
    const std::string address = servertest::PostgresTestServer::Instance().NewDatabase();
    servertest::MakeCompanyDatabase(dir);
    // Daemons are killed here, not their runs: however often a run is cut
    // short, it is taken up again.
    const std::string config = dir.Write(
        "HalvexS.ini", "[ReportServer]\nDatabase=" + address +
                           "\nOutput=out\nPort=0\nMaxAttempts=1000\n[Databases]\nQVDB=erp.db\n[WorkDLLPath]\nPath1=" +
                           std::filesystem::path(INSP12S_PATH).parent_path().string() + "\n");
    // A lease long enough that a runner on a busy machine renews it in time:
    // a run is only taken over from a daemon that was killed.
    Daemons daemons({REPORTCOUNTERD_PATH, "--config", config, "--runners", "2", "--lease", "4", "--poll", "50"});
    for (int port : daemons.Ports())
        ASSERT_GT(port, 0) << daemons.Output(0);

    std::vector<ClientResult> results(kClients);
    std::atomic<int> running{kClients};
    std::vector<std::thread> clients;
    const int calls = CallsPerClient();
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            RunClient(c, daemons.Ports(), calls, results[static_cast<std::size_t>(c)]);
            --running;
        });
    // One daemon killed every second or so while the clients call.
    try {
        for (int round = 0; running > 0; ++round) {
            servertest::WaitFor([&] { return running == 0; }, KillEvery());
            if (running > 0)
                daemons.KillAndRestart(round % kDaemons);
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "a daemon cannot be started again: " << e.what();
    }
    for (auto& t : clients)
        t.join();
    std::cout << "[          ] " << kClients << " clients x " << calls << " calls, " << daemons.Kills()
              << " daemons killed\n";
    for (const ClientResult& r : results)
        for (const std::string& e : r.Errors)
            ADD_FAILURE() << "a client saw an error: " << e;

    halvex::server::PostgresReportStore store(address);
    // Every scheme a client was told it has is there, and no other.
    for (int c = 0; c < kClients; ++c) {
        std::set<std::string> stored;
        for (const auto& s : store.LoadSchemes("U" + std::to_string(c), "INSP12"))
            stored.insert(s.Name);
        EXPECT_EQ(stored, results[static_cast<std::size_t>(c)].Schemes) << "client " << c;
    }
    // Every acknowledged job is there; the identifications of each day run
    // from 1 without gaps or duplicates.
    std::map<std::string, std::vector<long long>> days;
    std::set<std::string> ids;
    for (const auto& job : store.ListJobs()) {
        ids.insert(job.JobId);
        days[job.JobId.substr(0, 8)].push_back(std::stoll(job.JobId.substr(8)));
    }
    for (const ClientResult& r : results)
        for (const std::string& id : r.Jobs)
            EXPECT_TRUE(ids.count(id)) << "acknowledged job " << id << " is missing";
    for (auto& [day, numbers] : days) {
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], static_cast<long long>(i) + 1) << "day " << day;
    }
    // Every job due runs to its end exactly once; other runs of it were cut
    // short by a kill.
    const auto dueJobsDone = [&] {
        for (const auto& job : store.ListJobs())
            if (job.Job.GenerationMode == 0 && job.State != "done")
                return false;
        return true;
    };
    ASSERT_TRUE(servertest::WaitFor(dueJobsDone, std::chrono::seconds(300))) << daemons.Output(0);
    int due = 0;
    for (const auto& job : store.ListJobs()) {
        if (job.Job.GenerationMode != 0)
            continue;
        ++due;
        int done = 0;
        for (const auto& run : store.RunsOf(job.JobId)) {
            done += run.State == "done";
            EXPECT_TRUE(run.State == "done" || run.State == "abandoned") << job.JobId << ": " << run.State;
        }
        EXPECT_EQ(done, 1) << job.JobId;
    }
    EXPECT_GT(due, 0);
    std::cout << "[          ] " << ids.size() << " jobs, " << due << " of them run\n";
}
