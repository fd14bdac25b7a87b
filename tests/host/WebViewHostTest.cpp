// The shell serves the web report view of its workspace's jobs while it runs,
// on the port halvex init wrote into the configuration and into the sample
// database's web report site (CMSMA "02"), so that the form's web report
// button opens a real page.
#include "host/Sqlite.h"
#include "server/SqliteReportStore.h"
#include "server/http/ViewToken.h"
#include "tests/host/RunHalvex.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string SiteOf(const std::string& home)
{
    halvex::host::SqliteDb erp(home + "/erp.db", halvex::host::SqliteDb::Mode::ReadOnly);
    halvex::host::SqliteStatement s(erp,
                                    "SELECT MA002 FROM CMSMA WHERE MA001 = 'WebReportSiteUrl'");
    return s.Step() ? s.Text(0) : std::string();
}

TEST(HostWebView, InitWritesTheSiteAndTheShellServesItsJobsThere)
{
    qvtest::TempFolder folder;
    const std::string home = folder / "home";
    const int port = FreePort();
    const auto init =
        hosttest::Run({HALVEX_PATH, "init", "--home", home, "--http-port", std::to_string(port)});
    ASSERT_EQ(init.Status, 0) << init.Err;
    const std::string site = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(SiteOf(home), site);
    std::ifstream ini(home + "/HalvexS.ini");
    const std::string settings((std::istreambuf_iterator<char>(ini)), {});
    EXPECT_NE(settings.find("HttpPort=" + std::to_string(port) + "\n"), std::string::npos);
    EXPECT_NE(settings.find("HttpListen=127.0.0.1\n"), std::string::npos);

    const auto bad =
        hosttest::Run({HALVEX_PATH, "init", "--home", folder / "other", "--http-port", "70000"});
    EXPECT_EQ(bad.Status, 2) << bad.Err;
    EXPECT_NE(bad.Err.find("--http-port"), std::string::npos) << bad.Err;

    // The product's form submits a job produced at once with its web page;
    // the shell stays open a while.
    fs::remove(fs::path(home) / "C_PKG/INSP12C.so");
    fs::create_symlink(PRODUCT_PLUGIN, fs::path(home) / "C_PKG/INSP12C.so");
    const std::string script = folder.Write("script.jsonl", R"({"do":"open","program":"INSP12"}
{"do":"click","on":"rdoRealTime"}
{"do":"click","on":"chkHTML"}
{"do":"answer","button":"OK"}
{"do":"click","on":"btnOk"}
{"do":"wait","ms":12000}
)");
    hosttest::RunResult session;
    std::thread shell([&] {
        session = hosttest::Run({HALVEX_PATH, "--home", home, "--script", script});
    });
    std::string job;
    httplib::Client client("127.0.0.1", port);
    std::string page;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(11500);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        try {
            halvex::host::SqliteDb store(home + "/reportcounter.db",
                                         halvex::host::SqliteDb::Mode::ReadOnly);
            halvex::host::SqliteStatement s(store, "SELECT job_id FROM jobs WHERE state = 'done'");
            if (!s.Step())
                continue;
            job = s.Text(0);
        } catch (const std::exception&) {
            continue; // the store is not made yet
        }
        // The address as the form builds it for the workspace's user, with
        // the token the workspace's report server hands out.
        const auto record =
            halvex::server::SqliteReportStore({home + "/reportcounter.db"}).FindJob(job);
        ASSERT_TRUE(record);
        const std::string token = halvex::server::http::ViewTokenKey::InFolder(home + "/reports")
                                      .TokenFromNow(job, *record);
        const auto answer = client.Get(
            ("/Server/ReportView.aspx?UserID=QC001&CompanyID=HX01&DbName=HXJM&Culture=zh-CHS"
             "&ReportID=INSP12&ExtName=&MainTable=INSP12" +
             job + job.substr(0, 8) + "0001&IsPageBreak='N'&SendKey=20261213101500&Token=" + token)
                .c_str());
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
        page = answer->body;
        break;
    }
    shell.join();
    EXPECT_EQ(session.Status, 0) << session.Out << session.Err;
    ASSERT_FALSE(job.empty()) << session.Out << session.Err;
    EXPECT_NE(page.find("<table class=\"records\">"), std::string::npos) << page;
    EXPECT_NE(page.find("作业 " + job), std::string::npos) << page;

    // Gone with the shell.
    const auto after = client.Get("/Server/ReportView.aspx");
    EXPECT_FALSE(after);
}

} // namespace
