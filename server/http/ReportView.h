#pragma once

#include "server/ReportStore.h"
#include "server/http/ViewToken.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvex::server::http {

// The language of a page, from the address's Culture: "en", "zh-CHS" or
// "zh-CHT" as the condition form sends it (the usual tags for simplified and
// traditional Chinese are read too; anything else is English).
enum class PageLanguage { English, Simplified, Traditional };
PageLanguage LanguageOfCulture(const std::string& culture);

// Text for an HTML page: & < > " ' as entities, and bytes that are no UTF-8
// as U+FFFD, so that nothing a client sends can become markup.
std::string HtmlEscape(const std::string& text);

// An answer of the web server.
struct WebAnswer
{
    int Status = 200;
    std::string Body;
    std::string ContentType = "text/html; charset=utf-8";
    // A file to save rather than show: its name.
    std::string Attachment;
};

// The query keys of /Server/ReportView.aspx, as the condition form builds the
// address: UserID, CompanyID, DbName, Culture, ReportID, ExtName, MainTable,
// IsPageBreak, SendKey, and Token, the proof the report server handed to the
// job's owner (values unescaped; keys compared without regard to case).
// MainTable is the report program, the job, the job's day, the run number
// (four digits) and the extension name, joined.
using QueryValues = std::multimap<std::string, std::string>;

// The value of a query key (compared without regard to case); `twice` is set
// when the key is given more than once.
std::string QueryValue(const QueryValues& query, const char* key, bool& twice);

struct ReportViewRequest
{
    std::string UserId;
    std::string CompanyId;
    std::string DbName;
    std::string ReportId;
    std::string ExtName;
    std::string MainTable;
    std::string Culture;
    std::string Token;
    std::string JobId;
    int Run = 0;
    PageLanguage Language = PageLanguage::English;
};

// Reads the query; on failure answers false with the reason (in English, for
// logs) and the language the error page is written in.
bool ParseReportViewQuery(const QueryValues& query, ReportViewRequest& request,
                          std::string& reason);

// What the report view needs from the report server.
struct ReportViewSource
{
    // A store connection for the length of one request.
    std::function<std::shared_ptr<ReportStore>()> Store;
    // The jobs' outputs, one folder per job.
    std::string OutputFolder;
    // How often a page of a job not yet done asks again, in seconds.
    int RefreshSeconds = 5;
    // Checks the addresses' tokens; without it no report is served.
    std::shared_ptr<const ViewTokenKey> Key;
};

// GET /Server/ReportView.aspx: the job's web page when the user and company
// own the job and the token is valid for it, in a page in the address's
// language; a page that refreshes itself while the job waits or runs; 404 for
// an unknown or foreign job and for a missing, wrong or expired token (the
// same answer, so that other users' jobs cannot be probed), 400 for a
// malformed query. Raises only when the store fails.
WebAnswer ReportViewPage(const ReportViewSource& source, const QueryValues& query);

// GET /Server/ReportDownload.aspx: the report's rows as a spreadsheet, with
// the report view's query and Format=csv (UTF-8) or Format=xlsx; the same
// owner checks and answers; 404 when the run kept no rows.
WebAnswer ReportDownload(const ReportViewSource& source, const QueryValues& query);

// A plain page for an error status, in the given language.
WebAnswer ErrorPage(int status, PageLanguage language, const std::string& detail = {});

} // namespace halvex::server::http
