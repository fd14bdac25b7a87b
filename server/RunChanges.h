#pragma once

// When a job's completion notice goes out, and what a periodic run tells of
// the run before it.

#include "server/ReportStore.h"

#include "outside/ReportSheet/RowChanges.h"

#include <optional>
#include <string>

namespace halvex::server {

// The delivery rule of a job's completion notices.
namespace NotifyRules {
inline constexpr const char* Always = "always";
inline constexpr const char* Records = "records";             // the report has records
inline constexpr const char* Changed = "changed";             // it differs from the previous run
inline constexpr const char* Nonconforming = "nonconforming"; // it holds a nonconforming record
} // namespace NotifyRules

bool IsNotifyRule(const std::string& rule);

// The rule the receiver list carries: the attribute Rule of its root,
//   <Root Rule="records"><R1 .../></Root>
// The receivers are read from the root's children and their attributes
// only, so a server that knows no rules reads the list as before; the
// request's fixed positions (sEnvSetting 1..14) have no room for it. A list
// without the attribute, with an unknown rule, or that is no XML: "always".
std::string NotifyRuleOfReceivers(const std::string& receiverXml);

// The name a run's outputs take: program, job, job day, run and extension.
std::string RunReportKey(const JobRecord& job, const std::string& jobId, int number);

// The rows the run of that number kept: <output folder>/<job>/<key>.csv.
std::string KeptRowsPath(const std::string& outputFolder, const JobRecord& job,
                         const std::string& jobId, int number);

// The run a periodic run is compared with: the latest earlier run that was
// produced. Its kept rows, or why there are none.
struct PreviousRows
{
    reportsheet::ChangeBasis Basis = reportsheet::ChangeBasis::FirstRun;
    std::string CsvPath; // when Basis is Compared
};
PreviousRows LocatePreviousRows(ReportStore& store, const std::string& outputFolder,
                                const std::string& jobId, const JobRecord& job, int number);

// The changes of a produced run against the run before it; nothing when the
// run kept no rows to tell from.
std::optional<reportsheet::RowChanges> ChangesOfRun(ReportStore& store,
                                                    const std::string& outputFolder,
                                                    const std::string& jobId, const JobRecord& job,
                                                    int number);

// Why a run's notice is held back under the rule, in the language of the code
// page ("无记录，未通知"); empty when it goes out. Without changes to judge
// by, it goes out.
std::string SilentReason(const std::string& rule,
                         const std::optional<reportsheet::RowChanges>& changes,
                         const std::string& codePage);

// The status a run held back by its job's rule leaves in the job's history
// (the queue viewer shows it): "第 2 次：无记录，未通知".
std::string SilentRunStatus(const std::string& reason, int number, const std::string& codePage);

// The line a notice of a periodic run carries: the three counts, or why there
// are none.
std::string ChangeSummary(const reportsheet::RowChanges& changes, const std::string& codePage);

// The three counts as the notices' ledger keeps them, and back: "basis new
// gone newNonconforming".
std::string EncodeChanges(const reportsheet::RowChanges& changes);
std::optional<reportsheet::RowChanges> DecodeChanges(const std::string& text);

} // namespace halvex::server
