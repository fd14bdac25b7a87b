// Any bytes as the query of a web report address ("key=value&..."): reading
// it never fails or crashes, what it accepts has the main table's shape, no
// token made of the same bytes is taken for a job's, and escaped text holds
// no markup.
#include "server/http/ReportView.h"
#include "server/http/ViewToken.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const halvex::server::http::ViewTokenKey& Key()
{
    static const auto key = halvex::server::http::ViewTokenKey::InFolder(
        (std::filesystem::temp_directory_path() / "halvex-fuzz-report-view").string());
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halvex::server::http;
    const std::string text(reinterpret_cast<const char*>(data), size);
    QueryValues query;
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('&', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(begin, end - begin);
        const auto equals = pair.find('=');
        query.emplace(pair.substr(0, equals),
                      equals == std::string::npos ? std::string() : pair.substr(equals + 1));
        begin = end + 1;
    }
    ReportViewRequest request;
    std::string reason;
    if (ParseReportViewQuery(query, request, reason)) {
        const std::string& table = request.MainTable;
        if (request.Run < 1 || request.Run > 9999 || request.JobId.size() < 8 ||
            request.JobId.find_first_not_of("0123456789") != std::string::npos ||
            table.compare(request.ReportId.size(), request.JobId.size(), request.JobId) != 0 ||
            table.compare(table.size() - request.ExtName.size(), request.ExtName.size(),
                          request.ExtName) != 0)
            std::abort();
        halvex::server::JobRecord job;
        job.UserCode = request.UserId;
        job.CompanyCode = request.CompanyId;
        job.CompanyDb = request.DbName;
        if (Key().Accepts(request.Token, request.JobId, job, 0) &&
            request.Token != Key().Token(request.JobId, job, std::stoll(request.Token)))
            std::abort();
    } else if (reason.empty()) {
        std::abort();
    }
    if (HtmlEscape(text).find_first_of("<>\"'") != std::string::npos)
        std::abort();
    return 0;
}
