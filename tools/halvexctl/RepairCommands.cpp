// Repairs texts that older condition forms stored garbled: they sent every
// text of a request through a byte tunnel (the client's ANSI code page read
// as GBK). `repair texts --from CP` finds the jobs and schemes whose texts
// came that way from clients of code page CP (950, or 437) and turns them
// back where that is exact; `--dry-run` only lists what it would change.
// Every record is rewritten in its own transaction, and only while it is
// still as it was read.
//
// Since a text the tunnel garbled is also a text someone may have typed, the
// repair can be narrowed to what the old clients stored: records of one user
// (--user CODE) and records stored before a day (--before YYYYMMDD: jobs by
// the day they were submitted, schemes by the day they were saved).
//
// The store is the one of the server configuration, of a workspace (--home
// DIR), or the one named (--db FILE or --db postgresql://...).
#include "tools/halvexctl/Command.h"
#include "tools/halvexctl/TextRepair.h"

#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "server/PostgresReportStore.h"
#include "server/ReportCounterFactory.h"
#include "server/ServerSettings.h"
#include "server/SqliteReportStore.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>

namespace halvexctl {

namespace {

using halvex::server::ReportStore;

struct RepairOptions
{
    int AnsiCodePage = 0;
    bool DryRun = false;
    std::string Home;
    std::string Db;
    std::string Before; // YYYYMMDD; empty: any day
    std::string User;   // empty: any user
};

RepairOptions ParseRepairOptions(const Args& a)
{
    RepairOptions o;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= a.size())
                throw UsageError(a[i] + " needs a value");
            return a[++i];
        };
        if (a[i] == "--dry-run") {
            o.DryRun = true;
        } else if (a[i] == "--from") {
            const int codePage = ParseInteger(value(), "the client's code page");
            // A "437" client's ANSI code page is 1252; a 936 client's texts
            // went through the tunnel unchanged.
            o.AnsiCodePage = codePage == 437 ? 1252 : codePage;
            if (o.AnsiCodePage == 936 || qv::CodePageCharset(o.AnsiCodePage).empty())
                throw UsageError("code page " + a[i] +
                                 " is not one whose texts the tunnel garbled (950 or 437)");
        } else if (a[i] == "--before") {
            o.Before = value();
            if (o.Before.size() != 8 ||
                o.Before.find_first_not_of("0123456789") != std::string::npos)
                throw UsageError("--before needs a day as YYYYMMDD, not " + o.Before);
        } else if (a[i] == "--user") {
            o.User = value();
        } else if (a[i] == "--home" && o.Db.empty()) {
            o.Home = value();
        } else if (a[i] == "--db" && o.Home.empty()) {
            o.Db = value();
        } else {
            throw UsageError("unexpected argument " + a[i]);
        }
    }
    if (o.AnsiCodePage == 0)
        throw UsageError("--from CP is required");
    return o;
}

std::unique_ptr<ReportStore> OpenStoreOf(const halvex::server::ServerSettings& settings)
{
    const std::string& database = settings.Database.Path;
    if (!halvex::server::IsPostgresAddress(database) && !std::filesystem::is_regular_file(database))
        throw std::runtime_error("there is no report server store " + database);
    return halvex::server::OpenReportStore(settings);
}

std::unique_ptr<ReportStore> OpenRepairStore(const RepairOptions& o)
{
    if (!o.Home.empty()) {
        const std::string ini = (std::filesystem::path(o.Home) / "HalvexS.ini").string();
        if (!std::filesystem::exists(ini))
            throw std::runtime_error(o.Home + " is not a workspace: it has no HalvexS.ini");
        return OpenStoreOf(halvex::server::LoadServerSettings(ini));
    }
    if (!o.Db.empty()) {
        halvex::server::ServerSettings settings;
        settings.Database.Path = o.Db;
        return OpenStoreOf(settings);
    }
    return OpenStoreOf(halvex::server::LoadServerSettings(halvex::server::ServerConfigPath()));
}

std::string Quoted(const std::string& text)
{
    return qv::Variant(text).ToJson();
}

std::string Day(double moment)
{
    const qv::DateParts d = qv::DecodeDate(moment);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.Year, d.Month, d.Day);
    return text;
}

struct Tally
{
    int Repaired = 0;
    int NotRepairable = 0;
};

// Lists a record's verdict and, unless it is a dry run, rewrites it with
// `rewrite`, which answers false when the record changed in the meantime.
template <typename Rewrite>
void Settle(const std::string& what, const RecordRepair& verdict, const RepairOptions& o,
            Tally& tally, std::ostream& out, const Rewrite& rewrite)
{
    if (!verdict.Touched)
        return;
    if (!verdict.Reason.empty()) {
        ++tally.NotRepairable;
        out << what << " not repairable, left as it is: " << verdict.Reason << "\n";
        return;
    }
    for (const FieldChange& c : verdict.Changes)
        out << what << " " << c.Field << ": " << Quoted(c.Before) << " -> " << Quoted(c.After)
            << "\n";
    if (o.DryRun || rewrite()) {
        ++tally.Repaired;
        return;
    }
    ++tally.NotRepairable;
    out << what
        << " changed while it was being repaired, or its repaired key is taken; left as it is\n";
}

void RepairTexts(const Args& a, std::ostream& out)
{
    const RepairOptions o = ParseRepairOptions(a);
    const std::unique_ptr<ReportStore> store = OpenRepairStore(o);

    const auto inScope = [&o](const std::string& day, const std::string& user,
                              const std::string& repairedUser) {
        return (o.Before.empty() || day < o.Before) &&
               (o.User.empty() || user == o.User || repairedUser == o.User);
    };
    Tally jobs, schemes;
    for (const halvex::server::JobInfo& info : store->ListJobs()) {
        halvex::server::JobRecord repaired;
        const RecordRepair verdict = RepairJob(info.Job, o.AnsiCodePage, repaired);
        if (!inScope(Day(info.CreatedAt), info.Job.UserCode, repaired.UserCode))
            continue;
        Settle("job " + info.JobId, verdict, o, jobs, out,
               [&] { return store->RewriteJobTexts(info.JobId, info.Job, repaired); });
    }
    const std::vector<halvex::server::SchemeRecord> all = store->AllSchemes();
    std::set<std::string> keys;
    const auto key = [](const halvex::server::SchemeRecord& s) {
        return Quoted(s.Creator) + " " + Quoted(s.Programme) + " " + Quoted(s.Name);
    };
    for (const halvex::server::SchemeRecord& scheme : all)
        keys.insert(key(scheme));
    for (const halvex::server::SchemeRecord& scheme : all) {
        halvex::server::SchemeRecord repaired;
        RecordRepair verdict = RepairScheme(scheme, o.AnsiCodePage, repaired);
        if (!inScope(scheme.CreateDate, scheme.Creator, repaired.Creator))
            continue;
        const bool renamed = key(repaired) != key(scheme);
        if (verdict.Touched && verdict.Reason.empty() && renamed && keys.count(key(repaired))) {
            verdict.Reason = "a scheme " + key(repaired) + " exists already";
            verdict.Changes.clear();
        }
        if (verdict.Touched && verdict.Reason.empty() && renamed) {
            keys.erase(key(scheme));
            keys.insert(key(repaired));
        }
        Settle("scheme " + key(scheme), verdict, o, schemes, out,
               [&] { return store->RewriteSchemeTexts(scheme, repaired); });
    }
    const char* done = o.DryRun ? " to repair, " : " repaired, ";
    out << "jobs: " << jobs.Repaired << done << jobs.NotRepairable
        << " not repairable; schemes: " << schemes.Repaired << done << schemes.NotRepairable
        << " not repairable" << (o.DryRun ? "; dry run, nothing changed" : "") << "\n";
}

} // namespace

std::vector<Command> RepairCommands()
{
    return {
        {{"repair", "texts"},
         "--from CP [--dry-run] [--home|--db] [DIR|FILE] [--before] [YYYYMMDD] [--user] [CODE]",
         RepairTexts},
    };
}

} // namespace halvexctl
