/*
 * Formats jobs and their runs as single-line JSON objects. String values go through
 * Variant::ToJson for quoting and escaping, while numbers, booleans and stored JSON fragments are
 * written as they stand. JobDetailLines reads one job's runs and status history from the
 * ReportStore and yields the run lines first, then the status lines.
 */
#include "server/JobJson.h"

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <cstdio>
#include <sstream>

namespace halvex::server {

namespace {

// A zero moment means not set and gives ""; any other value is split by DecodeDate and DecodeTime.
std::string Moment(double value)
{
    if (value == 0)
        return {};
    const qv::DateParts d = qv::DecodeDate(value);
    const qv::TimeParts t = qv::DecodeTime(value);
    // 32 bytes hold the 19 characters and the terminator; snprintf truncates rather than overflows
    // if a field ever has more digits.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                  t.Hour, t.Minute, t.Second);
    return text;
}

std::string Json(const std::string& text)
{
    // Quoting and escaping come from the Variant's JSON form, so a text containing a quote stays
    // valid JSON.
    return qv::Variant(text).ToJson();
}

} // namespace

std::string JobLine(const JobInfo& info)
{
    const JobRecord& j = info.Job;
    std::ostringstream out;
    out << "{\"job\":" << Json(info.JobId) << ",\"program\":" << Json(j.ProgramCode)
        << ",\"user\":" << Json(j.UserCode) << ",\"company\":" << Json(j.CompanyCode)
        << ",\"db\":" << Json(j.CompanyDb) << ",\"mode\":" << j.GenerationMode
        << ",\"start\":" << Json(Moment(j.StartAt))
        << ",\"periodic\":" << (j.Periodic ? "true" : "false");
    if (j.Periodic)
        out << ",\"time\":" << Json(j.DailyTime)
            << ",\"cycle\":" << (j.CycleJson.empty() ? "null" : j.CycleJson)
            << ",\"range\":" << (j.RangeJson.empty() ? "null" : j.RangeJson);
    // The output-type bits are written as a plain number.
    out << ",\"outputs\":" << j.OutputTypes
        << ",\"direct\":" << (info.DirectRun ? "true" : "false");
    if (info.DirectRun)
        out << ",\"computer\":" << Json(j.Computer);
    if (!j.ClientCodePage.empty())
        out << ",\"codePage\":" << Json(j.ClientCodePage);
    // notifyRule is written only when receivers are set and are not "N".
    if (!j.Receivers.empty() && j.Receivers != "N")
        out << ",\"notifyRule\":" << Json(j.NotifyRule);
    out << ",\"created\":" << Json(Moment(info.CreatedAt));
    if (!info.StatusText.empty())
        out << ",\"status\":" << Json(info.StatusText)
            << ",\"statusAt\":" << Json(Moment(info.StatusAt));
    out << ",\"state\":" << Json(info.State) << ",\"runsDone\":" << info.RunsDone;
    // next is omitted rather than written as "" when no run is due.
    if (info.NextRunAt != 0)
        out << ",\"next\":" << Json(Moment(info.NextRunAt));
    // The request is written last, as raw stored JSON or null.
    out << ",\"request\":" << (j.RequestJson.empty() ? "null" : j.RequestJson) << "}";
    return out.str();
}

std::vector<std::string> JobDetailLines(ReportStore& store, const std::string& jobId)
{
    std::vector<std::string> lines;
    for (const RunRecord& r : store.RunsOf(jobId)) {
        std::ostringstream out;
        out << "{\"run\":" << r.Number << ",\"scheduled\":" << Json(Moment(r.ScheduledAt))
            << ",\"started\":" << Json(Moment(r.StartedAt))
            << ",\"finished\":" << Json(Moment(r.FinishedAt)) << ",\"state\":" << Json(r.State)
            << ",\"runner\":" << Json(r.Runner);
        if (!r.Error.empty())
            out << ",\"error\":" << Json(r.Error);
        out << ",\"outputs\":[";
        // Outputs become a comma-separated array, e.g. ["a","b"]; an empty list gives [].
        for (std::size_t i = 0; i < r.Outputs.size(); ++i)
            out << (i ? "," : "") << Json(r.Outputs[i]);
        out << "]}";
        lines.push_back(out.str());
    }
    for (const StatusEntry& s : store.StatusHistory(jobId))
        lines.push_back("{\"at\":" + Json(Moment(s.At)) + ",\"status\":" + Json(s.Text) + "}");
    return lines;
}

} // namespace halvex::server
