// The web report view under load: 8 clients on loopback, 1,000 requests each,
// mixing the addresses the form builds for finished jobs (200), unknown and
// foreign jobs (404) and malformed queries (400). Any other answer, or a
// request that gets none, stops the run with an error. Reports the p50 and
// p99 latency of a request in microseconds, over all clients.
#include "server/JobRequest.h"
#include "server/SqliteReportStore.h"
#include "server/http/ViewToken.h"
#include "server/http/WebServer.h"
#include "tests/server/ServerTestSupport.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 1000;
constexpr int kJobs = 20;

struct Site
{
    servertest::TempDir Dir;
    std::vector<std::string> Jobs;
    std::vector<std::string> Tokens; // the owner's, one per job
    std::unique_ptr<halvex::server::http::WebServer> Server;

    Site()
    {
        const halvex::server::SqliteSettings database{Dir.File("reports.db")};
        halvex::server::SqliteReportStore store(database);
        // Finished jobs with a web page of 200 rows, as the runner leaves them.
        std::string rows;
        for (int i = 0; i < 200; ++i)
            rows += "<tr><td>E" + std::to_string(i) +
                    "</td><td>2026/12/01</td><td>R-100</td><td>钢板</td><td class=\"n\">100</td>"
                    "<td class=\"n\">98</td><td class=\"n\">2</td><td>合格</td></tr>\n";
        for (int i = 0; i < kJobs; ++i) {
            const std::string id =
                store.AddJob(halvex::server::CheckJobRequest(servertest::SampleRequest()), false);
            const double now = qv::Now() + 1;
            const auto run = store.ClaimDueJob("bench", now, now + 1);
            store.FinishRun(*run, true, "", now, 0, 1);
            fs::create_directories(Dir.File("out/" + id));
            std::ofstream(Dir.File("out/" + id + "/INSP12" + id + id.substr(0, 8) + "0001.html"))
                << "<!DOCTYPE html><html><head><style>td.n{text-align:right}</style></head>"
                   "<body><table class=\"records\">"
                << rows << "</table></body></html>\n";
            Jobs.push_back(id);
            Tokens.push_back(halvex::server::http::ViewTokenKey::InFolder(Dir.File("out"))
                                 .TokenFromNow(id, *store.FindJob(id)));
        }
        halvex::server::http::WebServerOptions options;
        options.Store = [database] {
            return std::make_unique<halvex::server::SqliteReportStore>(database);
        };
        options.OutputFolder = Dir.File("out");
        options.Log = [](const std::string&) {};
        // All the clients come from loopback, some reconnecting.
        options.ConnectionsPerAddress = 2 * kClients;
        Server = std::make_unique<halvex::server::http::WebServer>(options);
        Server->Start();
    }
};

Site* g_site = nullptr;
std::mutex g_lock;
std::vector<double> g_micros;

std::string Target(int kind, const std::string& job, const std::string& token)
{
    const std::string day = job.substr(0, 8);
    const std::string common = "/Server/ReportView.aspx?CompanyID=01&DbName=QVDB&Culture=zh-CHS"
                               "&ReportID=INSP12&ExtName=&IsPageBreak='N'&SendKey=20261213101500";
    switch (kind) {
    case 0: // the owner's finished report
    case 1:
        return common + "&UserID=DS&MainTable=INSP12" + job + day + "0001&Token=" + token;
    case 2: // another user's job
        return common + "&UserID=QC001&MainTable=INSP12" + job + day + "0001&Token=" + token;
    case 3: // an unknown job
        return common + "&UserID=DS&MainTable=INSP1220991231999999209912310001";
    case 4: // no MainTable
        return common + "&UserID=DS";
    default: // a MainTable of another program, with markup in it
        return common + "&UserID=DS&MainTable=<script>" + job;
    }
}

int Expected(int kind)
{
    return kind <= 1 ? 200 : kind <= 3 ? 404 : 400;
}

void BM_WebViewMixedLoad(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_site = new Site;
    httplib::Client* client = nullptr;
    int n = 0;
    for (auto _ : state) {
        if (!client)
            client = new httplib::Client("127.0.0.1", g_site->Server->Port());
        const int kind = (n * 7 + state.thread_index()) % 6;
        const std::size_t job = static_cast<std::size_t>(n) % kJobs;
        const std::string target = Target(kind, g_site->Jobs[job], g_site->Tokens[job]);
        ++n;
        const auto begin = std::chrono::steady_clock::now();
        const auto answer = client->Get(target.c_str());
        const double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
                .count();
        {
            std::lock_guard guard(g_lock);
            g_micros.push_back(micros);
        }
        if (!answer) {
            state.SkipWithError(("no answer: " + httplib::to_string(answer.error())).c_str());
            break;
        }
        if (answer->status != Expected(kind)) {
            state.SkipWithError(
                ("unexpected status " + std::to_string(answer->status) + " for " + target).c_str());
            break;
        }
    }
    delete client;
    if (state.thread_index() == 0) {
        // Every client's times are in once the benchmark's threads have met
        // at the loop's end; thread 0 reports them for all.
        std::lock_guard guard(g_lock);
        std::sort(g_micros.begin(), g_micros.end());
        if (!g_micros.empty()) {
            state.counters["requests"] = static_cast<double>(g_micros.size());
            state.counters["p50_us"] = g_micros[g_micros.size() / 2];
            state.counters["p99_us"] = g_micros[g_micros.size() * 99 / 100];
            state.counters["max_us"] = g_micros.back();
            state.counters["over_100ms"] = static_cast<double>(
                g_micros.end() - std::upper_bound(g_micros.begin(), g_micros.end(), 100'000.0));
        }
    }
}
BENCHMARK(BM_WebViewMixedLoad)
    ->Threads(kClients)
    ->Iterations(kRequestsPerClient)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
