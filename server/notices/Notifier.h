#pragma once

#include "server/JobRunner.h"
#include "server/ServerSettings.h"
#include "server/notices/InboxSchema.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvex::server::notices {

// One notice of one receiver on one channel, as the ledger keeps it.
//   state: planned (the run is ending), pending, sending, sent, skipped (the
//   channel is not configured), failed (with the reason in Detail).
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
// failing channel is recorded for its receiver and never fails the job.
class Notifier final : public RunObserver
{
public:
    explicit Notifier(NotifierOptions options);

    void Ending(const ClaimedRun& run, bool succeeded, const std::string& error) override;
    void Ended(const ClaimedRun& run) override;
    void Idle() override;

    // Sends every notice due; the number handled.
    int DeliverPending();
    // The ledger of a job.
    std::vector<NoticeEntry> Ledger(const std::string& jobId) const;

private:
    void ResolvePlanned();
    void Deliver(const NoticeEntry& entry, std::string& state, std::string& detail);
    double Now() const;
    void Log(const std::string& line) const;

    NotifierOptions m_options;
};

} // namespace halvex::server::notices
