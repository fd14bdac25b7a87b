// Date styles, relative date rules, separated fields and schedules.
#include "tools/halvexctl/Command.h"

#include "dates/RelativeDate.h"
#include "dates/Schedule.h"
#include "env/DateStyle.h"
#include "env/StrUtils.h"
#include "platform/core/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace halvexctl {

namespace {

// Accepts only styles 0 to 5 inclusive; anything else is a UsageError, so the usage is printed.
int ParseStyle(const std::string& text)
{
    const int style = ParseInteger(text, "STYLE");
    if (style < 0 || style > 5)
        throw UsageError("STYLE must be 0 to 5: " + text);
    return style;
}

double ParseDay8(const std::string& text)
{
    // Date8ToDate answers 0 for text it cannot read, and a zero date is taken as bad input.
    const double date = qv::Date8ToDate(text);
    if (date == 0)
        throw UsageError("not an 8-digit date (yyyymmdd): " + text);
    return date;
}

// yyyymmdd, or yyyymmddhhnn for a start with its time of day.
double ParseStart(const std::string& text)
{
    // Twelve characters mean a time follows the day: hh at offset 8 and nn at offset 10. For
    // example, 202603011430 gives day 20260301 plus 14:30.
    if (text.size() == 12) {
        const int hour = ParseInteger(text.substr(8, 2), "hour");
        const int minute = ParseInteger(text.substr(10, 2), "minute");
        if (hour > 23 || minute > 59)
            throw UsageError("not a time of day: " + text.substr(8));
        // The time of day is added as a fraction of a day to the whole-day date value, which the
        // schedule command later detects with floor.
        return ParseDay8(text.substr(0, 8)) + qv::EncodeTime(hour, minute, 0);
    }
    return ParseDay8(text);
}

// Gives yyyymmdd, plus " hh:nn" when withTime is set. For example, a run at 14:30 on 1 March 2026
// prints "20260301 14:30".
std::string Moment(double moment, bool withTime)
{
    const qv::TimeParts t = qv::DecodeTime(moment);
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d", t.Hour, t.Minute);
    return qv::DateToDate8(moment) + (withTime ? time : "");
}

} // namespace

// The date, field and schedule subcommands. Each handler reads its positional arguments with at(),
// which throws std::out_of_range when one is missing, and writes one value per line.
std::vector<Command> DateCommands()
{
    return {
        {{"date", "shift"}, "DAY8 UNIT N",
         [](const Args& a, std::ostream& out) { out << qv::ShiftDate(a.at(0), a.at(1), ParseInteger(a.at(2), "N")) << "\n"; }},
        {{"date", "rule"}, "BASE COUNT UNIT KIND DAYS",
         [](const Args& a, std::ostream& out) { out << qv::EvaluateRule(a.at(0), a.at(1), a.at(2), a.at(3), a.at(4)) << "\n"; }},
        {{"date", "format"}, "STYLE SEP DAY8",
         [](const Args& a, std::ostream& out) {
             out << qv::FormatDateStyle(ParseStyle(a.at(0)), a.at(1), ParseDay8(a.at(2))) << "\n";
         }},
        {{"date", "parse"}, "TEXT STYLE SEP",
         [](const Args& a, std::ostream& out) {
             // An unreadable text gives 0, which is printed as "0" rather than as a date.
             const double date = qv::ParseDateStyle(a.at(0), ParseStyle(a.at(1)), a.at(2));
             out << (date == 0 ? std::string("0") : qv::DateToDate8(date)) << "\n";
         }},
        {{"date", "valid"}, "TEXT",
         [](const Args& a, std::ostream& out) { out << (qv::IsValidDate8(a.at(0)) ? "true" : "false") << "\n"; }},
        {{"field", "get"}, "TEXT SEP INDEX",
         [](const Args& a, std::ostream& out) {
             // Text and separator are unescaped so that control characters can be given on the
             // command line; the field is escaped again so it prints on one line.
             out << Escape(qv::GetField(Unescape(a.at(0)), Unescape(a.at(1)), ParseInteger(a.at(2), "INDEX"))) << "\n";
         }},
        {{"field", "count"}, "TEXT SEP",
         [](const Args& a, std::ostream& out) { out << qv::FieldCount(Unescape(a.at(0)), Unescape(a.at(1))) << "\n"; }},
        {{"schedule", "first-run"}, "START8 CYCLE",
         [](const Args& a, std::ostream& out) {
             // The value is only validated; the raw START8 text is what CalcFirstRunDate receives.
             ParseDay8(a.at(0));
             out << qv::CalcFirstRunDate(a.at(0), qv::Variant::FromJson(a.at(1))) << "\n";
         }},
        {{"schedule", "next"}, "START CYCLE RANGE COUNT",
         [](const Args& a, std::ostream& out) {
             const double start = ParseStart(a.at(0));
             const qv::Variant cycle = qv::Variant::FromJson(a.at(1));
             const int count = ParseInteger(a.at(3), "COUNT");
             if (count < 0)
                 throw UsageError("COUNT must not be negative");
             // Daily kinds print dates, unless a run time was given; hourly runs print moments.
             const bool hourly = cycle.IsArray() && cycle.ElementCount() > 0 && cycle.Elements()[0] == qv::Variant(3);
             const bool withTime = hourly || start != std::floor(start);
             // RANGE is read as JSON as well, and COUNT limits how many run moments are printed.
             for (const double run : qv::NextRunDates(start, cycle, qv::Variant::FromJson(a.at(2)), count))
                 out << Moment(run, withTime) << "\n";
         }},
    };
}

} // namespace halvexctl
