#pragma once

#include "server/ReportStore.h"

#include <string>
#include <vector>

namespace halvex::server {

// A job as one JSON object on one line: its fields, state, schedule and
// status, the request last in the canonical JSON of variants. Moments are
// written "YYYY-MM-DD HH:MM:SS" in the server's local time.
std::string JobLine(const JobInfo& job);

// The lines `jobs show` prints after the job's own: one per run, then one
// per recorded status.
std::vector<std::string> JobDetailLines(ReportStore& store, const std::string& jobId);

} // namespace halvex::server
