#pragma once

#include <filesystem>
#include <string>

namespace qv {

// The user's one reports folder: "reports" in the workspace ($HALVEX_HOME,
// else ~/.local/share/halvex). The workspace's own report server keeps each
// job's outputs there, in a folder named after the job; the job-queue viewer
// puts the reports of other servers' jobs there the same way, and a direct
// query that is not logged as a job writes into its folder "direct".
std::filesystem::path ReportsFolder();
// The folder of one job's reports; "direct" for a run without a job (an
// identification that is not all digits).
std::filesystem::path JobReportsFolder(const std::string& jobId);
// Where the job-queue viewer kept its copies before:
// $XDG_CACHE_HOME (else ~/.cache)/halvex/reports/JOB. Only read.
std::filesystem::path FormerJobReportsFolder(const std::string& jobId);

} // namespace qv
