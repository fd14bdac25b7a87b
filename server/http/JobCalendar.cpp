/*
 * Builds the calendar feed of a user's periodic jobs and the condition text shown with each one.
 * CalendarFeed checks the query keys and the token against source.Key. It then picks the store's
 * jobs of that user and company, and of the database when one is given, that are periodic and
 * scheduled. Each such job becomes a CalendarJob with its uid, program and job id, and the lines
 * that ConditionLines makes from the stored request. The result is returned as a text/calendar
 * attachment.
 */
#include "server/http/JobCalendar.h"

#include "server/JobRunner.h"

#include "dates/CalendarFeed.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/DateTime.h"

namespace halvex::server::http {

namespace {

// Only periodic jobs in one of these four states appear in the feed.
bool IsScheduled(const JobInfo& job)
{
    return job.Job.Periodic &&
           (job.State == JobStates::Periodic || job.State == JobStates::Running ||
            job.State == JobStates::Queued || job.State == JobStates::Due);
}

// Arrays give an empty text, booleans give Y or N, and other values are trimmed of spaces and
// tabs, so an all-blank value becomes empty.
std::string Scalar(const qv::Variant& v)
{
    if (v.IsArray())
        return {};
    if (v.Type() == qv::VarType::Boolean)
        return v.ToBool() ? "Y" : "N";
    std::string text = v.ToString();
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// A condition value as the job-queue viewer shows it: a range as
// "begin ~ end", a list as its keys, a group as its items; empty when
// nothing was entered.
std::string ValueText(const qv::Variant& value)
{
    if (!value.IsArray())
        return Scalar(value);
    // A multi-dimensional or empty array counts as nothing entered.
    if (value.DimCount() != 1 || value.ElementCount() == 0)
        return {};
    const int low = value.LowBound();
    const std::string head = value[low].IsString() ? value[low].ToString() : std::string();
    // A first element of \x04 with two more elements gives the begin ~ end form, and empty when
    // both ends are blank.
    if (head == "\x04" && value.HighBound() >= low + 2) {
        const std::string begin = Scalar(value[low + 1]), end = Scalar(value[low + 2]);
        return begin.empty() && end.empty() ? std::string() : begin + " ~ " + end;
    }
    std::string text;
    // With a \x05 head the marker is skipped and each row gives its first element, joined by ", ":
    // {"\x05", {"A01","x"}, {"B02","y"}} gives "A01, B02". Other arrays join every non-empty
    // element with " / ".
    for (int i = head == "\x05" ? low + 1 : low; i <= value.HighBound(); ++i) {
        const qv::Variant& row = value[i];
        const std::string part = head == "\x05" && row.IsArray() && row.ElementCount() > 0
                                     ? Scalar(row[row.LowBound()])
                                     : Scalar(row);
        if (!part.empty())
            text += (text.empty() ? "" : head == "\x05" ? ", " : " / ") + part;
    }
    return text;
}

} // namespace

std::string ConditionLines(const qv::Variant& request)
{
    std::string lines;
    // The labels are the second element and the values the third; a request with fewer than three
    // elements gives no lines.
    if (!request.IsArray() || request.DimCount() != 1 || request.ElementCount() < 3)
        return lines;
    const qv::Variant& labels = request[request.LowBound() + 1];
    const qv::Variant& values = request[request.LowBound() + 2];
    if (!values.IsArray() || values.DimCount() != 1 || !labels.IsArray() || labels.DimCount() != 1)
        return lines;
    for (int i = values.LowBound(); i <= values.HighBound(); ++i) {
        const std::string value = ValueText(values[i]);
        // Labels and values share indexes; a blank value, or one with no label at its index, is
        // skipped.
        if (value.empty() || i < labels.LowBound() || i > labels.HighBound())
            continue;
        const qv::Variant& l = labels[i];
        const std::string label =
            l.IsArray() && l.ElementCount() > 0 ? l[l.LowBound()].ToString() : l.ToString();
        // A label "Branch" with a value "A01, B02" adds the line "Branch: A01, B02".
        lines += (lines.empty() ? "" : "\n") + label + ": " + value;
    }
    return lines;
}

WebAnswer CalendarFeed(const ReportViewSource& source, const QueryValues& query)
{
    // twice is shared by all five keys, so any key given twice fails the request.
    bool twice = false;
    const std::string culture = QueryValue(query, "Culture", twice);
    const std::string user = QueryValue(query, "UserID", twice);
    const std::string company = QueryValue(query, "CompanyID", twice);
    const std::string db = QueryValue(query, "DbName", twice);
    const std::string token = QueryValue(query, "Token", twice);
    const PageLanguage language = LanguageOfCulture(culture);
    if (twice || user.empty() || company.empty())
        return ErrorPage(400, language,
                         HtmlEscape(twice ? "a key is given twice"
                                          : "the keys UserID and CompanyID need a value"));
    // A missing key object or a refused token gives a bare 404 that does not say which.
    if (!source.Key || !source.Key->AcceptsCalendar(token, user, company, db, UnixNow()))
        return ErrorPage(404, language);

    std::vector<qv::CalendarJob> jobs;
    const auto store = source.Store();
    for (const JobInfo& job : store->ListJobs()) {
        // An empty DbName matches every database; a given one is compared ignoring ASCII case.
        if (job.Job.UserCode != user || job.Job.CompanyCode != company ||
            (!db.empty() && !qv::SameTextAscii(job.Job.CompanyDb, db)) || !IsScheduled(job))
            continue;
        try {
            const std::optional<qv::JobSchedule> schedule = ScheduleOf(job.Job);
            // A job without a schedule is left out.
            if (!schedule)
                continue;
            jobs.push_back({qv::CalendarUidOfJob(job.JobId), job.Job.ProgramCode + " " + job.JobId,
                            ConditionLines(qv::Variant::FromJson(job.Job.RequestJson)), *schedule});
        } catch (const std::exception&) {
            // A job whose stored schedule cannot be read is not shown.
        }
    }
    WebAnswer answer;
    answer.Body = qv::CalendarText(jobs, UnixNow(), qv::Now());
    answer.ContentType = "text/calendar; charset=utf-8";
    answer.Attachment = "periodic-jobs.ics";
    return answer;
}

} // namespace halvex::server::http
