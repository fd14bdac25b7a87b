/*
 * Builds the per-user report folders from environment variables, falling back to the home folder
 * and then to the working folder.
 */
#include "env/ReportsFolder.h"

#include <cstdlib>

namespace qv {

namespace {

std::filesystem::path HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives ".", so the paths become relative to the working folder.
    return home && *home ? std::filesystem::path(home) : std::filesystem::path(".");
}

} // namespace

std::filesystem::path ReportsFolder()
{
    if (const char* workspace = std::getenv("HALVEX_HOME"); workspace && *workspace)
        return std::filesystem::path(workspace) / "reports";
    return HomeFolder() / ".local/share/halvex/reports";
}

std::filesystem::path JobReportsFolder(const std::string& jobId)
{
    // Job identifications are digits; anything else is no job's folder.
    const bool isJob = !jobId.empty() && jobId.find_first_not_of("0123456789") == std::string::npos;
    // "12" gives reports/12; "", "a1" or "-3" give reports/direct.
    return ReportsFolder() / (isJob ? jobId : std::string("direct"));
}

std::filesystem::path FormerJobReportsFolder(const std::string& jobId)
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::filesystem::path base =
        cache && *cache ? std::filesystem::path(cache) : HomeFolder() / ".cache";
    // The job identification is used as given, without the digit check.
    return base / "halvex/reports" / jobId;
}

} // namespace qv
