/*
 * Sends completion notices of report runs to the users' inbox, through an SMS gateway or through
 * an SMTP relay, keeping one ledger row per run, receiver and channel in an SQLite or PostgreSQL
 * table. Ending plans the rows in state planned, Ended turns them pending, and ResolvePlanned
 * settles plans left behind by a stopped runner. DeliverPending claims one due row at a time under
 * a lease, hands it to Deliver and writes back sent, skipped, retry or failed. The work runs on a
 * background thread woken by Wake and by a poll, or directly inside Wake when no background thread
 * was asked for.
 */
#include "server/notices/Notifier.h"

#include "host/ErpStore.h"
#include "host/SqliteErpStore.h"

#include "server/RunChanges.h"
#include "server/notices/Receivers.h"
#include "server/notices/SmsText.h"

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace halvex::server::notices {

namespace {

namespace fs = std::filesystem;

// Moments are counted in days, so a span in seconds is scaled by this before it is added to Now().
// For example, a lease of 60 seconds adds 60/86400 of a day.
constexpr double kSecond = 1.0 / 86400.0;
// The longest wait between two attempts of a notice.
constexpr double kLongestRetrySeconds = 3600;

// A notice that can never go out as it is: failed at once, not retried.
class ENoticeRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One plain mail address: local part, "@", a domain of letters, digits,
// hyphens and dots. Nothing that could name a second recipient or end the
// address early (angle brackets, commas, semicolons, quotes, white space).
bool IsMailAddress(const std::string& address)
{
    // At most 254 characters in all and at most 64 before the single @, with neither side empty.
    // "a@b" passes, while "a@@b" and "@b" fail.
    const auto at = address.find('@');
    if (address.size() > 254 || at == std::string::npos || at == 0 || at > 64 ||
        address.find('@', at + 1) != std::string::npos || at + 1 == address.size())
        return false;
    for (std::size_t i = 0; i < at; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c == 0x7f || std::strchr("<>,;:()[]\\\"", c))
            return false;
    }
    const std::string domain = address.substr(at + 1);
    // The domain may not start with a dot or a hyphen, end with a dot, or hold two dots in a row,
    // so "a@b..c" and "a@-b" fail.
    if (domain.front() == '.' || domain.back() == '.' || domain.front() == '-' ||
        domain.find("..") != std::string::npos)
        return false;
    for (const char c : domain)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    return true;
}

// The ledger's connection for the length of a call: the report server's own
// store, an SQLite file (waiting for other writers as long as the store's
// settings say) or a PostgreSQL database.
std::unique_ptr<host::ErpStore> OpenLedger(const SqliteSettings& database, bool create = false)
{
    // A PostgreSQL address ignores create. An SQLite file is made only when create is true, which
    // only the constructor passes.
    if (host::ErpStore::IsPostgresAddress(database.Path))
        return host::ErpStore::Open(database.Path, host::ErpStore::Access::ReadWrite);
    auto store = std::make_unique<host::SqliteErpStore>(
        database.Path, create ? host::SqliteDb::Mode::Create : host::SqliteDb::Mode::ReadWrite);
    // The busy time-out makes SQLite wait for other writers instead of failing at once.
    sqlite3_busy_timeout(store->Db().Handle(), database.BusyTimeoutMs);
    return store;
}

// A statement of the ledger whose parameters are bound in a chain.
class Statement
{
public:
    // Wraps an ErpStatement so that binds can chain, as in s.Bind(1, a).Bind(2, b). Bind indexes
    // start at 1 like the SQL's ?1, while Text and Int columns start at 0.
    Statement(const host::ErpStore& ledger, const std::string& sql) : m_s(ledger, sql) {}

    template <typename T>
    Statement& Bind(int i, const T& value)
    {
        m_s.Bind(i, value);
        return *this;
    }
    bool Step() { return m_s.Step(); }
    void Reset() { m_s.Reset(); }
    std::string Text(int i) const { return m_s.Text(i); }
    long long Int(int i) const { return m_s.Integer(i); }

private:
    host::ErpStatement m_s;
};

// One row per notice key, whose state moves from planned to pending to sending and ends as sent,
// skipped, retry or failed. lease_until holds both the sending lease and the moment a retry is
// due, and the index on state and lease_until serves the claim in DeliverPending.
constexpr const char* kLedgerSchema =
    "CREATE TABLE IF NOT EXISTS notices (notice_key TEXT PRIMARY KEY, job_id TEXT NOT NULL, "
    "number BIGINT NOT NULL, run_id BIGINT NOT NULL, receiver TEXT NOT NULL, "
    "receiver_id TEXT NOT NULL, channel TEXT NOT NULL, address TEXT NOT NULL, "
    "succeeded BIGINT NOT NULL, error TEXT NOT NULL, state TEXT NOT NULL, "
    "detail TEXT NOT NULL DEFAULT '', attempts BIGINT NOT NULL DEFAULT 0, "
    "lease_until DOUBLE PRECISION NOT NULL DEFAULT 0, updated_at DOUBLE PRECISION NOT NULL); "
    "CREATE INDEX IF NOT EXISTS notices_state ON notices(state, lease_until); "
    "CREATE INDEX IF NOT EXISTS notices_job ON notices(job_id)";

// The column added when periodic runs began to tell what changed: ledgers
// made before get it on first use.
void AddChangesColumn(host::ErpStore& ledger, bool postgres)
{
    if (postgres) {
        ledger.Exec(
            "ALTER TABLE notices ADD COLUMN IF NOT EXISTS changes TEXT NOT NULL DEFAULT ''");
        return;
    }
    Statement has(ledger, "SELECT 1 FROM pragma_table_info('notices') WHERE name = 'changes'");
    if (has.Step())
        return;
    try {
        ledger.Exec("ALTER TABLE notices ADD COLUMN changes TEXT NOT NULL DEFAULT ''");
    } catch (const std::exception&) {
        // Another notifier added it at the same moment.
        Statement again(ledger,
                        "SELECT 1 FROM pragma_table_info('notices') WHERE name = 'changes'");
        // If the column is still missing, the ALTER failed for some other reason, and its
        // exception is passed on.
        if (!again.Step())
            throw;
    }
}

// ReadEntry reads columns by position in this order, and both the claim's RETURNING clause and
// Ledger's SELECT use this list.
constexpr const char* kEntryColumns =
    "notice_key, job_id, number, receiver, receiver_id, channel, address, state, detail, "
    "attempts, succeeded, error, changes";

NoticeEntry ReadEntry(const Statement& s)
{
    NoticeEntry e;
    e.Key = s.Text(0);
    e.JobId = s.Text(1);
    e.Number = static_cast<int>(s.Int(2));
    e.Receiver = s.Text(3);
    e.ReceiverId = s.Text(4);
    e.Channel = s.Text(5);
    e.Address = s.Text(6);
    e.State = s.Text(7);
    e.Detail = s.Text(8);
    e.Attempts = static_cast<int>(s.Int(9));
    // Columns 10 and 11, succeeded and error, are not stored in the entry. DeliverPending reads
    // them from the claim itself.
    e.Changes = s.Text(12);
    return e;
}

std::string RunSuffix(int number)
{
    // The run number as four digits, wrapping at 10000: 7 gives "0007" and 12345 gives "2345".
    char text[16];
    std::snprintf(text, sizeof text, "%04d", number % 10000);
    return text;
}

// The notice's text in the language of the client that submitted the job.
struct NoticeText
{
    std::string Subject;
    std::string Body;
};

NoticeText MakeText(const std::string& codePage, const JobRecord& job, const std::string& jobId,
                    int number, bool succeeded, const std::string& error,
                    const std::string& changes)
{
    // The code page picks one of three texts, and any code page other than the two tested gets the
    // last one.
    const std::string run = std::to_string(number);
    NoticeText t;
    if (codePage == "437") {
        t.Subject = "Report " + job.ProgramCode + (succeeded ? " is done" : " failed") + " (job " +
                    jobId + ", run " + run + ")";
        t.Body = t.Subject + (succeeded ? "." : ": " + error);
    } else if (codePage == "950") {
        t.Subject = "報表 " + job.ProgramCode + (succeeded ? " 已完成" : " 產生失敗") + "（作業 " +
                    jobId + "，第 " + run + " 次）";
        t.Body = t.Subject + (succeeded ? "。" : "：" + error);
    } else {
        t.Subject = "报表 " + job.ProgramCode + (succeeded ? " 已完成" : " 生成失败") + "（作业 " +
                    jobId + "，第 " + run + " 次）";
        t.Body = t.Subject + (succeeded ? "。" : "：" + error);
    }
    // The change summary is added only for a successful run, and only when DecodeChanges yields
    // counts.
    if (const auto counts = DecodeChanges(changes); counts && succeeded)
        t.Body += "\n" + ChangeSummary(*counts, codePage);
    return t;
}

std::string Base64(const std::string& data)
{
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Each whole group of three bytes becomes four characters. One or two remaining bytes become
    // two or three characters, padded with = to four, so "a" ends in "==" and "ab" ends in one
    // "=".
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(v >> shift) & 63];
    }
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size())
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A header value without line breaks, so that no text can add a header.
std::string HeaderValue(std::string text)
{
    // Carriage returns and line feeds become spaces, and every other character is kept.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string LocalMoment(double moment)
{
    // Formatted the way the inbox's CREATED column expects, YYYY-MM-DD HH:MM:SS, from the date and
    // time parts of the moment.
    const qv::DateParts d = qv::DecodeDate(moment);
    const qv::TimeParts t = qv::DecodeTime(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                  t.Hour, t.Minute, t.Second);
    return text;
}

class Curl
{
public:
    // One easy handle per request. The destructor frees it together with the header list, the
    // recipient list and the MIME tree attached to it.
    Curl() : m_curl(curl_easy_init())
    {
        if (!m_curl)
            throw std::runtime_error("libcurl could not start a request");
        // NOSIGNAL keeps libcurl from using signals for its time-outs when it runs on a worker
        // thread. Discard swallows the response body instead of letting libcurl write it to
        // standard output.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Curl::Discard);
    }
    ~Curl()
    {
        curl_slist_free_all(m_headers);
        curl_slist_free_all(m_recipients);
        curl_mime_free(m_mime);
        curl_easy_cleanup(m_curl);
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    CURL* operator*() const { return m_curl; }
    // Gives up at once when the flag is raised (the notifier stops).
    void AbortWhen(const std::atomic<bool>* flag)
    {
        // Progress callbacks are off by default. Turning them on lets Progress check the flag
        // during the transfer, and its non-zero return aborts the transfer.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, flag);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &Curl::Progress);
    }
    void Header(const std::string& line) { m_headers = curl_slist_append(m_headers, line.c_str()); }
    void Recipient(const std::string& to)
    {
        m_recipients = curl_slist_append(m_recipients, to.c_str());
    }
    curl_mime* Mime()
    {
        if (!m_mime)
            m_mime = curl_mime_init(m_curl);
        return m_mime;
    }
    // Empty when it went through; else why not.
    std::string Perform()
    {
        // The lists and the MIME data are attached only here, so every header and recipient added
        // before Perform is sent.
        if (m_headers)
            curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        if (m_recipients)
            curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, m_recipients);
        if (m_mime)
            curl_easy_setopt(m_curl, CURLOPT_MIMEPOST, m_mime);
        const CURLcode code = curl_easy_perform(m_curl);
        if (code != CURLE_OK)
            return m_error[0] ? m_error : curl_easy_strerror(code);
        return {};
    }

private:
    static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
    static int Progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
    }
    CURL* m_curl;
    char m_error[CURL_ERROR_SIZE] = {};
    curl_slist* m_headers = nullptr;
    curl_slist* m_recipients = nullptr;
    curl_mime* m_mime = nullptr;
};

} // namespace

Notifier::Notifier(NotifierOptions options) : m_options(std::move(options))
{
    // Without a clock in the options, qv::Now supplies the current moment.
    if (!m_options.Now)
        m_options.Now = [] { return qv::Now(); };
    // The static makes curl_global_init run once per process, however many notifiers are built.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curlReady;
    // The ledger is created and migrated before the worker starts, so Work never meets a missing
    // table or column.
    const auto ledger = OpenLedger(m_options.Settings.Database, true);
    ledger->Exec(kLedgerSchema);
    AddChangesColumn(*ledger, host::ErpStore::IsPostgresAddress(m_options.Settings.Database.Path));
    if (m_options.Background)
        m_worker = std::thread([this] { Work(); });
}

Notifier::~Notifier()
{
    {
        // m_stopping is set under the lock so the worker cannot miss the notify between its check
        // and its wait. The same flag also ends DeliverPending's loop and, through AbortWhen,
        // aborts a transfer in progress.
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wakeUp.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void Notifier::Wake()
{
    // Without a background thread, the caller delivers everything due itself, and any exception
    // reaches the caller.
    if (!m_options.Background) {
        DeliverPending();
        return;
    }
    {
        std::lock_guard guard(m_lock);
        m_woken = true;
    }
    m_wakeUp.notify_all();
}

// The sender's thread: delivers whatever is due when woken, and looks again
// now and then for notices whose retry has come.
void Notifier::Work()
{
    // The poll interval is half the retry interval, kept between 50 ms and 5 s. RetrySeconds 30
    // gives 5 s, and RetrySeconds 0.2 gives 100 ms.
    const auto poll = std::chrono::milliseconds(
        static_cast<long long>(1000 * std::clamp(m_options.RetrySeconds / 2, 0.05, 5.0)));
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // The flag is cleared before delivering, so a Wake that arrives meanwhile sets it again
        // and the wait below returns at once for another round.
        m_woken = false;
        lock.unlock();
        try {
            DeliverPending();
        } catch (const std::exception& e) {
            // A failed round is logged and the loop goes on, and the next wake or poll tries
            // again.
            Log(std::string("notices: ") + e.what());
        }
        lock.lock();
        m_wakeUp.wait_for(lock, poll, [this] { return m_stopping || m_woken; });
    }
}

double Notifier::Now() const
{
    return m_options.Now();
}

void Notifier::Log(const std::string& line) const
{
    if (m_options.Log)
        m_options.Log(line);
}

void Notifier::Ending(const ClaimedRun& run, bool succeeded, const std::string& error)
{
    std::vector<Receiver> receivers;
    try {
        // Receivers that cannot be parsed mean this run sends no notices. This is logged once and
        // does not fail the run.
        receivers = ParseReceivers(run.Job.Receivers);
    } catch (const EReceiverError& e) {
        Log("job " + run.JobId + ": no completion notices: " + e.what());
        return;
    }
    if (receivers.empty())
        return;
    // What the rule judges by, and what the notice tells: from the rows the
    // run kept, against those of the run before it.
    std::string changes;
    // Changes are worked out only for a successful run that is periodic or has a rule other than
    // Always. A failed run skips this step and is planned as it is.
    if (succeeded && (run.Job.Periodic || run.Job.NotifyRule != NotifyRules::Always)) {
        const auto store = m_options.Store();
        const auto found =
            ChangesOfRun(*store, m_options.Settings.OutputFolder, run.JobId, run.Job, run.Number);
        const std::string codePage = LanguageOfJob(run.Job, m_options.Settings.UICodePage);
        const std::string silent = SilentReason(run.Job.NotifyRule, found, codePage);
        // When the rule keeps the run silent, the reason goes into the job status and no notice
        // row is planned at all.
        if (!silent.empty()) {
            store->UpdateJobStatus(run.JobId, SilentRunStatus(silent, run.Number, codePage), Now());
            Log("job " + run.JobId + " run " + std::to_string(run.Number) +
                ": no completion notices by the rule \"" + run.Job.NotifyRule + "\"");
            return;
        }
        // Only periodic runs carry the encoded changes into the notice text.
        if (found && run.Job.Periodic)
            changes = EncodeChanges(*found);
    }
    const auto ledger = OpenLedger(m_options.Settings.Database);
    ledger->Begin();
    try {
        // A run of the same moment that ended before (its runner stopped
        // before recording it) planned the same keys: the plan follows the
        // latest run until the notices are sent.
        Statement plan(
            *ledger, "INSERT INTO notices (notice_key, job_id, number, run_id, receiver, "
                     "receiver_id, channel, address, succeeded, error, state, updated_at, changes) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'planned', ?11, ?12) "
                     "ON CONFLICT(notice_key) DO UPDATE SET run_id = excluded.run_id, "
                     "succeeded = excluded.succeeded, error = excluded.error, "
                     "changes = excluded.changes, "
                     "updated_at = excluded.updated_at WHERE notices.state = 'planned'");
        for (const Receiver& r : receivers) {
            // Each receiver gives up to three rows, one per wanted channel. The inbox row's
            // address is the user id; the others use the mobile number or the mail address.
            const std::pair<bool, std::pair<const char*, const std::string*>> channels[] = {
                {r.Inbox, {"inbox", &r.Id}},
                {r.Sms, {"sms", &r.Mobile}},
                {r.ByMail, {"mail", &r.Mail}}};
            for (const auto& [wanted, channel] : channels) {
                if (!wanted)
                    continue;
                // A key joins the job, the run suffix, the receiver element and the channel. For
                // example, job J1, run 7, element E and channel sms make "J1-0007-E-sms".
                const std::string key =
                    run.JobId + "-" + RunSuffix(run.Number) + "-" + r.Element + "-" + channel.first;
                plan.Bind(1, key)
                    .Bind(2, run.JobId)
                    .Bind(3, static_cast<long long>(run.Number))
                    .Bind(4, run.RunId)
                    .Bind(5, r.Element)
                    .Bind(6, r.Id)
                    .Bind(7, std::string(channel.first))
                    .Bind(8, *channel.second)
                    .Bind(9, static_cast<long long>(succeeded ? 1 : 0))
                    .Bind(10, error)
                    .Bind(11, Now())
                    .Bind(12, changes);
                // One statement is stepped and reset for each row inside one transaction, so
                // either every planned row is written or none is.
                plan.Step();
                plan.Reset();
            }
        }
        ledger->Commit();
    } catch (...) {
        // On any failure the transaction is rolled back and the exception rethrown, so the caller
        // sees the failure and no partial plan remains.
        ledger->Rollback();
        throw;
    }
}

void Notifier::Ended(const ClaimedRun& run)
{
    {
        const auto ledger = OpenLedger(m_options.Settings.Database);
        // Only rows still planned for this run id become pending. Plans of an earlier run at the
        // same moment already carry this run id through the upsert in Ending.
        Statement ready(*ledger, "UPDATE notices SET state = 'pending', updated_at = ?2 WHERE "
                                "run_id = ?1 AND state = 'planned'");
        ready.Bind(1, run.RunId).Bind(2, Now());
        ready.Step();
    }
    Wake();
}

void Notifier::Idle()
{
    // Stray plans are settled first, so those that become pending go out in the same wake.
    ResolvePlanned();
    Wake();
}

void Notifier::ResolvePlanned()
{
    // Plans whose runner stopped around the end of the run: the store says
    // how the run ended, or that it was abandoned and will run again.
    std::vector<std::pair<std::string, long long>> planned;
    {
        // The pairs are collected and the ledger closed before the store is queried, so no ledger
        // connection is held during those calls.
        const auto ledger = OpenLedger(m_options.Settings.Database);
        Statement s(*ledger, "SELECT DISTINCT job_id, run_id FROM notices WHERE state = 'planned'");
        while (s.Step())
            planned.emplace_back(s.Text(0), s.Int(1));
    }
    if (planned.empty())
        return;
    const auto store = m_options.Store();
    for (const auto& [jobId, runId] : planned) {
        std::string state;
        // The state of the matching run record, or empty when the store no longer lists the run.
        for (const RunRecord& run : store->RunsOf(jobId))
            if (run.RunId == runId)
                state = run.State;
        const auto ledger = OpenLedger(m_options.Settings.Database);
        // For a done or failed run, the plan goes out with the outcome the store recorded, which
        // overwrites succeeded.
        if (state == JobStates::Done || state == JobStates::Failed) {
            Statement s(*ledger, "UPDATE notices SET state = 'pending', succeeded = ?2 WHERE "
                                "run_id = ?1 AND state = 'planned'");
            s.Bind(1, runId).Bind(2, static_cast<long long>(state == JobStates::Done ? 1 : 0));
            s.Step();
        } else if (state == "abandoned" || state == "superseded") {
            Statement s(*ledger, "DELETE FROM notices WHERE run_id = ?1 AND state = 'planned'");
            s.Bind(1, runId);
            s.Step();
        }
    }
}

int Notifier::DeliverPending()
{
    // Counts every claimed notice, whether sent or not. The count is returned when nothing more is
    // due or the notifier stops.
    int handled = 0;
    // The store is opened for the first notice that needs it and reused for the rest of this call.
    std::unique_ptr<ReportStore> store;
    while (!m_stopping) {
        NoticeEntry entry;
        bool succeeded = false;
        std::string runError;
        const double now = Now();
        {
            // Claimed in one statement: two runners never send one notice at
            // once, and one left sending by a stopped runner is taken again
            // once its lease has ended. The state is checked again on the
            // row itself: on PostgreSQL two runners may pick the same notice,
            // and the one that waited for the other's change must then see
            // that it is taken.
            const auto ledger = OpenLedger(m_options.Settings.Database);
            // A row is due when it is pending, or when it is sending or retry and its lease_until
            // has passed. For retry rows, that field holds the retry moment.
            const std::string due = "(state = 'pending' OR (state IN ('sending', 'retry') AND "
                                    "lease_until < ?1))";
            // Takes the due row with the oldest updated_at, raises its attempts and sets a lease
            // of SendLeaseSeconds. The row's columns come back in kEntryColumns order.
            Statement claim(*ledger,
                            "UPDATE notices SET state = 'sending', attempts = attempts + 1, "
                            "lease_until = ?2, updated_at = ?1 WHERE notice_key = (SELECT "
                            "notice_key FROM notices WHERE " +
                                due + " ORDER BY updated_at LIMIT 1) AND " + due +
                                " RETURNING " + kEntryColumns);
            claim.Bind(1, now).Bind(2, now + m_options.SendLeaseSeconds * kSecond);
            // No returned row means either nothing is due or another runner won the race for the
            // row that was picked.
            if (!claim.Step()) {
                // Another runner took the one picked: look for the next.
                Statement more(*ledger, "SELECT 1 FROM notices WHERE " + due + " LIMIT 1");
                more.Bind(1, now);
                if (more.Step())
                    continue;
                return handled;
            }
            entry = ReadEntry(claim);
            succeeded = claim.Int(10) != 0;
            runError = claim.Text(11);
        }
        ++handled;
        std::string state = "failed";
        std::string detail;
        double retryAt = 0;
        const int most = std::max(1, m_options.MostAttempts);
        // Attempts exceed the limit only when a row left in sending is claimed again after its
        // lease lapsed, because a failed attempt at the limit already ends as failed below.
        if (entry.Attempts > most) {
            detail = "given up after " + std::to_string(most) +
                     " attempts: the sender stopped while sending";
        } else {
            try {
                if (!store)
                    store = m_options.Store();
                const auto job = store->FindJob(entry.JobId);
                if (!job)
                    throw ENoticeRefused("the job is gone");
                // From here on, entry.State and entry.Detail carry the run's outcome and error
                // into Deliver, not the ledger's own state and detail.
                entry.State = succeeded ? "done" : "failed";
                entry.Detail = runError;
                Deliver(entry, state, detail);
                // AfterSend is called only for notices that were sent.
                if (state == "sent" && m_options.AfterSend)
                    m_options.AfterSend(entry);
            } catch (const ENoticeRefused& e) {
                // A refused notice fails at once, however many attempts are left.
                state = "failed";
                detail = e.what();
            } catch (const std::exception& e) {
                // The relay, the gateway or a database may be back later.
                if (entry.Attempts < most) {
                    state = "retry";
                    // The wait doubles with each attempt, starting from RetrySeconds and capped at
                    // 3600 s. With RetrySeconds 60, attempts 1, 2 and 3 wait 60, 120 and 240 s.
                    // The shift is capped at 20.
                    const double wait =
                        std::min(kLongestRetrySeconds,
                                 m_options.RetrySeconds *
                                     static_cast<double>(1LL << std::min(entry.Attempts - 1, 20)));
                    retryAt = Now() + wait * kSecond;
                    detail = std::string(e.what()) + " (attempt " + std::to_string(entry.Attempts) +
                             " of " + std::to_string(most) + ")";
                } else {
                    detail = "given up after " + std::to_string(most) + " attempts: " + e.what();
                }
            }
        }
        // A fresh ledger connection records the result, and only a row still in sending changes.
        // lease_until becomes the retry moment for a retry and 0 otherwise.
        const auto ledger = OpenLedger(m_options.Settings.Database);
        Statement done(*ledger, "UPDATE notices SET state = ?2, detail = ?3, updated_at = ?4, "
                                "lease_until = ?5 WHERE notice_key = ?1 AND state = 'sending'");
        done.Bind(1, entry.Key).Bind(2, state).Bind(3, detail).Bind(4, Now()).Bind(5, retryAt);
        done.Step();
        // Every outcome other than sent is logged with its detail, skipped ones included.
        if (state != "sent")
            Log("job " + entry.JobId + ": the " + entry.Channel + " notice to " + entry.ReceiverId +
                " is " + state + ": " + detail);
    }
    return handled;
}

namespace {

// Notices go only to users of the job's company.
void CheckReceiver(const ServerSettings& settings, const JobRecord& job, const std::string& id)
{
    // An empty id is refused before any database is opened.
    if (id.empty())
        throw ENoticeRefused("the receiver has no user number");
    std::string file;
    try {
        file = CompanyDatabaseFile(settings, job.CompanyDb);
    } catch (const std::exception& e) {
        // A company database that cannot be located makes the notice fail rather than retry.
        throw ENoticeRefused("the receiver " + id + " cannot be checked: " + e.what());
    }
    const auto company = host::ErpStore::Open(file, host::ErpStore::Access::ReadOnly);
    bool known = false;
    // A company database without QVRMA has no known users, so every receiver there is refused.
    if (company->HasTable("QVRMA")) {
        host::ErpStatement user(*company, "SELECT 1 FROM QVRMA WHERE MA001 = ?1");
        user.Bind(1, id);
        known = user.Step();
    }
    if (!known)
        throw ENoticeRefused("the receiver " + id + " is no user of the company database " +
                             job.CompanyDb);
}

} // namespace

void Notifier::Deliver(const NoticeEntry& entry, std::string& state, std::string& detail)
{
    const ServerSettings& settings = m_options.Settings;
    // Deliver relies on DeliverPending having found the job just before this call.
    const auto store = m_options.Store();
    const JobRecord job = *store->FindJob(entry.JobId);
    const bool succeeded = entry.State == "done";
    const NoticeText text = MakeText(LanguageOfJob(job, settings.UICodePage), job, entry.JobId,
                                     entry.Number, succeeded, entry.Detail, entry.Changes);
    // The report key names the run's outputs. The inbox row stores it, and the mail looks for the
    // run's PDF under it.
    const std::string report = RunReportKey(job, entry.JobId, entry.Number);
    const long timeout = m_options.TimeoutSeconds;

    if (entry.Channel == "inbox") {
        std::string file;
        try {
            // An inbox whose company database cannot be located is skipped rather than refused, so
            // the notice is logged without counting as failed.
            file = CompanyDatabaseFile(settings, job.CompanyDb);
        } catch (const std::exception& e) {
            state = "skipped";
            detail = e.what();
            return;
        }
        CheckReceiver(settings, job, entry.ReceiverId);
        // The company's data may be an SQLite file or a PostgreSQL database.
        const auto company = host::ErpStore::Open(file, host::ErpStore::Access::ReadWrite);
        // The inbox table and its index are created on demand in the company database before the
        // insert.
        company->Exec(kInboxSchema);
        // One row per key, however often it comes.
        host::ErpStatement add(*company, "INSERT INTO INBOX (NOTICE_KEY, USER_ID, JOB_ID, RUN, PROGRAM, OUTCOME, "
                                         "TEXT, REPORT, CREATED) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                                         "ON CONFLICT DO NOTHING");
        add.Bind(1, entry.Key);
        add.Bind(2, entry.ReceiverId);
        add.Bind(3, entry.JobId);
        add.Bind(4, static_cast<long long>(entry.Number));
        add.Bind(5, job.ProgramCode);
        add.Bind(6, succeeded ? "done" : "failed");
        add.Bind(7, text.Body);
        add.Bind(8, report);
        add.Bind(9, LocalMoment(Now()));
        add.Step();
        // An insert that hit an existing key still counts as sent, so a notice delivered again
        // after a lapsed lease ends the same way.
        state = "sent";
        return;
    }

    if (entry.Channel == "sms") {
        // Without a gateway the notice is skipped for good instead of retried.
        if (settings.Notices.SmsUrl.empty()) {
            state = "skipped";
            detail = "no SMS gateway is configured ([Notices] SmsUrl)";
            return;
        }
        if (entry.Address.empty())
            throw ENoticeRefused("the receiver has no mobile number");
        // Only up to 32 characters of digits, plus, hyphen and space are accepted; anything else
        // is refused as no mobile number.
        if (entry.Address.size() > 32 ||
            entry.Address.find_first_not_of("+0123456789- ") != std::string::npos)
            throw ENoticeRefused("\"" + entry.Address + "\" is no mobile number");
        CheckReceiver(settings, job, entry.ReceiverId);
        // A text the gateway's charset cannot carry under the refusing policy,
        // or settings the server does not understand, fail the same way on
        // every attempt: the notice fails at once rather than being retried.
        std::string bytes;
        try {
            bytes = SmsGatewayText(text.Body, settings.Notices, entry.Key);
        } catch (const std::exception& e) {
            throw ENoticeRefused(e.what());
        }
        Curl curl;
        curl.AbortWhen(&m_stopping);
        // The number, the text and the key are URL-encoded into a form body. Each escaped string
        // is freed as soon as the form is built.
        char* to = curl_easy_escape(*curl, entry.Address.c_str(), 0);
        char* body = curl_easy_escape(*curl, bytes.data(), static_cast<int>(bytes.size()));
        char* key = curl_easy_escape(*curl, entry.Key.c_str(), 0);
        const std::string form = std::string("key=") + key + "&to=" + to + "&text=" + body;
        curl_free(to);
        curl_free(body);
        curl_free(key);
        curl_easy_setopt(*curl, CURLOPT_URL, settings.Notices.SmsUrl.c_str());
        // COPYPOSTFIELDS makes libcurl keep its own copy of the form.
        curl_easy_setopt(*curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
        curl_easy_setopt(*curl, CURLOPT_TIMEOUT, timeout);
        // The same notice key goes with every attempt, so the gateway can recognise a repeat.
        curl.Header("Idempotency-Key: " + entry.Key);
        // Transport failures and answers outside 200 to 299 raise plain errors, so DeliverPending
        // retries them.
        const std::string failure = curl.Perform();
        if (!failure.empty())
            throw std::runtime_error("the SMS gateway " + settings.Notices.SmsUrl +
                                     " cannot be reached: " + failure);
        long status = 0;
        curl_easy_getinfo(*curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            throw std::runtime_error("the SMS gateway answered " + std::to_string(status));
        state = "sent";
        return;
    }

    if (entry.Channel == "mail") {
        // Without a relay the notice is skipped for good instead of retried.
        if (settings.Notices.SmtpUrl.empty()) {
            state = "skipped";
            detail = "no SMTP relay is configured ([Notices] SmtpUrl)";
            return;
        }
        if (entry.Address.empty())
            throw ENoticeRefused("the receiver has no mail address");
        if (!IsMailAddress(entry.Address))
            throw ENoticeRefused("\"" + entry.Address + "\" is no single mail address");
        CheckReceiver(settings, job, entry.ReceiverId);
        Curl curl;
        curl.AbortWhen(&m_stopping);
        curl_easy_setopt(*curl, CURLOPT_URL, settings.Notices.SmtpUrl.c_str());
        // The envelope sender and the recipient are written in angle brackets, after HeaderValue
        // has removed any line breaks from header text.
        curl_easy_setopt(*curl, CURLOPT_MAIL_FROM, ("<" + settings.Notices.MailFrom + ">").c_str());
        curl_easy_setopt(*curl, CURLOPT_TIMEOUT, timeout);
        if (!settings.Notices.SmtpUser.empty()) {
            curl_easy_setopt(*curl, CURLOPT_USERNAME, settings.Notices.SmtpUser.c_str());
            curl_easy_setopt(*curl, CURLOPT_PASSWORD, settings.Notices.SmtpPassword.c_str());
        }
        curl.Recipient("<" + HeaderValue(entry.Address) + ">");
        // The Date header is in UTC, written in the day, month and year form that mail headers
        // use.
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
        curl.Header(std::string("Date: ") + date);
        curl.Header("From: <" + HeaderValue(settings.Notices.MailFrom) + ">");
        curl.Header("To: <" + HeaderValue(entry.Address) + ">");
        // The subject is sent as a UTF-8 Base64 encoded word, so non-ASCII text survives in the
        // mail header.
        curl.Header("Subject: =?UTF-8?B?" + Base64(text.Subject) + "?=");
        // The Message-ID is built from the notice key, so every attempt of one notice carries the
        // same id.
        curl.Header("Message-ID: <" + entry.Key + "@halvex-reports>");
        // The plain-text body is the first MIME part.
        curl_mimepart* part = curl_mime_addpart(curl.Mime());
        curl_mime_data(part, text.Body.c_str(), CURL_ZERO_TERMINATED);
        curl_mime_type(part, "text/plain; charset=utf-8");
        // The PDF is attached only for a successful run whose file exists. Without the file, the
        // mail goes out with the text alone.
        const fs::path pdf = fs::path(settings.OutputFolder) / entry.JobId / (report + ".pdf");
        std::error_code error;
        if (succeeded && fs::is_regular_file(pdf, error)) {
            curl_mimepart* attachment = curl_mime_addpart(curl.Mime());
            curl_mime_filedata(attachment, pdf.c_str());
            curl_mime_type(attachment, "application/pdf");
            curl_mime_encoder(attachment, "base64");
        }
        const std::string failure = curl.Perform();
        if (!failure.empty())
            throw std::runtime_error("the mail to " + entry.Address + " cannot be sent through " +
                                     settings.Notices.SmtpUrl + ": " + failure);
        state = "sent";
        return;
    }
    // Any other channel name raises a plain error, which DeliverPending handles like a delivery
    // failure.
    throw std::runtime_error("no channel " + entry.Channel);
}

// Reads one job's notice rows, ordered by run number, receiver and channel, through the same
// column list that the claim uses.
std::vector<NoticeEntry> Notifier::Ledger(const std::string& jobId) const
{
    const auto ledger = OpenLedger(m_options.Settings.Database);
    Statement s(*ledger, (std::string("SELECT ") + kEntryColumns +
                         " FROM notices WHERE job_id = ?1 ORDER BY number, receiver, channel")
                            .c_str());
    s.Bind(1, jobId);
    std::vector<NoticeEntry> entries;
    while (s.Step())
        entries.push_back(ReadEntry(s));
    return entries;
}

} // namespace halvex::server::notices
