#pragma once

#include "server/JobRunner.h"
#include "server/ServerSettings.h"
#include "server/notices/InboxSchema.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvex::server::notices {

// One notice of one receiver on one channel, as the ledger keeps it.
//   state: planned (the run is ending), pending, sending, retry (an attempt
//   failed; tried again later), sent, skipped (the channel is not
//   configured), failed (with the reason in Detail).
struct NoticeEntry
{
    std::string Key; // job-run-receiver-channel; also the mail's Message-ID
    std::string JobId;
    int Number = 0;
    std::string Receiver; // R1, R2, ...
    std::string ReceiverId;
    std::string Channel; // inbox, sms, mail
    std::string Address;
    std::string State;
    std::string Detail;
    int Attempts = 0;
    // What a periodic run found changed, as EncodeChanges writes it; empty
    // for other runs.
    std::string Changes;
};

struct NotifierOptions
{
    ServerSettings Settings;
    // The report server's store: the jobs and their runs.
    std::function<std::unique_ptr<ReportStore>()> Store;
    // How long a notice being sent stays with its sender; one left sending by
    // a runner that stopped is sent again after that, with the same key.
    double SendLeaseSeconds = 120;
    long TimeoutSeconds = 30;
    // A notice whose channel failed is tried again after RetrySeconds,
    // doubling each time, until MostAttempts attempts have been made.
    double RetrySeconds = 60;
    int MostAttempts = 5;
    // Notices are sent by a thread of the notifier's own, so that a slow
    // relay never holds the runner; false sends them on the runner's thread
    // in Ended and Idle (tests that stop the process at a chosen point).
    bool Background = true;
    std::function<double()> Now;
    std::function<void(const std::string&)> Log;
    // Called after a channel has delivered a notice and before that is
    // recorded (tests stop the process here).
    std::function<void(const NoticeEntry&)> AfterSend;
};

// Completion notices: when a run of a job with receivers ends (done or
// failed; every run of a periodic job), each receiver is told on the
// channels its Msg letters ask for: the user's inbox in the company database
// (table INBOX), a short message posted to the SMS gateway, a mail through
// the SMTP relay with the report attached. Each notice is in a ledger beside
// the jobs (table notices): it is planned before the run's end is recorded,
// claimed before it is sent and recorded after, so that a runner that stops
// at any point neither loses a notice nor, once it is recorded, sends it
// again. A notice whose sender stopped between sending and recording is sent
// again with the same key: the inbox keeps one row per key, the gateway and
// the mail get the key (form field "key", Message-ID) to drop a repeat. A
// failing channel is recorded for its receiver and never fails the job; it is
// tried again with back-off, the attempts counted in the ledger so that a
// restart goes on where it stopped. A notice that can never go out (a
// receiver who is no user of the job's company, a malformed address) fails
// at once.
//
// Mail addresses and mobile numbers come from the job's receiver list and
// are trusted only that far: one address per receiver, no angle brackets,
// commas or white space, and the receiver must be a user of the company.
//
// A job's delivery rule may hold a produced run's notices back: when its
// report has no records, no nonconforming record, or the same rows as the
// previous run (told from the rows each run keeps). The run is kept as any
// other; its job's status history says why nobody was told. A failed run is
// always told. The notice of a periodic run carries what changed since the
// previous run.
class Notifier final : public RunObserver
{
public:
    explicit Notifier(NotifierOptions options);
    ~Notifier() override;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void Ending(const ClaimedRun& run, bool succeeded, const std::string& error) override;
    void Ended(const ClaimedRun& run) override;
    void Idle() override;

    // Sends every notice due on the calling thread; the number handled.
    int DeliverPending();
    // The ledger of a job.
    std::vector<NoticeEntry> Ledger(const std::string& jobId) const;

private:
    void Wake();
    void Work();
    void ResolvePlanned();
    void Deliver(const NoticeEntry& entry, std::string& state, std::string& detail);
    double Now() const;
    void Log(const std::string& line) const;

    NotifierOptions m_options;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::condition_variable m_wakeUp;
    bool m_woken = false;
    std::thread m_worker;
};

} // namespace halvex::server::notices
