// Completion notices: the receiver list, delivery on each channel to
// loopback stand-ins of an SMTP relay and an SMS gateway, failures recorded
// per receiver, receivers checked against the company, delivery from the
// notifier's own thread with retries, and each notice once, also when the
// runner stops between sending and recording.
#include "server/JobRequest.h"
#include "server/JobRunner.h"
#include "server/ReportCounterFactory.h"
#include "server/SqliteReportStore.h"
#include "server/notices/Notifier.h"
#include "server/notices/Receivers.h"
#include "tests/server/CompanyFixture.h"
#include "tests/server/PostgresTestServer.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include "env/AlertLog.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using halvex::server::notices::NoticeEntry;
using halvex::server::notices::ParseReceivers;
using qv::Variant;

// ParseReceivers reads each R element in document order. The Msg letters are positional: the first
// is for the inbox, the second for SMS and the third for mail, and anything but Y counts as off.
TEST(Receivers, ReadsTheFormsListByPosition)
{
    // An empty string and the bare "N" both mean no receivers, which gives an empty list rather
    // than an error.
    EXPECT_TRUE(ParseReceivers("").empty());
    EXPECT_TRUE(ParseReceivers("N").empty());
    // Msg="YNN" turns on the inbox only; Type and an empty Name do not change the flags.
    const auto one = ParseReceivers(
        R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="DS" Name="" Type="5" Msg="YNN"/></Root>)");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Id, "DS");
    EXPECT_TRUE(one[0].Inbox);
    EXPECT_FALSE(one[0].Sms);
    EXPECT_FALSE(one[0].ByMail);

    // R2 is absent, R3 has one letter and R4 has none. All three elements stay in the list, so an
    // element with every channel off is kept, not dropped.
    const auto three = ParseReceivers(
        R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="A" Name="甲" Msg="NYY" Mob="138" Mail="a@x"/>)"
        R"(<R3 ID="C" Name="丙" Msg="Y"/><R4 ID="D" Name="" Msg=""/></Root>)");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].Name, "甲");
    EXPECT_EQ(three[0].Mobile, "138");
    EXPECT_EQ(three[0].Mail, "a@x");
    EXPECT_TRUE(!three[0].Inbox && three[0].Sms && three[0].ByMail);
    EXPECT_EQ(three[1].Element, "R3") << "rows left empty are not renumbered";
    EXPECT_TRUE(three[1].Inbox && !three[1].Sms && !three[1].ByMail) << "missing letters are N";
    EXPECT_TRUE(!three[2].Inbox && !three[2].Sms && !three[2].ByMail);

    // A truncated document and a root other than Root both throw EReceiverError instead of
    // returning an empty list.
    EXPECT_THROW(ParseReceivers("<Root><R1 ID="), halvex::server::notices::EReceiverError);
    EXPECT_THROW(ParseReceivers("<List/>"), halvex::server::notices::EReceiverError);
}

// An SMTP relay on loopback that keeps every message it accepts; it may turn
// the first sessions away (421), or accept connections and never answer.
class SmtpStandIn
{
public:
    // Answers runs the dialogue in Session; Silent keeps each accepted socket open and writes
    // nothing to it, so a client waits until its own time-out.
    enum class Mode { Answers, Silent };
    // refuseFirst is a budget of sessions that get a 421 and are closed before any session is
    // served. For example, 2 means sessions one and two are refused and the third delivers.
    explicit SmtpStandIn(Mode mode = Mode::Answers, int refuseFirst = 0)
        : m_mode(mode), m_refuse(refuseFirst)
    {
        // The port is left zero, so bind takes a free port chosen by the system, and getsockname
        // then reads back which one.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The serve thread starts only after m_port is known, so Url is usable as soon as the
        // constructor returns.
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve sees m_stop within one 50 ms poll. join also waits for a session in progress, which
    // lasts until its client sends QUIT and closes, or just closes.
    ~SmtpStandIn()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
        // Silent sockets are closed only after the serve thread has stopped, so a client stalled
        // on one sees the connection end no earlier than here.
        for (const int fd : m_silent)
            ::close(fd);
    }
    // Every accepted connection is counted, refused and silent ones included, so three attempts
    // against a relay that refuses two give 3.
    int Sessions() const { return m_sessions; }
    std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(m_port); }
    // Returns a copy taken under the lock, because sessions append from the serve thread.
    std::vector<std::string> Messages()
    {
        std::lock_guard guard(m_lock);
        return m_messages;
    }

private:
    // One thread both accepts and serves, so sessions run one at a time; a second client waits in
    // the listen backlog until the current Session returns.
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 50 ms poll time-out bounds how long the destructor waits for the loop to notice
            // m_stop.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_sessions;
            if (m_mode == Mode::Silent) {
                // The socket is kept but never written to, so the client's greeting never comes.
                m_silent.push_back(fd);
            } else if (m_refuse > 0) {
                // Uses up one refusal: the client gets a 421 reply and the connection closes
                // without anything being read from it.
                --m_refuse;
                ::send(fd, "421 busy, try later\r\n", 22, MSG_NOSIGNAL);
                ::close(fd);
            } else {
                Session(fd);
            }
        }
    }
    // Appends received bytes to a buffer and consumes one CRLF-terminated line at a time. Outside
    // DATA each line is answered by its first four characters; inside DATA, lines are gathered
    // until a lone dot.
    void Session(int fd)
    {
        const auto say = [fd](const std::string& line) {
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        };
        say("220 stand-in ready\r\n");
        std::string buffer, message, envelope;
        bool inData = false;
        char chunk[4096];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            // A line whose CRLF has not arrived yet stays in the buffer until a later recv
            // completes it.
            for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        std::lock_guard guard(m_lock);
                        // Each stored message begins with its MAIL and RCPT lines, so one string
                        // shows both where it went and its headers and body.
                        m_messages.push_back(envelope + message);
                        message.clear();
                        say("250 queued\r\n");
                    } else {
                        message += line + "\n";
                    }
                    continue;
                }
                // substr of a line shorter than four characters yields the whole short line, which
                // matches no verb and gets 250 ok.
                const std::string verb = line.substr(0, 4);
                // MAIL starts a new envelope and each RCPT adds a line to it, so every recipient
                // of a message appears in what is kept.
                if (verb == "EHLO" || verb == "HELO")
                    say("250 stand-in\r\n");
                else if (verb == "MAIL")
                    envelope = line + "\n", say("250 ok\r\n");
                else if (verb == "RCPT")
                    envelope += line + "\n", say("250 ok\r\n");
                else if (verb == "DATA")
                    inData = true, say("354 go on\r\n");
                else if (verb == "QUIT") {
                    say("221 bye\r\n");
                    // break leaves only the line loop; the outer loop then ends when the client
                    // closes and recv returns 0.
                    break;
                } else
                    say("250 ok\r\n");
            }
        }
        ::close(fd);
    }

    Mode m_mode;
    // Only the serve thread touches this once the constructor has started it.
    int m_refuse;
    // Filled by the serve thread and read by the destructor only after join.
    std::vector<int> m_silent;
    // Atomic because tests read it from their own thread while Serve counts.
    std::atomic<int> m_sessions{0};
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_messages between Session on the serve thread and Messages on the test's.
    std::mutex m_lock;
    std::vector<std::string> m_messages;
};

// An SMS gateway on loopback that keeps every form posted to /send.
class SmsStandIn
{
public:
    // The handler is registered before binding, so it is in place for the first post.
    SmsStandIn()
    {
        m_server.Post(
            "/send", [this](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard guard(m_lock);
                // Keeps the key, to and text form fields of each post; the tests check that a key
                // is never posted twice for one notice.
                m_posts.push_back({request.get_param_value("key"), request.get_param_value("to"),
                                   request.get_param_value("text")});
                response.set_content("queued", "text/plain");
            });
        // bind_to_any_port binds a free loopback port and returns it; listening then runs on its
        // own thread.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~SmsStandIn()
    {
        // stop makes listen_after_bind return, which lets join finish.
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/send"; }
    struct Post
    {
        std::string Key, To, Text;
    };
    std::vector<Post> Posts()
    {
        std::lock_guard guard(m_lock);
        return m_posts;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<Post> m_posts;
};

// R1 wants the inbox, R2 the inbox and mail, and R3 SMS only. That gives two inbox rows, one mail,
// one SMS and four ledger entries.
constexpr const char* kThreeReceivers =
    R"(<?xml version="1.0" encoding="GB2312"?><Root>)"
    R"(<R1 ID="QC001" Name="张三" Type="1" Msg="YNN"/>)"
    R"(<R2 ID="QC002" Name="李四" Mail="lisi@example.com" Type="1" Msg="YNY"/>)"
    R"(<R3 ID="QC003" Name="王五" Mob="13800000003" Type="1" Msg="NYN"/></Root>)";

// Each test gets its own temp folder holding the company SQLite database and the report store,
// plus one SMTP relay and one SMS gateway on loopback. Members are built in declaration order, so
// the folder outlives everything and both services exist before SetUp reads their Url.
class Notices : public ::testing::Test
{
protected:
    // The PostgreSQL subclass overrides this to pass a server address instead of a file.
    void SetUp() override { Prepare(m_dir.File("reports.db")); }

    // The report store (and the notices' ledger beside it): an SQLite file
    // or a PostgreSQL address.
    void Prepare(const std::string& store)
    {
        // IF NOT EXISTS and INSERT OR IGNORE leave a database that already holds these users
        // intact. MA001 holds the ids the receivers name, so NOBODY in later tests is not a user.
        servertest::MakeCompanyDatabase(m_dir);
        // The company's users: notices go to them only.
        sqlite3* erp = nullptr;
        sqlite3_open(m_dir.File("erp.db").c_str(), &erp);
        sqlite3_exec(erp,
                     "CREATE TABLE IF NOT EXISTS QVRMA (MA001 TEXT PRIMARY KEY, MA007 TEXT);"
                     "INSERT OR IGNORE INTO QVRMA VALUES ('QC001','Y'),('QC002','Y'),('QC003','Y'),"
                     "('A','Y'),('B','Y')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(erp);
        // The same field takes either a file path or a PostgreSQL address.
        m_settings.Database.Path = store;
        m_settings.OutputFolder = m_dir.File("out");
        m_settings.Databases["QVDB"] = m_dir.File("erp.db");
        // 936 is the server's own code page, which applies to jobs that carry no client code page.
        m_settings.UICodePage = "936";
        m_settings.Notices.SmtpUrl = m_smtp.Url();
        m_settings.Notices.SmsUrl = m_sms.Url();
        // Opens the store once and discards the result, so the first opening happens during setup
        // rather than inside a test step.
        Store()->SqlType();
    }

    // Opens a new store from the current m_settings on each call, so a setting changed in the
    // middle of a test reaches the next call.
    std::unique_ptr<halvex::server::ReportStore> Store() const
    {
        return halvex::server::OpenReportStore(m_settings);
    }

    // Sets two fields of the sample request's first row, with the receivers XML going into index
    // 12, and returns the id of the added job.
    std::string AddJob(const std::string& receivers)
    {
        Variant request = servertest::SampleRequest();
        request[0][10] = 1;
        request[0][12] = receivers;
        return Store()->AddJob(halvex::server::CheckJobRequest(request), false);
    }

    // Settings are copied at the time of the call, both into options and into the store opener. A
    // test that changes m_settings therefore needs a new Options and a new Notifier to see the
    // change.
    halvex::server::notices::NotifierOptions Options()
    {
        halvex::server::notices::NotifierOptions options;
        options.Settings = m_settings;
        const auto settings = m_settings;
        options.Store = [settings] { return halvex::server::OpenReportStore(settings); };
        options.TimeoutSeconds = 5;
        // Sent on the runner's thread, so that each step here sees its end;
        // the tests of the sender's own thread ask for it.
        options.Background = false;
        return options;
    }

    // Runs what is due with the notifier watching; the report program is a
    // stand-in that writes the PDF, or fails.
    int RunDue(std::shared_ptr<halvex::server::notices::Notifier> notifier, bool fail = false,
               const std::string& why = "the printer is on fire")
    {
        halvex::server::RunnerOptions options;
        options.Observer = std::move(notifier);
        const auto settings = m_settings;
        const std::string out = m_settings.OutputFolder;
        // The report callback either throws with why, which fails the run, or writes a small PDF
        // for the mail to attach.
        halvex::server::JobRunner runner(
            options, [settings] { return halvex::server::OpenReportStore(settings); },
            [out, fail, why](const halvex::server::ClaimedRun& run, const Variant&) {
                if (fail)
                    throw std::runtime_error(why);
                // The file is out/<job>/INSP12<job><first eight of job>0001.pdf. For example, job
                // abcdefgh12 gives INSP12abcdefgh12abcdefgh0001.pdf.
                fs::create_directories(out + "/" + run.JobId);
                std::ofstream(out + "/" + run.JobId + "/INSP12" + run.JobId +
                              run.JobId.substr(0, 8) + "0001.pdf")
                    << "%PDF-1.4 stand-in";
            });
        // Tests compare this result with the number of due jobs they expect to have run.
        return runner.RunDue();
    }

    // Reads the company database's INBOX table as (user id, text) pairs sorted by user id, so
    // tests can compare rows by position.
    std::vector<std::pair<std::string, std::string>> Inbox()
    {
        std::vector<std::pair<std::string, std::string>> rows;
        sqlite3* db = nullptr;
        sqlite3_open(m_dir.File("erp.db").c_str(), &db);
        sqlite3_exec(
            db, "SELECT USER_ID, TEXT FROM INBOX ORDER BY USER_ID",
            [](void* out, int, char** values, char**) {
                static_cast<decltype(rows)*>(out)->emplace_back(values[0], values[1]);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    std::string JobState(const std::string& job)
    {
        // ListJobs is filtered by the given id, and front() assumes that the job exists.
        return Store()->ListJobs(&job).front().State;
    }

    servertest::TempDir m_dir;
    SmtpStandIn m_smtp;
    SmsStandIn m_sms;
    halvex::server::ServerSettings m_settings;
};

TEST_F(Notices, ThreeReceiversGetTheirChannelsOnceEach)
{
    const std::string job = AddJob(kThreeReceivers);
    const auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    // One job was due, so one run.
    ASSERT_EQ(RunDue(notifier), 1);
    EXPECT_EQ(JobState(job), "done");

    const auto inbox = Inbox();
    ASSERT_EQ(inbox.size(), 2u);
    // Rows come sorted by user id; R3 has no inbox flag and so no row.
    EXPECT_EQ(inbox[0].first, "QC001");
    EXPECT_EQ(inbox[1].first, "QC002");
    // The job has no client code page, so the text is in the server's 936 and names the job and
    // run 1.
    EXPECT_EQ(inbox[0].second, "报表 INSP12 已完成（作业 " + job + "，第 1 次）。");

    const auto mails = m_smtp.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("RCPT TO:<lisi@example.com>"), std::string::npos) << mails[0];
    // The Message-ID is built from the job, the four-digit run number, the receiver element and
    // the channel, which is the same key the SMS post carries below.
    EXPECT_NE(mails[0].find("Message-ID: <" + job + "-0001-R2-mail@halvex-reports>"),
              std::string::npos)
        << mails[0];
    // A non-ASCII subject goes out as a UTF-8 base64 encoded word.
    EXPECT_NE(mails[0].find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(mails[0].find("application/pdf"), std::string::npos) << "the report is attached";
    EXPECT_NE(mails[0].find("JVBERi0xLjQgc3RhbmQtaW4="), std::string::npos) << mails[0];

    const auto posts = m_sms.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].To, "13800000003");
    EXPECT_EQ(posts[0].Key, job + "-0001-R3-sms");
    EXPECT_NE(posts[0].Text.find("已完成"), std::string::npos);

    // The four entries are R1-inbox, R2-inbox, R2-mail and R3-sms.
    for (const NoticeEntry& e : notifier->Ledger(job))
        EXPECT_EQ(e.State, "sent") << e.Key << ": " << e.Detail;
    EXPECT_EQ(notifier->Ledger(job).size(), 4u);

    // Later rounds send nothing again.
    RunDue(notifier);
    // Idle lets any delivery still pending finish before counting, so a repeat would show here.
    notifier->Idle();
    EXPECT_EQ(Inbox().size(), 2u);
    EXPECT_EQ(m_smtp.Messages().size(), 1u);
    EXPECT_EQ(m_sms.Posts().size(), 1u);
}

// A job's notices are in the language of the client that submitted it, not
// in the server's (936 here).
TEST_F(Notices, NoticesAreInTheLanguageOfTheClientThatSubmittedTheJob)
{
    // Each job has one receiver with inbox and SMS on. The client code page is set on the record
    // after the request has been checked.
    const auto add = [&](const char* codePage, const char* user, const char* mobile) {
        Variant request = servertest::SampleRequest();
        request[0][10] = 1;
        request[0][12] = std::string(R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID=")") +
                         user + R"(" Name="" Mob=")" + mobile + R"(" Type="1" Msg="YYN"/></Root>)";
        halvex::server::JobRecord job = halvex::server::CheckJobRequest(request);
        job.ClientCodePage = codePage;
        return Store()->AddJob(job, false);
    };
    // 950 gives traditional Chinese text and 437 gives English, as the expected strings below
    // show.
    const std::string traditional = add("950", "QC001", "13800000001");
    const std::string english = add("437", "QC002", "13800000002");
    ASSERT_EQ(RunDue(std::make_shared<halvex::server::notices::Notifier>(Options())), 2);

    const std::string inTraditional = "報表 INSP12 已完成（作業 " + traditional + "，第 1 次）。";
    const std::string inEnglish = "Report INSP12 is done (job " + english + ", run 1).";
    // Inbox order follows user id, so QC001's traditional row comes first.
    EXPECT_EQ(Inbox(), (std::vector<std::pair<std::string, std::string>>{{"QC001", inTraditional},
                                                                         {"QC002", inEnglish}}));
    // Posts may arrive in any order, so they are matched by mobile number.
    std::map<std::string, std::string> texts;
    for (const auto& post : m_sms.Posts())
        texts[post.To] = post.Text;
    EXPECT_NE(texts["13800000001"].find("報表 INSP12 已完成"), std::string::npos)
        << texts["13800000001"];
    EXPECT_NE(texts["13800000002"].find("Report INSP12 is done"), std::string::npos)
        << texts["13800000002"];
}

TEST_F(Notices, NoReceiversSendNothingAndAFailedRunIsToldToo)
{
    // Neither an empty list nor "N" produces a ledger entry.
    const std::string none = AddJob("");
    const std::string no = AddJob("N");
    auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    RunDue(notifier);
    EXPECT_TRUE(notifier->Ledger(none).empty());
    EXPECT_TRUE(notifier->Ledger(no).empty());

    const std::string failed = AddJob(kThreeReceivers);
    // Only the new job is due, since the first two are already done.
    RunDue(notifier, true);
    EXPECT_EQ(JobState(failed), "failed");
    const auto inbox = Inbox();
    // R1 and R2 get failure text that includes the reason thrown by the report callback.
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_NE(inbox[0].second.find("生成失败"), std::string::npos);
    EXPECT_NE(inbox[0].second.find("the printer is on fire"), std::string::npos);
}

// A gateway that takes GBK gets GBK. A character GBK lacks is never a silent
// '?': by default it goes as a visible escape, counted in the alert log; a
// server set to refuse sends nothing and records the character instead.
TEST_F(Notices, AnSmsGatewayOfGbkGetsEscapesOrARefusalNeverAQuestionMark)
{
    // ServerPath names the test folder before the notice goes out; the alert log is later read
    // through AlertLogPath.
    m_dir.Write("registry.ini",
                "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nServerPath=" + m_dir.File("") + "\n");
    // ScopedEnv restores HALVEX_REGISTRY when the test ends.
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", m_dir.File("registry.ini").c_str());
    m_settings.Notices.SmsCharset = "GBK";
    // A single receiver, user A, with SMS only.
    const char* smsOnly = R"(<Root><R1 ID="A" Mob="1" Msg="NYN"/></Root>)";
    const std::string why = "Łódź: disk full 🙂";

    const std::string escaped = AddJob(smsOnly);
    auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    RunDue(notifier, true, why);
    notifier->Idle();
    ASSERT_EQ(m_sms.Posts().size(), 1u);
    // The expected post is the escaped text converted to code page 936, compared byte for byte.
    // The failure text is in the server's language because the job carries no client code page.
    EXPECT_EQ(m_sms.Posts()[0].Text,
              qv::WideToCodePage("报表 INSP12 生成失败（作业 " + escaped +
                                     "，第 1 次）：\\u0141ód\\u017A: disk full \\U0001F642",
                                 936));
    // An escaped text still counts as sent; the count of escapes and the first character go to the
    // alert log.
    EXPECT_EQ(notifier->Ledger(escaped).at(0).State, "sent");
    EXPECT_NE(qvtest::TempFolder::Read(qv::AlertLogPath("Notices", "D"))
                  .find("notice " + escaped +
                        "-0001-R1-sms: 3 character(s) that GBK lacks sent as \\u escapes, "
                        "the first U+0141"),
              std::string::npos);

    m_settings.Notices.Unrepresentable = "refuse";
    const std::string refused = AddJob(smsOnly);
    // A new Notifier is needed because Options copies the settings.
    notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    RunDue(notifier, true, why);
    notifier->Idle();
    // The count is still the one post from the escaped job.
    EXPECT_EQ(m_sms.Posts().size(), 1u) << "nothing is posted";
    const NoticeEntry entry = notifier->Ledger(refused).at(0);
    EXPECT_EQ(entry.State, "failed");
    // The detail names the channel, the charset, the code page and the first missing character.
    EXPECT_NE(entry.Detail.find("the SMS gateway (GBK): code page 936 has no U+0141 'Ł'"),
              std::string::npos)
        << entry.Detail;

    // Settings it does not understand fail the notice saying which.
    for (const auto& [charset, policy] :
         {std::pair<std::string, std::string>{"GBK", "drop"}, {"KLINGON", ""}}) {
        // "drop" is not a policy the notifier knows and KLINGON is not a charset. With an empty
        // policy the detail names SmsCharset, otherwise Unrepresentable. The run succeeds, so even
        // a success text fails on these settings.
        m_settings.Notices.SmsCharset = charset;
        m_settings.Notices.Unrepresentable = policy;
        const std::string job = AddJob(smsOnly);
        notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
        RunDue(notifier);
        notifier->Idle();
        const NoticeEntry bad = notifier->Ledger(job).at(0);
        EXPECT_EQ(bad.State, "failed") << charset;
        EXPECT_NE(bad.Detail.find(policy.empty() ? "SmsCharset" : "Unrepresentable"),
                  std::string::npos)
            << bad.Detail;
    }
    // None of the bad settings posted anything.
    EXPECT_EQ(m_sms.Posts().size(), 1u);
}

TEST_F(Notices, AChannelNotConfiguredIsSkippedAndAFailingOneRecordedWithoutFailingTheJob)
{
    // Clearing Databases takes away both the inbox and the list of company users.
    m_settings.Notices.SmsUrl.clear();
    m_settings.Notices.SmtpUrl = "smtp://127.0.0.1:1"; // nothing listens there
    m_settings.Databases.clear();                      // no inbox either
    // R1 asks for all three channels and R2 for mail with no address, which makes four entries.
    const std::string job = AddJob(
        R"(<Root><R1 ID="A" Msg="YYY" Mob="1" Mail="a@example.com"/><R2 ID="B" Msg="NNY"/></Root>)");
    const auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    RunDue(notifier);
    // Skipped and failed notices leave the job done.
    EXPECT_EQ(JobState(job), "done");
    std::map<std::string, NoticeEntry> byKey;
    for (const NoticeEntry& e : notifier->Ledger(job))
        byKey[e.Receiver + "-" + e.Channel] = e;
    ASSERT_EQ(byKey.size(), 4u);
    EXPECT_EQ(byKey["R1-inbox"].State, "skipped");
    EXPECT_NE(byKey["R1-inbox"].Detail.find("[Databases]"), std::string::npos);
    EXPECT_EQ(byKey["R1-sms"].State, "skipped");
    EXPECT_NE(byKey["R1-sms"].Detail.find("SmsUrl"), std::string::npos);
    // Without the company database the receiver cannot be shown to be one
    // of its users: nothing goes out to the address.
    EXPECT_EQ(byKey["R1-mail"].State, "failed");
    EXPECT_NE(byKey["R1-mail"].Detail.find("cannot be checked"), std::string::npos);
    EXPECT_EQ(byKey["R2-mail"].State, "failed");
    // A missing address fails, unlike an unconfigured channel, which is skipped.
    EXPECT_NE(byKey["R2-mail"].Detail.find("no mail address"), std::string::npos);
}

// One address per receiver, and only the company's users: an address that
// would add a recipient, or a receiver who is nobody of the company, is
// refused at once and never retried.
TEST_F(Notices, MailGoesToOneAddressOfACompanyUserOnly)
{
    // The XML entities decode when the document is parsed. R1 would close the bracket and open a
    // second address, R2 lists two, R3 holds a space, and R5 holds a CR LF followed by an extra
    // RCPT line. R4 and R6 are not company users, and R7 is the only valid pair.
    const std::string job = AddJob(
        R"(<Root><R1 ID="QC001" Msg="NNY" Mail="a@example.com&gt;, &lt;b@evil.example"/>)"
        R"(<R2 ID="QC002" Msg="NNY" Mail="a@example.com,b@evil.example"/>)"
        R"(<R3 ID="QC003" Msg="NNY" Mail="a b@example.com"/>)"
        R"(<R4 ID="NOBODY" Msg="NNY" Mail="nobody@evil.example"/>)"
        R"(<R5 ID="QC003" Msg="NNY" Mail="a@example.com&#13;&#10;RCPT TO:&lt;c@evil.example&gt;"/>)"
        R"(<R6 ID="NOBODY" Msg="YYN" Mob="13800000009"/>)"
        R"(<R7 ID="QC002" Msg="NNY" Mail="lisi@example.com"/></Root>)");
    const auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    RunDue(notifier);
    std::map<std::string, NoticeEntry> byKey;
    for (const NoticeEntry& e : notifier->Ledger(job))
        byKey[e.Receiver + "-" + e.Channel] = e;
    // Each refusal fails on its first attempt and is never retried.
    for (const char* refused :
         {"R1-mail", "R2-mail", "R3-mail", "R4-mail", "R5-mail", "R6-inbox", "R6-sms"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(byKey[refused].State, "failed") << byKey[refused].Detail;
        EXPECT_EQ(byKey[refused].Attempts, 1) << "a refusal is final";
    }
    EXPECT_NE(byKey["R4-mail"].Detail.find("no user"), std::string::npos)
        << byKey["R4-mail"].Detail;
    // Only R7 reaches the relay, and nothing containing evil appears in the stored message.
    EXPECT_EQ(byKey["R7-mail"].State, "sent") << byKey["R7-mail"].Detail;
    const auto mails = m_smtp.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("RCPT TO:<lisi@example.com>"), std::string::npos) << mails[0];
    EXPECT_EQ(mails[0].find("evil"), std::string::npos) << mails[0];
    EXPECT_TRUE(m_sms.Posts().empty());
    EXPECT_TRUE(Inbox().empty());
}

// Mail goes out from the notifier's own thread: a relay that accepts and
// never answers holds neither the runner nor, once stopping, the notifier.
TEST_F(Notices, AStalledRelayHoldsNeitherTheNextJobNorTheShutdown)
{
    // In Silent mode the relay accepts the connection and never sends a greeting.
    SmtpStandIn stalled(SmtpStandIn::Mode::Silent);
    m_settings.Notices.SmtpUrl = stalled.Url();
    const std::string first =
        AddJob(R"(<Root><R1 ID="QC002" Msg="NNY" Mail="lisi@example.com"/></Root>)");
    const std::string next = AddJob("");
    auto options = Options();
    options.Background = true;
    // A delivery could wait 60 s, far beyond the 20 s bound checked below.
    options.TimeoutSeconds = 60;
    auto notifier = std::make_shared<halvex::server::notices::Notifier>(options);
    const auto started = std::chrono::steady_clock::now();
    // Both jobs finish while the mail is still waiting on the relay.
    EXPECT_EQ(RunDue(notifier), 2);
    EXPECT_EQ(JobState(first), "done");
    EXPECT_EQ(JobState(next), "done");
    // A session proves that the mail thread had connected before the notifier is dropped.
    EXPECT_TRUE(servertest::WaitFor([&] { return stalled.Sessions() > 0; }))
        << "the mail is on its way";
    // Drops the test's reference to the notifier while its delivery is still blocked. The
    // elapsed-time check below shows this does not wait for the 60 s time-out.
    notifier.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
        << "neither waited for the relay's time-out";
}

// A relay that turns the mail away twice and then accepts it gets it once,
// on the third attempt; the attempts are counted in the ledger.
TEST_F(Notices, AFailedMailIsTriedAgainWithBackOffAndSentOnce)
{
    // Refuses the first two sessions and serves the third.
    SmtpStandIn busy(SmtpStandIn::Mode::Answers, 2);
    m_settings.Notices.SmtpUrl = busy.Url();
    const std::string job =
        AddJob(R"(<Root><R1 ID="QC002" Msg="NNY" Mail="lisi@example.com"/></Root>)");
    auto options = Options();
    options.Background = true;
    // A short retry delay, so three attempts finish well inside the 30 s wait.
    options.RetrySeconds = 0.1;
    auto notifier = std::make_shared<halvex::server::notices::Notifier>(options);
    RunDue(notifier);
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            const auto ledger = notifier->Ledger(job);
            return ledger.size() == 1 && ledger[0].State == "sent";
        },
        std::chrono::seconds(30)))
        << notifier->Ledger(job).front().State << ": " << notifier->Ledger(job).front().Detail;
    // Two 421 refusals and then a delivery give three attempts, three sessions and one message.
    EXPECT_EQ(notifier->Ledger(job).front().Attempts, 3);
    // Drops the notifier before counting, so no further attempt can follow.
    notifier.reset();
    EXPECT_EQ(busy.Messages().size(), 1u);
    EXPECT_EQ(busy.Sessions(), 3);

    // A relay that never takes it: given up after the last attempt.
    SmtpStandIn closed(SmtpStandIn::Mode::Answers, 100);
    m_settings.Notices.SmtpUrl = closed.Url();
    const std::string other =
        AddJob(R"(<Root><R1 ID="QC002" Msg="NNY" Mail="lisi@example.com"/></Root>)");
    options = Options();
    options.Background = true;
    options.RetrySeconds = 0.05;
    // Caps attempts at 3, so the third refusal leaves the notice failed.
    options.MostAttempts = 3;
    options.Settings = m_settings;
    notifier = std::make_shared<halvex::server::notices::Notifier>(options);
    RunDue(notifier);
    ASSERT_TRUE(
        servertest::WaitFor([&] { return notifier->Ledger(other).front().State == "failed"; },
                            std::chrono::seconds(30)));
    EXPECT_EQ(notifier->Ledger(other).front().Attempts, 3);
    EXPECT_NE(notifier->Ledger(other).front().Detail.find("given up after 3"), std::string::npos);
    EXPECT_EQ(closed.Sessions(), 3);
}

TEST_F(Notices, ARunnerStoppedBetweenSendingAndRecordingSendsOnceMoreWithTheSameKey)
{
    // For each channel, a child process runs the job and dies right after that channel's send,
    // before the send is recorded.
    for (const std::string channel : {"inbox", "mail", "sms"}) {
        SCOPED_TRACE(channel);
        const std::size_t mailsBefore = m_smtp.Messages().size();
        const std::size_t postsBefore = m_sms.Posts().size();
        const std::size_t inboxBefore = Inbox().size();
        const std::string job = AddJob(kThreeReceivers);
        // The relay's and gateway's threads exist only in the parent; the child reaches them over
        // loopback through their ports.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The runner stops right after this channel's notice went out.
            auto options = Options();
            // _exit skips the fixture's destructors in the child, which would join threads the
            // child does not have.
            options.AfterSend = [channel](const NoticeEntry& e) {
                if (e.Channel == channel)
                    ::_exit(0);
            };
            // If the hook never fires, the child ends with 3 after RunDue returns.
            RunDue(std::make_shared<halvex::server::notices::Notifier>(options));
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The run's end is recorded before the notices go out, so the job is done even though the
        // child stopped.
        EXPECT_EQ(JobState(job), "done");

        // A restarted runner takes the notice again once its sender's lease
        // has ended, and sends what was left.
        auto options = Options();
        // qv::Now counts in days, as the 1.0 / 86400 seconds elsewhere show, so one day ahead puts
        // the restarted notifier past the stopped sender's lease.
        options.Now = [] { return qv::Now() + 1.0; };
        const auto restarted = std::make_shared<halvex::server::notices::Notifier>(options);
        restarted->Idle();
        for (const NoticeEntry& e : restarted->Ledger(job))
            EXPECT_EQ(e.State, "sent") << e.Key;

        // There are two new rows whichever channel was cut, so the repeated inbox write adds no
        // row.
        EXPECT_EQ(Inbox().size() - inboxBefore, 2u) << "the inbox keeps one row per notice";
        const auto mails = m_smtp.Messages();
        const auto posts = m_sms.Posts();
        std::set<std::string> mailIds;
        // The 60 characters from Message-ID on carry the key, so a resend with the same key adds
        // nothing to the set.
        for (std::size_t i = mailsBefore; i < mails.size(); ++i)
            mailIds.insert(mails[i].substr(mails[i].find("Message-ID:"), 60));
        std::set<std::string> postKeys;
        for (std::size_t i = postsBefore; i < posts.size(); ++i)
            postKeys.insert(posts[i].Key);
        EXPECT_EQ(mailIds.size(), 1u);
        EXPECT_EQ(postKeys.size(), 1u);
        // The cut channel is sent twice with the same key, and every other channel once.
        EXPECT_EQ(mails.size() - mailsBefore, channel == "mail" ? 2u : 1u);
        EXPECT_EQ(posts.size() - postsBefore, channel == "sms" ? 2u : 1u);
        // Nothing more later.
        restarted->Idle();
        EXPECT_EQ(m_smtp.Messages().size(), mails.size());
        EXPECT_EQ(m_sms.Posts().size(), posts.size());
    }
}

TEST_F(Notices, ARunnerStoppedAroundTheEndOfTheRunLeavesItsPlanToTheRunThatCounts)
{
    const std::string job = AddJob(kThreeReceivers);
    const auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    halvex::server::SqliteReportStore store(m_settings.Database);
    // Times are in days here, so 1.0 / 86400 is one second and the first claim holds a one-second
    // lease.
    const double now = qv::Now();
    // The first runner stops after planning, before its run's end is
    // recorded: nothing is sent for a run that may yet fail or run again.
    const auto first = store.ClaimDueJob("first", now, now + 1.0 / 86400);
    ASSERT_TRUE(first);
    // The notifier is told of a stopped, failed run while the store never records that run's end.
    notifier->Ending(*first, false, "stopped");
    notifier->Idle();
    EXPECT_TRUE(Inbox().empty());

    // The job is taken over once the lease has ended; that run is recorded
    // done and its runner stops before sending.
    const auto second = store.ClaimDueJob("second", now + 2.0 / 86400, now + 60.0 / 86400);
    // The second claim comes two seconds later, after the first lease has ended, and holds a 60 s
    // lease.
    ASSERT_TRUE(second);
    notifier->Ending(*second, true, "");
    // Recording the run's end after Ending is what lets Idle send its plan.
    store.FinishRun(*second, true, "", now + 3.0 / 86400, 0, 1);
    notifier->Idle();
    const auto inbox = Inbox();
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_NE(inbox[0].second.find("已完成"), std::string::npos) << "the run that counts is told";
    // One mail and one SMS show that the first run's plan sent nothing.
    EXPECT_EQ(m_smtp.Messages().size(), 1u);
    EXPECT_EQ(m_sms.Posts().size(), 1u);
}


// The same ledger on a PostgreSQL report store, where two runners may pick
// the same notice at once.
class NoticesOnPostgres : public Notices
{
protected:
    void SetUp() override
    {
        // Skips when no PostgreSQL server is available; each test gets a new database.
        SKIP_WITHOUT_POSTGRES();
        Prepare(servertest::PostgresTestServer::Instance().NewDatabase());
    }
};

TEST_F(NoticesOnPostgres, ThreeReceiversGetTheirChannelsOnceEach)
{
    const std::string job = AddJob(kThreeReceivers);
    const auto notifier = std::make_shared<halvex::server::notices::Notifier>(Options());
    ASSERT_EQ(RunDue(notifier), 1);
    EXPECT_EQ(JobState(job), "done");
    EXPECT_EQ(Inbox().size(), 2u);
    EXPECT_EQ(m_smtp.Messages().size(), 1u);
    EXPECT_EQ(m_sms.Posts().size(), 1u);
    const auto ledger = notifier->Ledger(job);
    ASSERT_EQ(ledger.size(), 4u);
    for (const NoticeEntry& e : ledger)
        EXPECT_EQ(e.State, "sent") << e.Key << ": " << e.Detail;
}

TEST_F(NoticesOnPostgres, TwoRunnersDeliveringAtOnceSendEachNoticeOnce)
{
    // Each job is claimed and recorded done but never sent, because the planner never idles.
    constexpr int kJobs = 8;
    const auto store = Store();
    const auto planner = std::make_shared<halvex::server::notices::Notifier>(Options());
    for (int i = 0; i < kJobs; ++i) {
        AddJob(kThreeReceivers);
        const double now = qv::Now() + 1.0 / 86400;
        // Each iteration claims the job just added, which is the only one due.
        const auto run = store->ClaimDueJob("runner", now, now + 60.0 / 86400);
        ASSERT_TRUE(run);
        // Planned and recorded, but not sent: both runners find them due.
        planner->Ending(*run, true, "");
        store->FinishRun(*run, true, "", now, 0, 1);
    }
    std::vector<std::thread> runners;
    for (int r = 0; r < 2; ++r)
        runners.emplace_back([this] {
            // Each runner is a separate Notifier built from Options, idled at the same time on
            // both threads.
            halvex::server::notices::Notifier(Options()).Idle();
        });
    for (std::thread& t : runners)
        t.join();

    // Each job yields two inbox rows, one mail and one SMS, which makes 16, 8 and 8.
    EXPECT_EQ(Inbox().size(), 2u * kJobs);
    EXPECT_EQ(m_smtp.Messages().size(), std::size_t(kJobs));
    std::set<std::string> keys;
    // A key seen twice means both runners delivered the same notice.
    for (const auto& post : m_sms.Posts())
        EXPECT_TRUE(keys.insert(post.Key).second) << post.Key << " was sent twice";
    EXPECT_EQ(keys.size(), std::size_t(kJobs));
}

} // namespace
