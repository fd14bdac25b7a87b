// The repair of texts that older condition forms garbled on their way to the
// server (every text read as GBK bytes of the client's ANSI code page), run
// as the administrator runs it, against real stores. The garbled records are
// made by the old forms' own conversion, so they are exactly what those
// clients stored.
#include "tests/server/PostgresTestServer.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "platform/core/CodePage.h"
#include "server/JobRequest.h"
#include "server/ReportCounterFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/wait.h>

namespace {

using halvex::server::JobRecord;
using halvex::server::ReportStore;
using halvex::server::SchemeRecord;
using qv::Variant;
using servertest::StoreKind;

struct Outcome
{
    int Status;
    std::string Output;
};

// Runs the command through /bin/sh with each argument single-quoted and any quote inside written
// as '\''; standard error joins Output through 2>&1, so refusals and reports can both be checked.
Outcome Halvexctl(const std::vector<std::string>& args)
{
    std::string command = HALVEXCTL_PATH;
    for (const std::string& a : args) {
        command += " '";
        for (const char c : a)
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // A failed popen, or a process that did not exit normally, gives Status -1.
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// What an old client of the system code page `acp` sent for `v`.
Variant Tunnelled(const Variant& v, const char* acp)
{
    // HALVEX_ACP holds acp while env lives, so the conversion on the next line sees the old
    // client's code page.
    qvtest::ScopedEnv env("HALVEX_ACP", acp);
    return qv::VarFromCodePage(v, 936);
}

// The periodic sample request with all its texts in one client's language:
// seven labels, then the item name, the sign-in and note lines and the date
// kind.
Variant RequestIn(const std::vector<std::string>& texts)
{
    // Texts are placed by index: the labels go to r[1][1..7][0] and the rest to fixed slots; at()
    // throws if fewer than eleven texts are given.
    Variant r = servertest::SampleRequest(true);
    for (int i = 1; i <= 7; ++i)
        r[1][i][0] = texts.at(i - 1);
    r[2][2][1][1] = texts.at(7);
    r[2][4][0] = texts.at(8);
    r[2][5][0] = texts.at(9);
    r[2][6][1] = texts.at(10);
    return r;
}

Variant Big5Request()
{
    return RequestIn({"檢驗單號", "廠商", "品質", "異常", "數量", "驗收", "日期", "進貨檢驗",
                      "製程檢驗", "備註", "結果"});
}

Variant LatinRequest(const std::string& item)
{
    return RequestIn({"Prüfbericht", "Sichtprüfung", "Größe", "Qualität", "Menge", "Lieferant",
                      "Datum", item, "Crème brûlée", "Prüfer", "Jahr"});
}

// Each test runs once per store kind against a fresh store; m_store keeps it open while halvexctl
// opens the same store from its own process.
class RepairTextsTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        // A Postgres run is skipped when there is no test server, and otherwise gets its own new
        // database, whose path becomes the --db argument.
        if (GetParam() == StoreKind::Postgres) {
            SKIP_WITHOUT_POSTGRES();
            m_settings.Database.Path = servertest::PostgresTestServer::Instance().NewDatabase();
        } else {
            m_settings.Database = {m_dir.File("reports.db"), 10'000, "NORMAL"};
        }
        m_store = halvex::server::OpenReportStore(m_settings);
    }

    std::string AddJob(const Variant& request)
    {
        return m_store->AddJob(halvex::server::CheckJobRequest(request), false);
    }

    // Builds "repair texts --from <page> --db <store>", adds --dry-run when asked, then appends
    // any scope arguments such as --user or --before.
    Outcome Repair(const std::string& from, bool dryRun, const std::vector<std::string>& scope = {})
    {
        std::vector<std::string> args{"repair", "texts", "--from", from, "--db"};
        args.push_back(m_settings.Database.Path);
        if (dryRun)
            args.push_back("--dry-run");
        args.insert(args.end(), scope.begin(), scope.end());
        return Halvexctl(args);
    }

    // Maps job id to stored request JSON, so two snapshots can be compared with ==.
    std::map<std::string, std::string> Requests()
    {
        std::map<std::string, std::string> requests;
        for (const auto& info : m_store->ListJobs())
            requests[info.JobId] = info.Job.RequestJson;
        return requests;
    }

    servertest::TempDir m_dir;
    halvex::server::ServerSettings m_settings;
    std::unique_ptr<ReportStore> m_store;
};

TEST_P(RepairTextsTest, TurnsBackTextsFromBig5ClientsAndLeavesOthers)
{
    // "品質" garbles into a text BIG5 also holds: alone it proves nothing, in
    // a record with texts garbled beyond doubt it is repaired with them.
    const Variant sent = Big5Request();
    // Three jobs: one garbled through code page 950, one stored as typed and one garbled through
    // 437. Only the first may change with --from 950.
    const std::string garbled = AddJob(Tunnelled(sent, "950"));
    const std::string current = AddJob(sent); // a fixed client: stored as typed
    const std::string latin = AddJob(Tunnelled(LatinRequest("Müller Straße"), "437"));
    const Variant schemeName = Tunnelled(Variant("異常數量"), "950");
    // Guards the premise: if tunnelling left the name unchanged, the scheme checks below would
    // prove nothing.
    ASSERT_NE(schemeName.ToString(), "異常數量");
    // A garbled scheme whose repaired name is still free; its Values text is garbled too.
    m_store->SaveScheme({schemeName.ToString(), "DS", "INSP12", "sp01.Text",
                         Tunnelled(Variant("樣品結果"), "950").ToString(), "20261201"},
                        false);
    // A scheme saved again by a fixed client: the garbled one's repaired name is taken.
    m_store->SaveScheme({"結果", "DS", "INSP12", "sp01.Text", "", "20261205"}, false);
    // The garbled form of 結果. Repairing it would clash with the scheme saved just above, so it is
    // reported and kept.
    const std::string takenName = Tunnelled(Variant("結果"), "950").ToString();
    m_store->SaveScheme({takenName, "DS", "INSP12", "sp01.Text", "", "20261201"}, false);
    const auto before = Requests();
    // The stored request must differ from what was sent, or the repair check below proves nothing.
    ASSERT_NE(before.at(garbled), sent.ToJson());

    // A dry run prints each change as "job <id> <path>: <old> -> <new>" and then the counts, and
    // writes nothing.
    const Outcome dry = Repair("950", true);
    ASSERT_EQ(dry.Status, 0) << dry.Output;
    EXPECT_NE(dry.Output.find("job " + garbled + " request[1][1][0]: " +
                              Tunnelled(Variant("檢驗單號"), "950").ToJson() +
                              " -> \"檢驗單號\"\n"),
              std::string::npos)
        << dry.Output;
    EXPECT_NE(dry.Output.find("scheme \"DS\" \"INSP12\" " + schemeName.ToJson() + " ncondition: "),
              std::string::npos)
        << dry.Output;
    // Neither the typed job nor the 437 job shows up in a repair from 950.
    EXPECT_EQ(dry.Output.find("job " + current), std::string::npos) << dry.Output;
    EXPECT_EQ(dry.Output.find("job " + latin), std::string::npos) << dry.Output;
    // One job and one scheme are to be repaired; the clashing scheme is the one that is not
    // repairable.
    EXPECT_NE(
        dry.Output.find(
            "jobs: 1 to repair, 0 not repairable; schemes: 1 to repair, 1 not repairable; dry "
            "run, nothing changed\n"),
        std::string::npos)
        << dry.Output;
    EXPECT_EQ(Requests(), before) << "a dry run changes nothing";
    EXPECT_NE(
        dry.Output.find(
            "scheme \"DS\" \"INSP12\" " + Variant(takenName).ToJson() +
            " not repairable, left as it is: a scheme \"DS\" \"INSP12\" \"結果\" exists already\n"),
        std::string::npos)
        << dry.Output;
    // All three schemes remain, and none carries the repaired name yet.
    EXPECT_EQ(m_store->AllSchemes().size(), 3u);
    for (const SchemeRecord& s : m_store->AllSchemes())
        EXPECT_NE(s.Name, "異常數量") << "a dry run changes nothing";

    // Narrowed to another user's records, or to days before these were
    // stored, the repair finds nothing.
    for (const std::vector<std::string>& scope :
         {std::vector<std::string>{"--user", "QC"},
          std::vector<std::string>{"--before", "20000101"}}) {
        // Another user, or a cutoff before these records were stored, leaves only the zero counts
        // as output.
        const Outcome narrowed = Repair("950", false, scope);
        EXPECT_EQ(narrowed.Output,
                  "jobs: 0 repaired, 0 not repairable; schemes: 0 repaired, 0 not repairable\n")
            << scope[0];
    }
    EXPECT_EQ(Requests(), before);

    // Scoped to user DS with a cutoff later than every record here, so the run repairs what the
    // dry run listed.
    const Outcome run = Repair("950", false, {"--user", "DS", "--before", "29991231"});
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find(
                  "jobs: 1 repaired, 0 not repairable; schemes: 1 repaired, 1 not repairable\n"),
              std::string::npos)
        << run.Output;
    const auto after = Requests();
    // The repaired request equals the JSON of what the client sent, and the other two jobs stay as
    // they were.
    EXPECT_EQ(after.at(garbled), sent.ToJson()) << "the request is as the client sent it";
    EXPECT_EQ(after.at(current), before.at(current));
    EXPECT_EQ(after.at(latin), before.at(latin));
    const std::optional<JobRecord> job = m_store->FindJob(garbled);
    ASSERT_TRUE(job);
    // The stored DynamicJson matches what CheckJobRequest derives from the original request, so it
    // follows the repaired request.
    EXPECT_EQ(job->DynamicJson, halvex::server::CheckJobRequest(sent).DynamicJson);
    std::map<std::string, SchemeRecord> schemes;
    for (const SchemeRecord& s : m_store->AllSchemes())
        schemes[s.Name] = s;
    ASSERT_EQ(schemes.size(), 3u);
    ASSERT_EQ(schemes.count("異常數量"), 1u);
    // The repair also turns the scheme's Values back, and it keeps Properties and CreateDate.
    EXPECT_EQ(schemes["異常數量"].Values, "樣品結果");
    EXPECT_EQ(schemes["異常數量"].Properties, "sp01.Text");
    EXPECT_EQ(schemes["異常數量"].CreateDate, "20261201");
    EXPECT_EQ(schemes.count(takenName), 1u) << "the scheme whose name is taken is kept as it was";

    // A second run finds no job left to repair; the clashing scheme is counted as not repairable
    // again, and no change lines appear.
    const Outcome again = Repair("950", false);
    EXPECT_NE(again.Output.find(
                  "jobs: 0 repaired, 0 not repairable; schemes: 0 repaired, 1 not repairable\n"),
              std::string::npos)
        << again.Output;
    EXPECT_EQ(again.Output.find("->"), std::string::npos) << again.Output;
    EXPECT_EQ(Requests(), after);
}

TEST_P(RepairTextsTest, ATextTheTunnelMadeLossyIsListedAndKept)
{
    const Variant exact = LatinRequest("Müller Straße");
    // The four jobs differ only in the item text: one exact, two whose tunnel lost a character,
    // and one stored as typed.
    const std::string repairable = AddJob(Tunnelled(exact, "437"));
    // "é" before a blank is a lead byte without its pair: the tunnel put '?'.
    const std::string lossy = AddJob(Tunnelled(LatinRequest("café crème"), "437"));
    // A last "é" lacks its pair too: "caf?" is ASCII, but its record came
    // through the tunnel.
    const std::string lossyAscii = AddJob(Tunnelled(LatinRequest("café"), "437"));
    const std::string typed = AddJob(LatinRequest("café")); // a fixed client's texts
    const auto before = Requests();

    const Outcome run = Repair("437", false);
    ASSERT_EQ(run.Status, 0) << run.Output;
    // A lossy record is named together with the path into the request and the text holding the
    // '?', and it is left unchanged.
    EXPECT_NE(run.Output.find("job " + lossy +
                              " not repairable, left as it is: a '?' may stand for a character "
                              "lost on the way, request[2][2][1][1]: \"caf? cr"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("job " + lossyAscii +
                              " not repairable, left as it is: a '?' may stand for a character "
                              "lost on the way, request[2][2][1][1]: \"caf?\"\n"),
              std::string::npos)
        << run.Output;
    // Only the exact record counts as repaired; the typed one has nothing to repair and is not
    // counted.
    EXPECT_NE(run.Output.find("jobs: 1 repaired, 2 not repairable;"), std::string::npos)
        << run.Output;
    const auto after = Requests();
    EXPECT_EQ(after.at(repairable), exact.ToJson());
    EXPECT_EQ(after.at(lossy), before.at(lossy));
    EXPECT_EQ(after.at(lossyAscii), before.at(lossyAscii));
    EXPECT_EQ(after.at(typed), before.at(typed));

    // On the second run the lossy records are still reported and still left as they are.
    const Outcome again = Repair("437", false);
    EXPECT_NE(again.Output.find("jobs: 0 repaired, 2 not repairable;"), std::string::npos)
        << again.Output;
    EXPECT_EQ(Requests(), after);
}

// Runs each test for Sqlite and Postgres, named through StoreKindName so a failure shows which
// store it came from.
INSTANTIATE_TEST_SUITE_P(Stores, RepairTextsTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& param) { return servertest::StoreKindName(param.param); });

TEST(RepairTexts, RefusesWhatItCannotDo)
{
    servertest::TempDir dir;
    // Without --from, with --from 936, or with a four-digit --before, the command exits 2.
    EXPECT_EQ(Halvexctl({"repair", "texts", "--db", dir.File("x.db")}).Status, 2) << "no code page";
    EXPECT_EQ(Halvexctl({"repair", "texts", "--from", "936", "--db", dir.File("x.db")}).Status, 2);
    EXPECT_EQ(Halvexctl({"repair", "texts", "--from", "950", "--before", "2026", "--db",
                         dir.File("x.db")})
                  .Status,
              2);
    // When the store does not exist, the command exits 1 with a message and does not create the
    // store.
    const Outcome missing =
        Halvexctl({"repair", "texts", "--from", "950", "--db", dir.File("x.db")});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Output.find("there is no report server store"), std::string::npos)
        << missing.Output;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.db"))) << "no store is made";

    // A workspace's store is the Database of its HalvexS.ini.
    dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=x.db\n");
    // --home reads Database from the folder's HalvexS.ini and resolves x.db against that folder,
    // as the full path in the message shows.
    const Outcome home = Halvexctl({"repair", "texts", "--from", "437", "--home", dir.File("")});
    EXPECT_EQ(home.Status, 1);
    EXPECT_NE(home.Output.find("there is no report server store " + dir.File("x.db")), std::string::npos)
        << home.Output;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.db")));
}

} // namespace
