#pragma once

#include "server/ReportStore.h"

#include "platform/core/Dispatch.h"

#include <functional>
#include <memory>
#include <string>

namespace halvex::server {

inline constexpr const char* kReportCounterProgId = "ReportCounterS.dmReportCounter";
inline constexpr const char* kSchemeProvider = "pvdConSave";
// A report server that runs report programs in its own process offers its
// object to them under this ProgID, so that they store their outputs there
// and not with the server of the client configuration.
inline constexpr const char* kRunnerServerProgId = "ReportCounterS.RunnerServer";

// True for an output name a job may use: letters, digits, '.', '_' and '-',
// not beginning with '.', at most 128 characters.
bool IsValidOutputName(const std::string& name);

// True for the hidden name an output has while its parts are being written.
bool IsUnfinishedOutputName(const std::string& name);

// What StoreOutput allows an object.
struct OutputRules
{
    // Only the server's own report programs store outputs; an object served
    // to clients over the wire refuses StoreOutput.
    bool MayStore = true;
    // The bytes one job's outputs may take on disk, parts included.
    long long JobQuotaBytes = 1LL << 30;
};

// The report server object. It accepts report jobs, keeps condition schemes
// and answers the user's rights, each call late-bound by name:
//
//   TextEncoding([clientCodePage])   "UNICODE": texts are stored as sent.
//                                    The client's code page (936, 950, 437)
//                                    is kept with the jobs it then requests:
//                                    their reports and notices are written
//                                    in its language.
//   Request(request)                 job identification or "ERROR"
//   Request1(request, computer)      the same, for a run on that computer
//   ErrorDescript()                  what the last failing call found wrong
//   UpdateStatus1(&jobId, text, at)  records a status of a job
//   GetPower([db, user, program, ""]) the rights array 0..5
//   SQLType()                        the store's kind
//   LoadTable([user, program])       "" or an error text; prepares pvdConSave
//   InsertConTable(scheme 0..6)      "" or an error text
//   DeleteConTable(key 0..2)         "" or an error text
//   ChangeConName(oldKey, newKey)    "" or an error text
//
// and the calls of the report programs that produce a job's outputs:
//
//   JobRequest(jobId)                the stored request of the job
//   PreviousRunRows(jobId, suffix)   for the run of that suffix (job day and
//                                    run number) of a periodic job, what its
//                                    report is compared with: ["kept", path of
//                                    the previous run's rows], ["gone", ""] or
//                                    ["first", ""]; "" for other jobs. Only
//                                    the server's own report programs may ask.
//   JobLines([jobId])                the jobs as JSON lines (one job: also
//                                    its runs and status history)
//   CancelJob(jobId), RerunJob(jobId) "" or why not
//   StoreOutput(jobId, name, bytes, append, complete)
//                                    "" or an error text; keeps the bytes as
//                                    the job's output of that name. A large
//                                    output comes in parts: append adds to
//                                    what came before, complete publishes it.
//                                    Until then it has no name that the
//                                    viewers look for. Only the server's
//                                    own report programs may call it, within
//                                    the job's quota.
//
// and the call the condition form gets the web report's address with:
//
//   ReportViewToken(jobId)           the token the web report view asks of an
//                                    address of the job (ViewTokenKey)
//   CalendarFeedToken(user, company, db) the token of the user's calendar
//                                    feed of periodic jobs (/Server/Calendar.ics)
//
// and the calls the job-queue viewer reads a job's outputs with:
//
//   UserJobLines(user)               the jobs of one user as JSON lines
//   JobOutputs(jobId)                the complete outputs [[name, bytes,
//                                    written "YYYY-MM-DD HH:MM:SS"], ...]
//   ReadOutput(jobId, name, offset)  up to 4 MB of an output from offset, as
//                                    bytes; none at its end
//
// and the provider "pvdConSave" with the schemes of the user and program that
// LoadTable prepared. One object serves one client; it is not shared between
// threads.
class dmReportCounter final : public qv::DispatchObject
{
public:
    // Outputs go to one folder per job below outputFolder.
    explicit dmReportCounter(std::unique_ptr<ReportStore> store, std::string outputFolder = {},
                             OutputRules outputRules = {});
    std::string ClassName() const override { return kReportCounterProgId; }

private:
    qv::Variant Request(const qv::Variant& request, const std::string* computer);
    qv::Variant SchemeCall(const char* name, const std::function<std::string()>& body);
    qv::Variant GetPower(const qv::Variant& keys);
    qv::Variant ProviderRecords(const std::string& provider);
    std::string StoreOutput(const std::string& jobId, const std::string& name,
                            const qv::Variant& bytes, bool append, bool complete);
    std::string OutputFolderOf(const std::string& jobId);
    qv::Variant PreviousRunRows(const std::string& jobId, const std::string& suffix);

    std::unique_ptr<ReportStore> m_store;
    std::string m_outputFolder;
    OutputRules m_outputRules;
    std::string m_lastError;
    std::string m_clientCodePage;
    bool m_prepared = false;
    std::string m_preparedUser;
    std::string m_preparedProgram;
};

} // namespace halvex::server
