// The web report view over HTTP: owner checks and the report server's
// tokens, languages, escaping, 400 and 404, the page of a job still running,
// the update folder; a server that outlives malformed and slow clients, TLS
// beyond loopback; and a real browser on a report the daemon's runner
// produced.
#include "dates/Schedule.h"
#include "platform/core/SocketConnection.h"
#include "server/JobRequest.h"
#include "server/JobRunner.h"
#include "server/SqliteReportStore.h"
#include "server/http/ReportView.h"
#include "server/http/ViewToken.h"
#include "server/http/WebServer.h"
#include "tests/server/ChildProcess.h"
#include "tests/server/CompanyFixture.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/CalendarReader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using halvex::server::SqliteReportStore;
using qv::Variant;

// The address as the condition form builds it: values unescaped, the page
// break flag with its quotes, a raw time stamp as SendKey.
std::string FormQuery(const std::string& user, const std::string& company,
                      const std::string& culture, const std::string& jobId,
                      const std::string& extName = "", const std::string& run = "0001")
{
    // MainTable joins INSP12, the job id, the first eight characters of the job id, the run number
    // and ExtName; for job id J beginning with D and run 0001 it reads INSP12, J, D, 0001 with
    // nothing between. No value is percent-encoded, so callers' strings go out as written.
    return "/Server/ReportView.aspx?UserID=" + user + "&CompanyID=" + company +
           "&DbName=QVDB&Culture=" + culture + "&ReportID=INSP12&ExtName=" + extName +
           "&MainTable=INSP12" + jobId + jobId.substr(0, 8) + run + extName +
           "&IsPageBreak='N'&SendKey=20261213101500";
}

class WebView : public ::testing::Test
{
protected:
    // The server and the test open separate stores on one database: the factory lets the server
    // create its own, while m_store is the test's handle for adding, finding and claiming jobs.
    void SetUp() override
    {
        halvex::server::http::WebServerOptions options;
        const std::string db = m_dir.File("reports.db");
        options.Store = [db] {
            return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db});
        };
        options.OutputFolder = m_dir.File("out");
        options.UpdateFolder = m_dir.File("update");
        options.Log = [](const std::string&) {};
        // The update folder gets one real file and a symlink to a file outside it, which the
        // update-folder test must not be able to read through the view.
        fs::create_directories(options.UpdateFolder + "/S_PKG");
        m_dir.Write("update/S_PKG/INSP12S.so", "library bytes");
        m_dir.Write("secret.txt", "not for the web");
        fs::create_symlink(m_dir.File("secret.txt"), options.UpdateFolder + "/link.txt");
        m_store = std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db});
        m_server = std::make_unique<halvex::server::http::WebServer>(options);
        m_server->Start();
        // The port is read after Start, so the client reaches whatever port the server bound.
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->Port());
    }

    std::string AddJob(int mode = 0)
    {
        Variant request = servertest::SampleRequest();
        // The tenth environment setting is replaced by mode before CheckJobRequest turns the
        // variant into the record AddJob stores; the default 0 differs from the sample's 2.
        request[0][10] = mode;
        return m_store->AddJob(halvex::server::CheckJobRequest(request), false);
    }
    // The web page the runner would have stored for the job's first run.
    void WriteReport(const std::string& jobId, const std::string& rows)
    {
        // Creates the job's folder under out and a page named as the MainTable of run 0001 with
        // empty ExtName, which is what the default FormQuery addresses.
        fs::create_directories(m_dir.File("out/" + jobId));
        m_dir.Write("out/" + jobId + "/INSP12" + jobId + jobId.substr(0, 8) + "0001.html",
                    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title>"
                    "<style>td.n{text-align:right}</style></head><body>\n<table "
                    "class=\"records\">" +
                        rows + "</table>\n</body></html>\n");
    }
    httplib::Result Get(const std::string& target) { return m_client->Get(target.c_str()); }

    // The token the report server hands the job's owner; "" for no job.
    std::string Token(const std::string& jobId)
    {
        // Signing uses the key kept in the out folder, the same folder the server was given as
        // OutputFolder, so the server checks it with the same key.
        const auto job = m_store->FindJob(jobId);
        return job ? halvex::server::http::ViewTokenKey::InFolder(m_dir.File("out"))
                         .TokenFromNow(jobId, *job)
                   : std::string();
    }
    // The form's address with the owner's token.
    std::string SignedQuery(const std::string& user, const std::string& company,
                            const std::string& culture, const std::string& jobId,
                            const std::string& extName = "", const std::string& run = "0001")
    {
        // The token goes last, after SendKey, so cutting the address at IsPageBreak removes it as
        // well.
        return FormQuery(user, company, culture, jobId, extName, run) + "&Token=" + Token(jobId);
    }

    servertest::TempDir m_dir;
    std::unique_ptr<SqliteReportStore> m_store;
    std::unique_ptr<halvex::server::http::WebServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_F(WebView, AnswersTheOwnerWithTheReportAndOthersWith404Or400)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td><td>钢板</td></tr>");
    const std::string page = SignedQuery("DS", "01", "zh-CHS", job);
    // base drops IsPageBreak and SendKey, which FormQuery puts last, and adds the token back, so
    // the owner must still get the report without them.
    const std::string base = page.substr(0, page.find("&IsPageBreak")) + "&Token=" + Token(job);
    struct Case
    {
        const char* what;
        std::string target;
        int status;
        std::string has;
    };
    // Key names are compared ignoring letter case both for matching and for spotting repeats, so a
    // lowercase token after Token counts as given twice; the X appended after the run number
    // leaves a MainTable that no longer fits the job.
    const std::vector<Case> cases = {
        {"the owner", page, 200, "<td>E001</td><td>钢板</td>"},
        {"keys in other letter case", std::regex_replace(page, std::regex("UserID"), "userid"), 200,
         "E001"},
        {"another user", SignedQuery("QC001", "01", "zh-CHS", job), 404, "找不到报表"},
        {"another company", SignedQuery("DS", "02", "zh-CHS", job), 404, ""},
        {"another company database",
         std::regex_replace(page, std::regex("DbName=QVDB"), "DbName=OTHER"), 404, ""},
        {"an unknown job", SignedQuery("DS", "01", "en", "20261213999999"), 404,
         "Report not found"},
        {"a token given twice", page + "&token=" + Token(job), 400, "twice"},
        {"no MainTable", std::regex_replace(page, std::regex("&MainTable=[^&]*"), ""), 400,
         "请求无效"},
        {"no ExtName", std::regex_replace(page, std::regex("&ExtName="), ""), 400, "ExtName"},
        {"no UserID", std::regex_replace(page, std::regex("UserID=DS"), "UserID="), 400, "UserID"},
        {"a MainTable of another program",
         std::regex_replace(page, std::regex("MainTable=INSP12"), "MainTable=INSP13"), 400, ""},
        {"a MainTable whose day is not the job's",
         std::regex_replace(page, std::regex("0001&"), "0001X&"), 400, ""},
        {"a key given twice", page + "&UserID=QC001", 400, "twice"},
        {"no page break or send key", base, 200, "E001"},
        {"another path", "/Server/Other.aspx", 404, "Report not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = Get(c.target);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, c.status) << answer->body;
        // Finding an empty string always succeeds at position 0, so the cases whose has is empty
        // check only the status and the content type.
        EXPECT_NE(answer->body.find(c.has), std::string::npos) << answer->body;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
}

// Knowing the owner and guessing the job number is not enough: only the
// token the report server signed for the job opens it, and every refusal
// looks like a job that does not exist.
TEST_F(WebView, RefusesAddressesWithoutTheTokenSignedForTheJob)
{
    const std::string job = AddJob();
    const std::string other = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr>");
    const auto record = m_store->FindJob(job);
    ASSERT_TRUE(record);
    using halvex::server::http::ViewTokenKey;
    const ViewTokenKey key = ViewTokenKey::InFolder(m_dir.File("out"));
    // Changing the last character alters the signature part, which follows the dot that the
    // no-signature case cuts at.
    std::string flipped = Token(job);
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    halvex::server::JobRecord forged = *record;
    forged.UserCode = "QC001";
    const std::string address = FormQuery("DS", "01", "en", job);
    // The answer with no token is the reference: each refusal below must match it byte for byte,
    // so a bad token cannot be told apart from an unknown job.
    const std::string notFound = Get(address)->body;
    const struct
    {
        const char* what;
        std::string token;
    } cases[] = {
        {"an empty token", ""},
        {"a changed signature", flipped},
        {"the token of another job", Token(other)},
        {"an expired token", key.Token(job, *record, halvex::server::http::UnixNow() - 1)},
        {"a token for another user", key.TokenFromNow(job, forged)},
        {"a token of another key",
         ViewTokenKey::InFolder(m_dir.File("elsewhere")).TokenFromNow(job, *record)},
        {"no signature", Token(job).substr(0, Token(job).find('.'))},
        {"garbage", "99999999999999999999999.x"},
    };
    // An expired token is made with an expiry one second in the past; a token signed with a key
    // from another folder must fail like a forged one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = Get(address + "&Token=" + c.token);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
        EXPECT_EQ(answer->body, notFound) << "the same page as for a job that does not exist";
    }
    EXPECT_NE(notFound.find("Report not found"), std::string::npos) << notFound;
    EXPECT_EQ(Get(address + "&Token=" + Token(job))->status, 200);

    // The key never leaves the server: it is hidden in the outputs' folder,
    // readable by the server's user only.
    const auto mode = fs::status(m_dir.File("out/.report-view-key")).permissions();
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// A page a report program stored may carry scripts: the view shows it under a
// policy that runs none and loads nothing from elsewhere.
TEST_F(WebView, ServesStoredPagesUnderAPolicyThatRunsNoScript)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr><script>fetch('/x?'+document.cookie)</script>"
                     "<img src=x onerror=alert(1)>");
    // Both the signed 200 page and the unsigned 404 page must carry the header; with default-src
    // 'none' and no script-src, scripts fall back to the default and none run, and frame-ancestors
    // 'none' forbids embedding the page.
    for (const std::string& target :
         {SignedQuery("DS", "01", "en", job), FormQuery("DS", "01", "en", job)}) {
        const auto answer = Get(target);
        ASSERT_TRUE(answer);
        const std::string policy = answer->get_header_value("Content-Security-Policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
        EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    }
}

TEST(WebViewListener, RefusesAnAddressBeyondLoopbackWithoutTls)
{
    servertest::TempDir dir;
    halvex::server::http::WebServerOptions options;
    options.Address = "0.0.0.0";
    options.OutputFolder = dir.File("out");
    options.Store = [db = dir.File("reports.db")] {
        return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db});
    };
    options.Log = [](const std::string&) {};
    halvex::server::http::WebServer server(options);
    try {
        server.Start();
        FAIL() << "served 0.0.0.0 over plain HTTP on port " << server.Port();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("TLS"), std::string::npos) << e.what();
    }
}

TEST(WebViewListener, ServesHttpsWithTheConfiguredCertificate)
{
    servertest::TempDir dir;
    servertest::ChildProcess openssl({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec",
                                      "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                      "-keyout", dir.File("web.key"), "-out", dir.File("web.crt"),
                                      "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                      "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(openssl.Wait(), 0) << openssl.Output();
    halvex::server::http::WebServerOptions options;
    options.OutputFolder = dir.File("out");
    options.UpdateFolder = dir.File("update");
    fs::create_directories(options.UpdateFolder);
    dir.Write("update/file.txt", "over TLS");
    options.TlsCertificateFile = dir.File("web.crt");
    options.TlsPrivateKeyFile = dir.File("web.key");
    options.Store = [db = dir.File("reports.db")] {
        return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db});
    };
    options.Log = [](const std::string&) {};
    halvex::server::http::WebServer server(options);
    server.Start();
    // The client trusts only the generated certificate and verifies it, so the request succeeds
    // only if the server presents that certificate.
    httplib::SSLClient tls("127.0.0.1", server.Port());
    tls.set_ca_cert_path(dir.File("web.crt").c_str());
    tls.enable_server_certificate_verification(true);
    const auto answer = tls.Get("/Update/file.txt");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->body, "over TLS");
    httplib::Client plain("127.0.0.1", server.Port());
    // The read timeout keeps a TLS listener that never answers plain HTTP from stalling the test;
    // the check passes on no answer or on one without the file's text.
    plain.set_read_timeout(3, 0);
    const auto refused = plain.Get("/Update/file.txt");
    EXPECT_TRUE(!refused || refused->body != "over TLS") << "no plain HTTP on the TLS port";

    // A certificate without its key is refused at Start rather than served as plain HTTP.
    options.TlsPrivateKeyFile.clear();
    halvex::server::http::WebServer halfConfigured(options);
    EXPECT_THROW(halfConfigured.Start(), std::runtime_error);
}

TEST_F(WebView, WritesThePageAroundTheReportInTheCulturesLanguage)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr>");
    const struct
    {
        const char* culture;
        const char* lang;
        const char* title;
        const char* jobLine;
    } cases[] = {{"en", "en", "Report INSP12", "Job "},
                 {"zh-CHS", "zh-CN", "报表 INSP12", "作业 "},
                 {"zh-CHT", "zh-TW", "報表 INSP12", "作業 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culture);
        // Culture zh-CHS maps to lang zh-CN and zh-CHT to zh-TW; the report's own style block must
        // survive inside the wrapping page.
        const auto answer = Get(SignedQuery("DS", "01", c.culture, job));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_NE(answer->body.find(std::string("<html lang=\"") + c.lang), std::string::npos);
        EXPECT_NE(answer->body.find(std::string("<title>") + c.title), std::string::npos);
        EXPECT_NE(answer->body.find(c.jobLine + job), std::string::npos);
        EXPECT_NE(answer->body.find("td.n{text-align:right}"), std::string::npos)
            << "the report keeps its style";
    }
}

TEST_F(WebView, EscapesEveryValueItWritesIntoAPage)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr>");
    // ExtName is part of MainTable, so a hostile ExtName names no stored file and leads to a 404
    // that echoes it; the percent-encoded forms check that decoding comes before escaping, and the
    // second UserID gives 400.
    for (const std::string& target :
         {SignedQuery("DS", "01", "en", job, "<script>alert(1)</script>"),
          SignedQuery("<script>alert(1)</script>", "01", "en", job),
          SignedQuery("DS", "01", "en", job, "%3Cscript%3Ealert(1)%3C%2Fscript%3E"),
          SignedQuery("DS", "01", "en", job) + "&UserID=%3Cscript%3E",
          SignedQuery("DS", "01", "en", job, "\"><img src=x onerror=alert(1)>")}) {
        SCOPED_TRACE(target);
        const auto answer = Get(target);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->status == 400 || answer->status == 404) << answer->status;
        EXPECT_EQ(answer->body.find("<script"), std::string::npos) << answer->body;
        EXPECT_EQ(answer->body.find("<img"), std::string::npos) << answer->body;
    }
    // The main table is echoed in the 404 page: escaped.
    const auto echoed = Get(SignedQuery("DS", "01", "en", job, "<b>"));
    ASSERT_TRUE(echoed);
    EXPECT_NE(echoed->body.find("&lt;b&gt;"), std::string::npos) << echoed->body;

    // The expected bytes show the five HTML specials turned into entities, the stray 0xff and the
    // 0xc3 not followed by a continuation byte each turned into the UTF-8 replacement character,
    // and the valid three-byte character kept as it is.
    EXPECT_EQ(halvex::server::http::HtmlEscape("a&<>\"'\xff\xc3(\xe4\xb8\xad"),
              "a&amp;&lt;&gt;&quot;&#39;\xef\xbf\xbd\xef\xbf\xbd(\xe4\xb8\xad");
}

TEST_F(WebView, AJobNotYetDoneGetsAPageThatRefreshesItselfAndAFailedOneItsError)
{
    const std::string queued = AddJob();
    auto answer = Get(SignedQuery("DS", "01", "en", queued));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // A job that has not run yet answers 200, not 404, with a page that reloads itself every five
    // seconds.
    EXPECT_NE(answer->body.find("<meta http-equiv=\"refresh\" content=\"5\">"), std::string::npos);
    EXPECT_NE(answer->body.find("waiting to be produced"), std::string::npos);

    const double now = qv::Now();
    // The claim puts the job into its running state; the page keeps refreshing and says so in the
    // zh-CHT language.
    auto claimed = m_store->ClaimDueJob("test", now, now + 1);
    ASSERT_TRUE(claimed);
    ASSERT_EQ(claimed->JobId, queued);
    answer = Get(SignedQuery("DS", "01", "zh-CHT", queued));
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("http-equiv=\"refresh\""), std::string::npos);
    EXPECT_NE(answer->body.find("報表正在產生"), std::string::npos) << answer->body;

    // A failed run stops the refreshing, and its error text is escaped into the page.
    m_store->FinishRun(*claimed, false, "no company database <QVDB>", now, 0, 1);
    answer = Get(SignedQuery("DS", "01", "en", queued));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.find("http-equiv=\"refresh\""), std::string::npos);
    EXPECT_NE(answer->body.find("could not be produced: no company database &lt;QVDB&gt;"),
              std::string::npos)
        << answer->body;

    // Done, but the job asked for no web page.
    const std::string pdfOnly = AddJob();
    claimed = m_store->ClaimDueJob("test", qv::Now(), qv::Now() + 1);
    ASSERT_TRUE(claimed);
    m_store->FinishRun(*claimed, true, "", qv::Now(), 0, 1);
    answer = Get(SignedQuery("DS", "01", "en", pdfOnly));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_NE(answer->body.find("no web page"), std::string::npos) << answer->body;
}

TEST_F(WebView, OffersTheReportsRowsAsCsvAndXlsxToTheOwnerOnly)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr>");
    // key is the MainTable of run 0001 with empty ExtName; a .csv of that name beside the page is
    // what the view offers for download.
    const std::string key = "INSP12" + job + job.substr(0, 8) + "0001";
    const std::string csv = "\xEF\xBB\xBFNo,Item,Inspected\r\nE001,钢板,100\r\n";
    // The CSV starts with the UTF-8 byte order mark and uses CRLF line ends; the CSV download must
    // return it unchanged.
    m_dir.Write("out/" + job + "/" + key + ".csv", csv);

    const std::string token = Token(job);
    auto page = Get(FormQuery("DS", "01", "en", job) + "&Token=" + token);
    ASSERT_TRUE(page);
    // Inside the page the link's ampersands are HTML-escaped, so the expected text uses &amp;;
    // each link appends its own Format value.
    const std::string link = "/Server/ReportDownload.aspx?UserID=DS&amp;CompanyID=01&amp;"
                             "DbName=QVDB&amp;Culture=en&amp;ReportID=INSP12&amp;ExtName=&amp;"
                             "MainTable=" +
                             key + "&amp;Token=" + token + "&amp;Format=";
    EXPECT_NE(page->body.find("<a href=\"" + link + "xlsx\">XLSX</a>"), std::string::npos)
        << page->body;
    EXPECT_NE(page->body.find("<a href=\"" + link + "csv\">CSV</a>"), std::string::npos);

    const std::string download = "/Server/ReportDownload.aspx?UserID=DS&CompanyID=01&DbName=QVDB"
                                 "&Culture=en&ReportID=INSP12&ExtName=&MainTable=" +
                                 key + "&Token=" + token + "&Format=";
    auto answer = Get(download + "csv");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, csv);
    EXPECT_EQ(answer->get_header_value("Content-Disposition"),
              "attachment; filename=\"" + key + ".csv\"");
    answer = Get(download + "xlsx");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.substr(0, 2), "PK") << "a zip, as every workbook is";
    EXPECT_EQ(answer->get_header_value("Content-Type"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

    // Another user or a missing token gives the not-found 404; an unsupported, empty or repeated
    // Format gives 400; none may leak the rows.
    const struct
    {
        std::string target;
        int status;
    } refused[] = {
        {std::regex_replace(download, std::regex("UserID=DS"), "UserID=QC001") + "csv", 404},
        {download + "pdf", 400},
        {download, 400},
        {download + "csv&Format=xlsx", 400},
        {std::regex_replace(download, std::regex("&Token=[^&]*"), "") + "csv", 404},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.target);
        answer = Get(c.target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body.find("E001"), std::string::npos);
    }
    // A run that kept no rows offers none.
    const std::string other = AddJob();
    WriteReport(other, "<tr><td>E002</td></tr>");
    page = Get(SignedQuery("DS", "01", "en", other));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("ReportDownload"), std::string::npos);
}

TEST_F(WebView, ServesTheUpdateFolderReadOnlyAndNothingOutsideIt)
{
    auto answer = Get("/Update/S_PKG/INSP12S.so");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "library bytes");
    // Folders, parent-directory steps in plain and percent-encoded form, a symlink to a file
    // outside, a missing file and a path outside /Update must each be refused with 404 or 400 and
    // never leak the secret file's text.
    for (const char* target :
         {"/Update/", "/Update/S_PKG", "/Update/S_PKG/", "/Update/../secret.txt",
          "/Update/S_PKG/../../secret.txt", "/Update/%2e%2e/secret.txt", "/Update/link.txt",
          "/Update/S_PKG/missing.so", "/secret.txt"}) {
        SCOPED_TRACE(target);
        answer = Get(target);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->status == 404 || answer->status == 400) << answer->status;
        EXPECT_EQ(answer->body.find("not for the web"), std::string::npos);
    }
    // A write attempt must fail with a status of 400 or above and leave the file's bytes as they
    // were.
    const auto put = m_client->Put("/Update/S_PKG/INSP12S.so", "replaced", "text/plain");
    ASSERT_TRUE(put);
    EXPECT_GE(put->status, 400);
    std::ifstream kept(m_dir.File("update/S_PKG/INSP12S.so"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "library bytes");
}

TEST_F(WebView, OutlivesMalformedAndSilentClients)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr>");
    // raw opens a plain TCP connection to the view and sends bytes without reading a reply;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and the descriptor
    // is returned so the connection stays open.
    const auto raw = [&](const std::string& bytes) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_server->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        return fd;
    };
    std::vector<int> open;
    // Four connections stay open during the normal request: unparseable bytes, a 100000-character
    // query, a body announced as far larger than what is sent, and headers with no closing blank
    // line.
    open.push_back(raw("GARBAGE \x01\x02\xff\r\n\r\n"));
    open.push_back(
        raw("GET /Server/ReportView.aspx?" + std::string(100000, 'A') + " HTTP/1.1\r\n\r\n"));
    open.push_back(raw("POST /Server/ReportView.aspx HTTP/1.1\r\nContent-Length: "
                       "99999999999\r\n\r\nxx"));
    open.push_back(raw("GET /Server/ReportView.aspx HTTP/1.1\r\nHost: x")); // never finished
    // The normal request must still be answered while those connections hang.
    const auto answer = Get(SignedQuery("DS", "01", "en", job));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    for (const int fd : open)
        ::close(fd);
}

// Clients that send a request's headers a line at a time from one address
// hold a few of the view's threads, and only until the request deadline; a
// normal request from elsewhere is answered meanwhile.
TEST_F(WebView, SlowClientsHoldOnlyTheirShareOfThreadsAndOnlyUntilTheDeadline)
{
    const std::string job = AddJob();
    WriteReport(job, "<tr><td>E001</td></tr>");
    halvex::server::http::WebServerOptions options;
    const std::string db = m_dir.File("reports.db");
    options.Store = [db] {
        return std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db});
    };
    options.OutputFolder = m_dir.File("out");
    options.Log = [](const std::string&) {};
    // Four threads, two connections per source address and a two-second request deadline: without
    // the per-address share, six slow clients from one address could fill every thread.
    options.Threads = 4;
    options.ConnectionsPerAddress = 2;
    options.RequestSeconds = 2;
    halvex::server::http::WebServer server(options);
    server.Start();

    // Six slow clients from 127.0.0.2, a header line each every 300 ms.
    std::vector<int> slow;
    for (int i = 0; i < 6; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(server.Port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::vector<bool> open(slow.size(), true);
    // The trickle thread sends each connection the request line, then a header line every 300 ms
    // for at most 100 rounds or until stop is set; a failed send marks that connection closed so
    // it is not written again, and open is touched only by this thread.
    std::thread trickle([&] {
        const std::string start = "GET /Server/ReportView.aspx HTTP/1.1\r\n";
        for (const int fd : slow)
            ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        for (int round = 0; round < 100 && !stop; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (std::size_t i = 0; i < slow.size(); ++i)
                if (open[i] && ::send(slow[i], "X-Slow: 1\r\n", 11, MSG_NOSIGNAL) < 0)
                    open[i] = false;
        }
    });

    httplib::Client client("127.0.0.1", server.Port());
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    // The normal request is timed so the test can tell whether it had to wait behind the slow
    // ones.
    const auto started = std::chrono::steady_clock::now();
    const auto answer =
        client.Get((FormQuery("DS", "01", "en", job) + "&Token=" + Token(job)).c_str());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(answer && answer->status == 200) << httplib::to_string(answer.error());
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the normal request waited for the slow ones";

    // Every slow connection is closed by the server: at once beyond the
    // address's share, at the deadline otherwise.
    const bool allClosed = servertest::WaitFor(
        [&] {
            for (const int fd : slow) {
                char byte;
                // A non-blocking recv fails with EAGAIN or EWOULDBLOCK while the peer keeps the
                // connection open and sends nothing; end of stream or a reset error means the
                // server closed it.
                const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(15));
    // The trickle thread is stopped and joined before the descriptors are closed, so it never
    // sends on a closed descriptor.
    stop = true;
    trickle.join();
    for (const int fd : slow)
        ::close(fd);
    EXPECT_TRUE(allClosed) << "a slow client kept its connection past the deadline";
}

// The calendar feed: the owner's periodic jobs, read back by another
// program at the moments the runner keeps; another user's, another
// company's and a forged feed are the 404 of the report pages.
TEST_F(WebView, TheCalendarFeedShowsTheOwnersPeriodicJobsOnly)
{
    Variant request = servertest::SampleRequest(true);
    // The comma, semicolon and backslash are characters that iCalendar text must escape; the
    // description read back must show them as entered.
    request[2][1] = Variant::ArrayOf({"\x04", "A,01;\\x", "A99"}); // needs escaping
    const std::string daily = m_store->AddJob(halvex::server::CheckJobRequest(request), false);
    // The fifth environment setting carries the user, so this copy belongs to QC001; the job from
    // AddJob below is not periodic.
    request[0][5] = "QC001";
    const std::string foreign = m_store->AddJob(halvex::server::CheckJobRequest(request), false);
    const std::string once = AddJob();

    const auto key = halvex::server::http::ViewTokenKey::InFolder(m_dir.File("out"));
    const auto feed = [&](const std::string& user, const std::string& company,
                          const std::string& token) {
        return Get("/Server/Calendar.ics?UserID=" + user + "&CompanyID=" + company +
                   "&DbName=QVDB&Culture=zh-CHS&Token=" + token);
    };
    // A calendar token is signed for a user, a company and a company database rather than for a
    // job.
    const std::string dsToken = key.CalendarTokenFromNow("DS", "01", "QVDB");
    const auto own = feed("DS", "01", dsToken);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->status, 200) << own->body;
    EXPECT_EQ(own->get_header_value("Content-Type"), "text/calendar; charset=utf-8");

    // ReadBack parses the feed with 20 as its limit; exactly one event is expected, keyed by job-
    // plus the job id.
    const testsupport::ReadCalendar read = testsupport::ReadBack(own->body, 20);
    EXPECT_TRUE(read.Errors.empty()) << ::testing::PrintToString(read.Errors);
    ASSERT_EQ(read.Jobs.size(), 1u) << own->body;
    const auto& event = read.Jobs.begin()->second;
    EXPECT_EQ(read.Jobs.begin()->first, "job-" + daily);
    EXPECT_TRUE(event.Rule);
    EXPECT_EQ(event.Summary, "INSP12 " + daily);
    EXPECT_NE(event.Description.find("标签1: A,01;\\x ~ A99"), std::string::npos)
        << event.Description;
    // The expected moments come from ScheduleOf on the stored job, expanded by NextRunDates with
    // 20 as the limit; the job's range stops them at 10, and the recurrence read back from the
    // feed must give the same list in local time.
    const auto schedule = halvex::server::ScheduleOf(*m_store->FindJob(daily));
    ASSERT_TRUE(schedule);
    std::vector<std::string> runs;
    for (double m : qv::NextRunDates(schedule->Start, schedule->Cycle, schedule->Range, 20))
        runs.push_back(testsupport::LocalMoment(m));
    EXPECT_EQ(runs.size(), 10u);
    EXPECT_EQ(event.Runs, runs);

    // Each refused feed is fetched while the array is built; none may contain a calendar. A job's
    // report token does not open the feed, and a missing user is a malformed request answered 400
    // rather than 404.
    const struct
    {
        const char* What;
        httplib::Result Answer;
        int Status;
    } refused[] = {
        {"the owner's token for another user", feed("QC001", "01", dsToken), 404},
        {"the owner's token for another company", feed("DS", "02", dsToken), 404},
        {"no token", feed("DS", "01", ""), 404},
        {"a forged token", feed("DS", "01", dsToken.substr(0, dsToken.size() - 1) + "0"), 404},
        {"an expired token", feed("DS", "01", key.CalendarToken("DS", "01", "QVDB", 1000)), 404},
        {"a job's report token", feed("DS", "01", Token(daily)), 404},
        {"no user", feed("", "01", dsToken), 400},
    };
    for (const auto& r : refused) {
        ASSERT_TRUE(r.Answer) << r.What;
        EXPECT_EQ(r.Answer->status, r.Status) << r.What;
        EXPECT_EQ(r.Answer->body.find("BEGIN:VCALENDAR"), std::string::npos) << r.What;
    }
    // QC001's own token shows QC001's periodic job and neither of the DS jobs.
    const auto other = feed("QC001", "01", key.CalendarTokenFromNow("QC001", "01", "QVDB"));
    ASSERT_TRUE(other);
    EXPECT_NE(other->body.find("job-" + foreign), std::string::npos);
    EXPECT_EQ(other->body.find("job-" + daily), std::string::npos);
    EXPECT_EQ(other->body.find("job-" + once), std::string::npos);
}

// A free loopback port for a program that cannot be told to take any.
int FreePort()
{
    // Binding to port 0 lets the system choose a free port, which getsockname then reports; the
    // socket is closed so the daemon can bind that number.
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

std::string Shell(const std::string& command)
{
    std::string out;
    // Collects the command's standard output to its end; a failed popen gives an empty string.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The daemon hands the token out over its wire, and its web view takes it.
TEST(WebViewDaemon, TheTokenFromTheReportServerOpensTheJobsPage)
{
    servertest::TempDir dir;
    // Port=0 leaves the daemon's wire listener to choose its own port, reported by ListeningPort,
    // while the web view gets a fixed port found free just before.
    const std::string config =
        dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nOutput=out\nPort=0\n"
                                 "HttpPort=" +
                                     std::to_string(FreePort()) + "\n");
    std::string job;
    {
        SqliteReportStore store({dir.File("reports.db")});
        job = store.AddJob(halvex::server::CheckJobRequest(servertest::SampleRequest()), false);
    }
    // With no runners the job stays queued, so the page reached with the token is the waiting
    // page.
    servertest::ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config, "--runners", "0"});
    ASSERT_GT(daemon.ListeningPort(), 0) << daemon.Output();
    std::string site;
    // The daemon logs the view's address once it listens; polling its output picks the port out of
    // that line.
    ASSERT_TRUE(servertest::WaitFor([&] {
        std::smatch web;
        const std::string out = daemon.Output();
        if (!std::regex_search(out, web, std::regex("web report view on http://([0-9.]+):([0-9]+)")))
            return false;
        site = web[2];
        return true;
    })) << daemon.Output();

    qv::TSocketConnection connection;
    connection.Address = "127.0.0.1";
    connection.Port = daemon.ListeningPort();
    connection.ServerName = "ReportCounterS.dmReportCounter";
    connection.Open();
    // The token comes over the daemon's wire call, and a job id it does not know makes the call
    // throw.
    const std::string token = connection.AppServer()->Call("ReportViewToken", {job}).ToString();
    EXPECT_THROW(connection.AppServer()->Call("ReportViewToken", {std::string("20991231000001")}),
                 std::exception);

    httplib::Client web("127.0.0.1", std::stoi(site));
    const auto page = web.Get((FormQuery("DS", "01", "en", job) + "&Token=" + token).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200) << page->body;
    EXPECT_NE(page->body.find("waiting to be produced"), std::string::npos) << page->body;
    // The same address without a token is the not-found 404.
    const auto refused = web.Get(FormQuery("DS", "01", "en", job).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
    // SIGTERM must bring the daemon to a clean exit with status 0.
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
}

TEST(WebViewBrowser, ChromiumShowsTheRowsOfAReportTheDaemonProduced)
{
    // command -v prints the program's path or nothing, so an empty result means the browser is
    // absent.
    const std::string chromium = Shell("command -v chromium");
    if (chromium.empty())
        GTEST_SKIP() << "Debian's chromium is not installed (bash scripts/setup.sh installs it)";
    servertest::TempDir dir;
    // The company database, its Databases entry and the report program's library folder give the
    // single runner what it needs to produce a real report.
    servertest::MakeCompanyDatabase(dir);
    const std::string config = dir.Write(
        "HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nOutput=out\nPort=0\nHttpPort=" +
                           std::to_string(FreePort()) +
                           "\nUICodePage=936\n[Databases]\nQVDB=erp.db\n"
                           "[WorkDLLPath]\nPath1=" +
                           fs::path(INSP12S_PATH).parent_path().string() + "\n");
    std::string job;
    {
        SqliteReportStore store({dir.File("reports.db")});
        Variant request = servertest::SampleRequest();
        // The setting the fixture's AddJob varies as mode is set to 1, and the thirteenth setting
        // asks for both outputs.
        request[0][10] = 1;
        request[0][13] = 3; // PDF and web page
        // The first two conditions take the form of the sample's third one, with both text values
        // empty; the six rows expected below come from this run.
        request[2][1] = Variant::ArrayOf({"\x04", "", ""});
        request[2][2] = Variant::ArrayOf({"\x04", "", ""});
        job = store.AddJob(halvex::server::CheckJobRequest(request), false);
    }
    // One runner polling every 20; the wait below reopens the store on each check and allows sixty
    // seconds for the job to reach done.
    servertest::ChildProcess daemon(
        {REPORTCOUNTERD_PATH, "--config", config, "--runners", "1", "--poll", "20"});
    ASSERT_GT(daemon.ListeningPort(), 0) << daemon.Output();
    std::string site;
    ASSERT_TRUE(servertest::WaitFor([&] {
        const std::string out = daemon.Output();
        std::smatch web;
        if (!std::regex_search(out, web, std::regex("web report view on (http://[0-9.:]+)")))
            return false;
        site = web[1];
        return true;
    })) << daemon.Output();
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            SqliteReportStore store({dir.File("reports.db")});
            return store.ListJobs(&job).front().State == "done";
        },
        std::chrono::seconds(60)))
        << daemon.Output();

    // The token the daemon's report server hands the owner, from the key it
    // keeps beside the outputs.
    std::string token;
    {
        SqliteReportStore store({dir.File("reports.db")});
        // The token is signed with the key the daemon left in its out folder, as its wire call
        // would have produced.
        token = halvex::server::http::ViewTokenKey::InFolder(dir.File("out"))
                    .TokenFromNow(job, *store.FindJob(job));
    }
    const std::string address = site + FormQuery("DS", "01", "zh-CHS", job) + "&Token=" + token;
    const std::string browser = "timeout 90 chromium --headless=new --no-sandbox --disable-gpu "
                                "--no-first-run --user-data-dir=" +
                                dir.File("profile") + " ";
    // --dump-dom prints the page after the browser has parsed it; timeout 90 bounds each browser
    // run, and the profile folder lives inside the temporary folder.
    const std::string dom = Shell(browser + "--dump-dom '" + address + "' 2>/dev/null");
    for (const char* row : {"E001", "E002", "E003", "E004", "E005", "E006", "钢板", "报表 INSP12"})
        EXPECT_NE(dom.find(row), std::string::npos) << row << "\n" << dom;
    EXPECT_NE(dom.find("<table class=\"records\">"), std::string::npos);
    EXPECT_NE(dom.find(">XLSX</a>"), std::string::npos) << "the rows offered as a spreadsheet";

    // The owner's token in another user's address must give the not-found page without any rows.
    const std::string foreign =
        Shell(browser + "--dump-dom '" + site + FormQuery("QC001", "01", "zh-CHS", job) +
              "&Token=" + token + "' 2>/dev/null");
    EXPECT_NE(foreign.find("找不到报表"), std::string::npos) << foreign;
    EXPECT_EQ(foreign.find("E001"), std::string::npos);

    // A screenshot is taken only when an environment variable names a folder for it.
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        const std::string picture = (fs::path(folder) / "web-report-view.png").string();
        Shell(browser + "--hide-scrollbars --window-size=1000,760 --screenshot=" + picture + " '" +
              address + "' 2>&1");
        EXPECT_TRUE(fs::exists(picture));
    }
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
}

} // namespace
