/*
 * Serves the web view of a job's report and the download of its rows. Both entry points parse the
 * same query with ParseReportViewQuery, which splits MainTable into the job and the run. OwnedJob
 * then checks the store and the token before any file in the job's output folder is touched, and
 * every failure of that check gets the same 404. ReportViewPage shows the saved HTML inside a
 * framed page when it exists; otherwise it picks a waiting, running, failed or cancelled message
 * from the job's state and its run records. Page texts come from a table indexed by TextId and
 * PageLanguage and are escaped before they reach markup.
 */
#include "server/http/ReportView.h"

#include "server/dmReportCounter.h"

#include "outside/ReportSheet/ReportSheet.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/Utf8.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace halvex::server::http {

namespace {

namespace fs = std::filesystem;

// The texts of the pages around a report, in English, simplified and
// traditional Chinese.
enum TextId {
    tTitle,
    tJobLine,
    tWaiting,
    tRunning,
    tRefreshes,
    tFailed,
    tCancelled,
    tNoPage,
    tNotFound,
    tNotFoundDetail,
    tBadRequest,
    tBadRequestDetail,
    tError,
    tDownloads,
    tNoRows,
    // Kept last: its value is the number of texts and sizes kTexts, so a new text goes above it,
    // with its row added at the same place in the table.
    tTextCount
};

// Rows follow TextId and columns follow PageLanguage (English, Simplified, Traditional), so the
// enum's order and the columns must stay aligned; %1 and %2 mark where Text puts its arguments.
const char* const kTexts[tTextCount][3] = {
    {"Report %1", "报表 %1", "報表 %1"},
    {"Job %1, run %2", "作业 %1，第 %2 次", "作業 %1，第 %2 次"},
    {"The report is waiting to be produced.", "报表正在等待生成。", "報表正在等待產生。"},
    {"The report is being produced.", "报表正在生成。", "報表正在產生。"},
    {"This page refreshes itself every %1 seconds.", "本页每 %1 秒自动刷新。",
     "本頁每 %1 秒自動重新整理。"},
    {"The report could not be produced: %1", "报表生成失败：%1", "報表產生失敗：%1"},
    {"The job was cancelled before this report was produced.", "作业已取消，报表未生成。",
     "作業已取消，報表未產生。"},
    {"This report has no web page.", "该报表没有网页输出。", "該報表沒有網頁輸出。"},
    {"Report not found", "找不到报表", "找不到報表"},
    {"There is no report %1 for this user and company.", "该用户和公司没有报表 %1。",
     "該使用者和公司沒有報表 %1。"},
    {"Bad request", "请求无效", "請求無效"},
    {"The address of the report is not complete or not valid: %1", "报表的网址不完整或无效：%1",
     "報表的網址不完整或無效：%1"},
    {"Error", "错误", "錯誤"},
    {"Download the rows:", "下载报表数据：", "下載報表資料："},
    {"This report kept no rows to download.", "该报表没有可下载的数据。",
     "該報表沒有可下載的資料。"},
};

// The html lang attribute for each PageLanguage, in the same column order as kTexts.
const char* const kLangTags[3] = {"en", "zh-CN", "zh-TW"};

std::string Text(PageLanguage language, TextId id, const std::string& a1 = {},
                 const std::string& a2 = {})
{
    // The language's integer value picks the column, so PageLanguage values must stay 0 to 2.
    std::string text = kTexts[id][static_cast<int>(language)];
    // Only the first %1 and the first %2 are replaced, %1 before %2; 2 is the length of each mark.
    // Example: tJobLine with "42" and "3" gives "Job 42, run 3".
    for (const auto& [mark, value] : {std::pair{"%1", &a1}, std::pair{"%2", &a2}}) {
        const auto at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, 2, *value);
    }
    return text;
}

// A text with its arguments, ready for a page.
std::string HtmlText(PageLanguage language, TextId id, const std::string& a1 = {},
                     const std::string& a2 = {})
{
    // Arguments are escaped together with the text, since they can come from the query (reason,
    // MainTable) or from the store (error text).
    return HtmlEscape(Text(language, id, a1, a2));
}

std::string Page(PageLanguage language, const std::string& title, const std::string& head,
                 const std::string& body)
{
    std::ostringstream page;
    // Title, head and body go into the page as they are, so callers must hand in markup that is
    // already escaped.
    page << "<!DOCTYPE html>\n<html lang=\"" << kLangTags[static_cast<int>(language)]
         << "\"><head><meta charset=\"utf-8\"><title>" << title << "</title>\n"
         << "<style>body{font-family:'Noto Sans CJK SC',sans-serif;font-size:13px;margin:24px}"
            "header.view{border-bottom:1px solid #999;margin-bottom:12px;padding-bottom:6px}"
            "header.view h2{font-size:16px;margin:0}header.view p{margin:4px 0 0;color:#555}"
            "p.message{font-size:15px}</style>\n"
         << head << "</head><body>\n"
         << body << "</body></html>\n";
    return page.str();
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps the bytes as written, so UTF-8 and line ends reach the client unchanged; a
    // file that cannot be opened becomes a store error, which the handlers let propagate.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EStoreError("The report " + path.string() + " cannot be read");
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// The part of a written report between two tags; the whole text when a tag
// is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    bool keepTags)
{
    // When the open tag, its '>' or the close tag is absent, the result is empty, and
    // ReportViewPage then uses the whole report as the body.
    const auto begin = text.find(open);
    if (begin == std::string::npos)
        return {};
    const auto contentBegin = text.find('>', begin);
    const auto end = text.find(close, contentBegin);
    if (contentBegin == std::string::npos || end == std::string::npos)
        return {};
    // The close is searched for only after the open tag's '>'. keepTags returns the tags with
    // their content (used for <style>), otherwise only the content (used for <body>).
    return keepTags ? text.substr(begin, end + close.size() - begin)
                    : text.substr(contentBegin + 1, end - contentBegin - 1);
}

bool HasKey(const QueryValues& query, const char* key)
{
    for (const auto& entry : query)
        if (qv::SameTextAscii(entry.first, key))
            return true;
    return false;
}

bool AllDigits(const std::string& text)
{
    // An empty text is not all digits, so an empty part of MainTable fails the parse.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsActive(const std::string& state)
{
    // States in which the job can still produce a run; in any other job state the view page shows
    // no waiting message.
    return state == JobStates::Queued || state == JobStates::Due || state == JobStates::Running ||
           state == JobStates::Periodic;
}

} // namespace

std::string QueryValue(const QueryValues& query, const char* key, bool& twice)
{
    std::string value;
    int found = 0;
    // Every matching key is counted, but only the first value is kept. twice is only ever raised,
    // never cleared, so one flag collects repeats over several calls.
    for (const auto& [name, v] : query)
        if (qv::SameTextAscii(name, key)) {
            if (found++ == 0)
                value = v;
        }
    twice = twice || found > 1;
    return value;
}

PageLanguage LanguageOfCulture(const std::string& culture)
{
    // Only whole tags match, without regard to case: "ZH-cn" is Simplified, but "zh-Hans-CN" or an
    // empty Culture falls to English.
    for (const char* tag : {"zh-CHS", "zh-Hans", "zh-CN", "zh-SG", "zh"})
        if (qv::SameTextAscii(culture, tag))
            return PageLanguage::Simplified;
    for (const char* tag : {"zh-CHT", "zh-Hant", "zh-TW", "zh-HK", "zh-MO"})
        if (qv::SameTextAscii(culture, tag))
            return PageLanguage::Traditional;
    return PageLanguage::English;
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    // Bytes are read unsigned, so values from 0x80 up compare correctly against 0x80 and 0x20.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        switch (c) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        case '"':
            out += "&quot;";
            ++i;
            continue;
        case '\'':
            out += "&#39;";
            ++i;
            continue;
        default:
            break;
        }
        // An ASCII byte is kept unless it is a control character: "a\x01b" becomes "a?b", while
        // tab and line ends pass.
        if (c < 0x80) {
            // Control characters other than white space have no place in a page.
            out += c < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole, shortest-form UTF-8 character is kept; anything else is
        // replaced, byte by byte.
        const std::size_t length = qv::WholeUtf8Length(text, i);
        // A zero length marks an invalid, overlong or cut-off sequence. Only its first byte is
        // replaced by U+FFFD and the scan resumes at the next byte, so a valid character that
        // follows is still kept.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

bool ParseReportViewQuery(const QueryValues& query, ReportViewRequest& r, std::string& reason)
{
    // One twice flag covers all keys. Culture is read first, so that even a failed parse leaves
    // Language set for the error page.
    bool twice = false;
    r.Culture = QueryValue(query, "Culture", twice);
    r.Language = LanguageOfCulture(r.Culture);
    r.UserId = QueryValue(query, "UserID", twice);
    r.CompanyId = QueryValue(query, "CompanyID", twice);
    r.DbName = QueryValue(query, "DbName", twice);
    r.ReportId = QueryValue(query, "ReportID", twice);
    r.ExtName = QueryValue(query, "ExtName", twice);
    r.MainTable = QueryValue(query, "MainTable", twice);
    r.Token = QueryValue(query, "Token", twice);
    if (twice) {
        reason = "a key is given twice";
        return false;
    }
    // An empty ExtName is what the form sends; the other keys need a value.
    for (const auto& [key, value] :
         {std::pair{"UserID", &r.UserId}, std::pair{"CompanyID", &r.CompanyId},
          std::pair{"ReportID", &r.ReportId}, std::pair{"MainTable", &r.MainTable}})
        if (value->empty()) {
            reason = std::string("the key ") + key + " is missing or empty";
            return false;
        }
    if (!HasKey(query, "ExtName")) {
        reason = "the key ExtName is missing";
        return false;
    }
    // MainTable = ReportID + job + job day (8) + run (4) + ExtName.
    const std::string& table = r.MainTable;
    // Example: ReportID "AB", ExtName "x" and MainTable "AB111122225111122220003x" pass. The
    // prefix is compared without regard to case and the suffix exactly; 13 is at least one
    // character of job plus the day (8) and the run (4).
    if (table.size() < r.ReportId.size() + r.ExtName.size() + 13 ||
        !qv::SameTextAscii(table.substr(0, r.ReportId.size()), r.ReportId) ||
        table.compare(table.size() - r.ExtName.size(), r.ExtName.size(), r.ExtName) != 0) {
        reason = "MainTable is not ReportID, the job, its day, the run and ExtName";
        return false;
    }
    // Here the middle is "111122225111122220003": job "111122225" (everything before the last 12
    // characters), day "11112222", run "0003".
    const std::string middle =
        table.substr(r.ReportId.size(), table.size() - r.ReportId.size() - r.ExtName.size());
    r.JobId = middle.substr(0, middle.size() - 12);
    const std::string day = middle.substr(middle.size() - 12, 8);
    const std::string run = middle.substr(middle.size() - 4);
    // The job must be digits, at least 8 long, and must begin with its day. Run 0000 is refused,
    // so Run is at least 1, and stoi cannot fail on four digits.
    if (!AllDigits(r.JobId) || r.JobId.size() < 8 || r.JobId.compare(0, 8, day) != 0 ||
        !AllDigits(run) || run == "0000") {
        reason = "MainTable is not ReportID, the job, its day, the run and ExtName";
        return false;
    }
    r.Run = std::stoi(run);
    return true;
}

WebAnswer ErrorPage(int status, PageLanguage language, const std::string& detail)
{
    // Statuses other than 404 and 400 get the generic Error title. detail is put in as markup, so
    // callers pass it already escaped, as HtmlText does.
    const TextId title = status == 404 ? tNotFound : status == 400 ? tBadRequest : tError;
    WebAnswer answer;
    answer.Status = status;
    const std::string heading = HtmlEscape(Text(language, title));
    answer.Body =
        Page(language, heading, {},
             "<h1>" + heading + "</h1>\n" +
                 (detail.empty() ? std::string() : "<p class=\"message\">" + detail + "</p>\n"));
    return answer;
}

namespace {

// The job the query names, when the user and company own it and the token
// proves that the address was handed to them.
std::optional<JobInfo> OwnedJob(const ReportViewSource& source, ReportStore& store,
                                const ReportViewRequest& r)
{
    // Without a key or a token nothing is owned, so no report is served when the source has no
    // key.
    if (!source.Key || r.Token.empty())
        return std::nullopt;
    std::vector<JobInfo> jobs = store.ListJobs(&r.JobId);
    if (jobs.empty())
        return std::nullopt;
    // Only the first job listed for the id is checked. User and company are compared exactly; the
    // company database (only when the query gives one) and the program are compared without regard
    // to case. The token is checked last, against the job's own record and the current time.
    const JobInfo& job = jobs.front();
    // The owner, the company and the company database must all be the job's,
    // and the program the one the job ran.
    if (job.Job.UserCode != r.UserId || job.Job.CompanyCode != r.CompanyId ||
        (!r.DbName.empty() && !qv::SameTextAscii(job.Job.CompanyDb, r.DbName)) ||
        !qv::SameTextAscii(job.Job.ProgramCode, r.ReportId) ||
        !source.Key->Accepts(r.Token, job.JobId, job.Job, UnixNow()))
        return std::nullopt;
    return std::move(jobs.front());
}

std::string UrlEncode(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Every byte other than a letter, a digit or - _ . ~ becomes %XX in upper-case hex. So a space
    // becomes %20, and each byte of a UTF-8 character is escaped on its own.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The download address of the report's rows, ready for an href.
std::string DownloadLink(const ReportViewRequest& r, const char* format)
{
    // The query is repeated exactly, with the same token, so ReportDownload passes the same parse
    // and owner check. The whole address is then HTML-escaped, turning each & into &amp; for the
    // attribute.
    return HtmlEscape("/Server/ReportDownload.aspx?UserID=" + UrlEncode(r.UserId) +
                      "&CompanyID=" + UrlEncode(r.CompanyId) + "&DbName=" + UrlEncode(r.DbName) +
                      "&Culture=" + UrlEncode(r.Culture) + "&ReportID=" + UrlEncode(r.ReportId) +
                      "&ExtName=" + UrlEncode(r.ExtName) + "&MainTable=" + UrlEncode(r.MainTable) +
                      "&Token=" + UrlEncode(r.Token) + "&Format=" + format);
}

} // namespace

WebAnswer ReportViewPage(const ReportViewSource& source, const QueryValues& query)
{
    ReportViewRequest r;
    std::string reason;
    if (!ParseReportViewQuery(query, r, reason))
        return ErrorPage(400, r.Language, HtmlText(r.Language, tBadRequestDetail, reason));
    // Built before the store is asked, so that an unknown job, a foreign job, a bad token and a
    // refused name all give this same page.
    const WebAnswer notFound =
        ErrorPage(404, r.Language, HtmlText(r.Language, tNotFoundDetail, r.MainTable));

    // The store connection is held for the rest of the request; RunsOf below uses it again.
    const auto store = source.Store();
    const std::optional<JobInfo> owned = OwnedJob(source, *store, r);
    if (!owned)
        return notFound;
    const JobInfo& job = *owned;

    const std::string title = HtmlText(r.Language, tTitle, job.Job.ProgramCode);
    const std::string jobLine = HtmlText(r.Language, tJobLine, r.JobId, std::to_string(r.Run));
    std::string header = "<header class=\"view\"><h2>" + title + "</h2><p>" + jobLine + "</p>";
    WebAnswer answer;

    // The output's name is the main table's; the parse let through digits
    // and the program's and extension's letters only when they make a name
    // that stays inside the job's folder.
    const std::string name = r.MainTable + ".html";
    if (IsValidOutputName(name)) {
        // Outputs live in OutputFolder/JobId/MainTable.html, with the rows beside them under the
        // same name with .csv.
        const fs::path file = fs::path(source.OutputFolder) / r.JobId / name;
        std::error_code error;
        // A filesystem error leaves the check false, so an unreadable folder falls through to the
        // state messages instead of raising.
        if (fs::is_regular_file(file, error)) {
            // Download links appear only when the CSV exists, which matches the 404 that
            // ReportDownload gives otherwise.
            if (fs::is_regular_file(fs::path(file).replace_extension(".csv"), error))
                header += "<p class=\"downloads\">" + HtmlText(r.Language, tDownloads) +
                          " <a href=\"" + DownloadLink(r, "xlsx") + "\">XLSX</a> <a href=\"" +
                          DownloadLink(r, "csv") + "\">CSV</a></p>";
            header += "</header>\n";
            const std::string report = ReadFile(file);
            // The report's own style moves into the page head and its body into the main element,
            // so the frame's header sits above it.
            const std::string style = Between(report, "<style", "</style>", true);
            std::string body = Between(report, "<body", "</body>", false);
            if (body.empty())
                body = report;
            answer.Body = Page(r.Language, title, style,
                               header + "<main class=\"report\">" + body + "</main>\n");
            return answer;
        }
    } else {
        return notFound;
    }
    header += "</header>\n";

    const std::vector<RunRecord> runs = store->RunsOf(r.JobId);
    const RunRecord* run = nullptr;
    // A run number can have several records; the one with the highest RunId is taken as the
    // latest, and runEnded stays false when there is none.
    for (const RunRecord& one : runs)
        if (one.Number == r.Run && (!run || one.RunId > run->RunId))
            run = &one;
    const bool runEnded = run && (run->State == JobStates::Done || run->State == JobStates::Failed);
    if (run && run->State == JobStates::Failed) {
        answer.Body = Page(r.Language, title, {},
                           header + "<p class=\"message failed\">" +
                               HtmlText(r.Language, tFailed, run->Error) + "</p>\n");
        return answer;
    }
    // A run in progress, or a moment of the schedule not yet reached.
    const bool running = run && run->State == JobStates::Running;
    // Example: a periodic job with RunsDone 2, asked for run 3, which has no record yet, gets the
    // waiting page. That page refreshes every RefreshSeconds until the HTML file appears.
    if (!runEnded && IsActive(job.State) && (running || r.Run > job.RunsDone)) {
        const std::string seconds = std::to_string(source.RefreshSeconds);
        answer.Body =
            Page(r.Language, title, "<meta http-equiv=\"refresh\" content=\"" + seconds + "\">\n",
                 header + "<p class=\"message pending\">" +
                     HtmlText(r.Language, running ? tRunning : tWaiting) + " " +
                     HtmlText(r.Language, tRefreshes, seconds) + "</p>\n");
        return answer;
    }
    // A cancelled job whose run never finished shows the cancelled message.
    if (job.State == JobStates::Cancelled && !runEnded) {
        answer.Body =
            Page(r.Language, title, {},
                 header + "<p class=\"message\">" + HtmlText(r.Language, tCancelled) + "</p>\n");
        return answer;
    }
    // A failed job with no record of this run shows the job's own status text instead of a run
    // error.
    if (job.State == JobStates::Failed && !run) {
        answer.Body = Page(r.Language, title, {},
                           header + "<p class=\"message failed\">" +
                               HtmlText(r.Language, tFailed, job.StatusText) + "</p>\n");
        return answer;
    }
    // Remaining cases, such as a finished run that wrote no HTML output, get a 404 with the
    // no-page text.
    return ErrorPage(404, r.Language, HtmlText(r.Language, tNoPage));
}

WebAnswer ReportDownload(const ReportViewSource& source, const QueryValues& query)
{
    ReportViewRequest r;
    std::string reason;
    bool twice = false;
    // Format has its own twice flag because ParseReportViewQuery starts a fresh one. Its value is
    // compared exactly, so "CSV" is refused.
    const std::string format = QueryValue(query, "Format", twice);
    // When the parse fails, its reason stands and Format is not looked at; either way a non-empty
    // reason gives 400.
    if (ParseReportViewQuery(query, r, reason) && (twice || (format != "csv" && format != "xlsx")))
        reason = "Format must be csv or xlsx";
    if (!reason.empty())
        return ErrorPage(400, r.Language, HtmlText(r.Language, tBadRequestDetail, reason));
    const auto store = source.Store();
    const std::string name = r.MainTable + ".csv";
    // The same 404 as the view page, for any ownership failure and for a name that
    // IsValidOutputName refuses.
    if (!OwnedJob(source, *store, r) || !IsValidOutputName(name))
        return ErrorPage(404, r.Language, HtmlText(r.Language, tNotFoundDetail, r.MainTable));
    const fs::path csv = fs::path(source.OutputFolder) / r.JobId / name;
    std::error_code error;
    if (!fs::is_regular_file(csv, error))
        return ErrorPage(404, r.Language, HtmlText(r.Language, tNoRows));
    WebAnswer answer;
    // The CSV goes out as stored, as an attachment named after the main table.
    if (format == "csv") {
        answer.Body = ReadFile(csv);
        answer.ContentType = "text/csv; charset=utf-8";
        answer.Attachment = name;
        return answer;
    }
    // The workbook is made for the request, beside nothing that stays.
    std::string temporary = (fs::temp_directory_path() / "halvex-sheet-XXXXXX").string();
    // mkstemp replaces the six X's in place, so the string's own buffer is passed. The file is
    // closed at once, and only its unique name is used.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw EStoreError("No temporary file for the workbook");
    ::close(fd);
    // The temporary file is removed on every path: in the handler before the exception is passed
    // on, and after the read when all goes well. Removal errors go into error and are ignored.
    try {
        reportsheet::CsvToXlsx(csv.string(), temporary, r.ReportId);
        answer.Body = ReadFile(temporary);
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
    fs::remove(temporary, error);
    answer.ContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    answer.Attachment = r.MainTable + ".xlsx";
    return answer;
}

} // namespace halvex::server::http
