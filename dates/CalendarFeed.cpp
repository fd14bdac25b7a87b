#include "dates/CalendarFeed.h"

#include "dates/Schedule.h"
#include "env/DateStyle.h"
#include "platform/core/DateTime.h"
#include "platform/core/Utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace qv {

namespace {

const char* const kWeekdays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

struct WallClock
{
    int Year, Month, Day, Hour, Minute, Second;
};

// A local moment to the second (the schedule's sums of fractions of a day
// land a hair beside the second they mean).
WallClock ClockOf(double moment)
{
    const long long seconds = std::llround(moment * 86400.0);
    const long long day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const long long inDay = seconds - day * 86400;
    const DateParts d = DecodeDate(static_cast<double>(day));
    return {d.Year,
            d.Month,
            d.Day,
            static_cast<int>(inDay / 3600),
            static_cast<int>(inDay / 60 % 60),
            static_cast<int>(inDay % 60)};
}

std::string Format(const WallClock& c, bool utc)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", c.Year, c.Month, c.Day, c.Hour,
                  c.Minute, c.Second, utc ? "Z" : "");
    return text;
}

// The UTC instant of a local wall-clock time, as the C library reads the
// local zone.
std::time_t UnixOfLocal(const WallClock& c)
{
    std::tm tm{};
    tm.tm_year = c.Year - 1900;
    tm.tm_mon = c.Month - 1;
    tm.tm_mday = c.Day;
    tm.tm_hour = c.Hour;
    tm.tm_min = c.Minute;
    tm.tm_sec = c.Second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

WallClock UtcClock(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string Number(long long n)
{
    return std::to_string(n);
}

// The cycle's parameters as the server reads them, with the weekday and
// ordinal checked: a rule is written only for what the server runs.
std::string CycleRule(const Variant& cycle)
{
    const int kind = cycle[0].ToInt();
    const Variant& p = cycle[1];
    switch (kind) {
    case 0:
        return "FREQ=DAILY;INTERVAL=" + Number(p.ToInt());
    case 1: {
        const int weekday = p[1].ToInt();
        if (weekday < 0 || weekday > 6)
            return {};
        return "FREQ=WEEKLY;INTERVAL=" + Number(p[0].ToInt()) + ";BYDAY=" + kWeekdays[weekday] +
               ";WKST=SU";
    }
    case 2: {
        const std::string head = "FREQ=MONTHLY;INTERVAL=" + Number(p[1].ToInt()) + ";";
        if (p[0].ToInt() == 1) {
            const int ordinal = p[2].ToInt();
            const int weekday = p[3].ToInt();
            if (ordinal < 0 || ordinal > 4 || weekday < 0 || weekday > 6)
                return {};
            return head + "BYDAY=" + (ordinal == 4 ? "-1" : Number(ordinal + 1)) +
                   kWeekdays[weekday];
        }
        // A day the month does not have is run on its last day: the last
        // of the days from the 28th to the chosen one that the month has.
        const int day = p[2].ToInt();
        if (day >= 1 && day <= 28)
            return head + "BYMONTHDAY=" + Number(day);
        if (day < 1 || day >= 31)
            return head + "BYMONTHDAY=-1";
        std::string days = "28";
        for (int d = 29; d <= day; ++d)
            days += "," + Number(d);
        return head + "BYMONTHDAY=" + days + ";BYSETPOS=-1";
    }
    case 3: {
        // Whole seconds only: a fraction of an hour such as 0.333 has no rule.
        const double seconds = p.ToFloat() * 3600.0;
        const long long whole = std::llround(seconds);
        if (whole < 1 || std::fabs(seconds - static_cast<double>(whole)) > 1e-6)
            return {};
        if (whole % 3600 == 0)
            return "FREQ=HOURLY;INTERVAL=" + Number(whole / 3600);
        if (whole % 60 == 0)
            return "FREQ=MINUTELY;INTERVAL=" + Number(whole / 60);
        return "FREQ=SECONDLY;INTERVAL=" + Number(whole);
    }
    default:
        return {};
    }
}

// TEXT values: backslash, ';', ',' and line breaks escaped; other control
// characters and bytes that are no UTF-8 have no place in a calendar.
std::string EscapeText(const std::string& text)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '\\' || c == ';' || c == ',')
                out += '\\', out += static_cast<char>(c);
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                ; // a CR LF pair is one line break
            else if (c < 0x20 || c == 0x7F)
                out += c == '\t' ? '\t' : ' ';
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole, shortest-form UTF-8 character is kept; anything else is
        // replaced, byte by byte.
        const std::size_t length = WholeUtf8Length(text, i);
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

// A content line folded at 75 octets, never inside a UTF-8 sequence, ended
// with CR LF.
void AddLine(std::string& out, const std::string& line)
{
    std::size_t at = 0;
    std::size_t room = 75;
    while (line.size() - at > room) {
        std::size_t cut = at + room;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == at) // no character starts here: bytes, cut anywhere
            cut = at + room;
        out.append(line, at, cut - at);
        out += "\r\n ";
        at = cut;
        room = 74; // after the leading space
    }
    out.append(line, at, std::string::npos);
    out += "\r\n";
}

std::string OffsetText(long offset)
{
    const int a = static_cast<int>(std::min(offset < 0 ? -offset : offset, 86399L));
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d%02d", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    std::string out = text;
    if (a % 60 != 0) {
        std::snprintf(text, sizeof text, "%02d", a % 60);
        out += text;
    }
    return out;
}

struct ZoneState
{
    long Offset;
    bool Daylight;
    std::string Name;
};

ZoneState ZoneAt(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_gmtoff, tm.tm_isdst > 0, tm.tm_zone ? tm.tm_zone : ""};
}

void AddObservance(std::string& out, std::time_t onset, long offsetFrom, const ZoneState& to)
{
    const char* kind = to.Daylight ? "DAYLIGHT" : "STANDARD";
    AddLine(out, std::string("BEGIN:") + kind);
    AddLine(out, "DTSTART:" + Format(UtcClock(onset + offsetFrom), false));
    AddLine(out, "TZOFFSETFROM:" + OffsetText(offsetFrom));
    AddLine(out, "TZOFFSETTO:" + OffsetText(to.Offset));
    if (!to.Name.empty())
        AddLine(out, "TZNAME:" + EscapeText(to.Name));
    AddLine(out, std::string("END:") + kind);
}

// The local zone's offsets from the start of `fromYear` to the end of
// `toYear`: its state at the start and each change after it, found a day at
// a time and then to the second.
void AddTimeZone(std::string& out, const std::string& name, int fromYear, int toYear)
{
    AddLine(out, "BEGIN:VTIMEZONE");
    AddLine(out, "TZID:" + EscapeText(name));
    const std::time_t begin = UnixOfLocal({fromYear, 1, 1, 0, 0, 0});
    const std::time_t end = UnixOfLocal({toYear + 1, 1, 1, 0, 0, 0});
    ZoneState state = ZoneAt(begin);
    AddObservance(out, begin, state.Offset, state);
    for (std::time_t t = begin; t < end; t += 86400) {
        const ZoneState next = ZoneAt(t + 86400);
        if (next.Offset == state.Offset && next.Daylight == state.Daylight)
            continue;
        std::time_t low = t, high = t + 86400; // the change lies in (low, high]
        while (high - low > 1) {
            const std::time_t middle = low + (high - low) / 2;
            const ZoneState m = ZoneAt(middle);
            (m.Offset == state.Offset && m.Daylight == state.Daylight ? low : high) = middle;
        }
        const ZoneState after = ZoneAt(high);
        AddObservance(out, high, state.Offset, after);
        state = after;
    }
    AddLine(out, "END:VTIMEZONE");
}

// The first `count` run moments after `after`, however many came before.
std::vector<double> RunsAfter(const JobSchedule& s, double after, int count)
{
    for (long long n = 64;; n *= 4) {
        const int asked = static_cast<int>(std::min<long long>(n, INT_MAX / 2));
        const std::vector<double> runs = NextRunDates(s.Start, s.Cycle, s.Range, asked);
        const auto first = std::upper_bound(runs.begin(), runs.end(), after);
        if (runs.end() - first >= count)
            return {first, first + count};
        // All of the schedule is there, or it is too long to walk.
        if (static_cast<int>(runs.size()) < asked || asked >= (1 << 22))
            return {first, runs.end()};
    }
}

} // namespace

std::optional<JobSchedule> ScheduleOfRequest(const Variant& request)
{
    try {
        if (!request.IsArray() || request.DimCount() != 1 || request.ElementCount() < 5)
            return std::nullopt;
        const Variant& env = request[request.LowBound()];
        const Variant& settings = request[request.LowBound() + 3];
        if (!settings.IsArray() || settings.ElementCount() < 4 || settings[0].ToString() != "Y")
            return std::nullopt;
        JobSchedule s;
        s.Cycle = settings[2];
        s.Range = settings[3];
        if (!s.Cycle.IsArray() || s.Cycle.ElementCount() < 2 || !s.Range.IsArray())
            return std::nullopt;
        if (s.Cycle[0].ToInt() == 3) {
            s.Start = env[11].ToDate();
        } else {
            int hour = 0, minute = 0;
            std::sscanf(settings[1].ToString().c_str(), "%d:%d", &hour, &minute);
            const double day = Date8ToDate(s.Range[0].ToString());
            if (day == 0)
                return std::nullopt;
            s.Start = day + (hour * 60 + minute) / 1440.0;
        }
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string RecurrenceRule(const JobSchedule& s)
{
    try {
        std::string rule = CycleRule(s.Cycle);
        if (rule.empty() || NextRunDates(s.Start, s.Cycle, s.Range, 1).empty())
            return {};
        const int ending = s.Range.HighBound() >= 1 ? s.Range[1].ToInt() : 0;
        if (ending == 1)
            rule += ";COUNT=" + Number(s.Range[2].ToInt());
        if (ending == 2) {
            const WallClock last = ClockOf(Date8ToDate(s.Range[2].ToString()) + 1);
            const std::time_t dayEnd = UnixOfLocal(last) - 1;
            rule += ";UNTIL=" + Format(UtcClock(dayEnd), true);
        }
        return rule;
    } catch (const std::exception&) {
        return {};
    }
}

std::string CalendarUidOfJob(const std::string& jobId)
{
    return "job-" + jobId + "@halvex-report-server";
}

std::string LocalZoneName()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path zones = "/usr/share/zoneinfo";
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        // A name below the zone folder, not a path or a POSIX rule.
        if (!name.empty() && name[0] != '/' && name.find("..") == std::string::npos &&
            fs::is_regular_file(zones / name, error))
            return name;
        return {};
    }
    const fs::path target = fs::read_symlink("/etc/localtime", error);
    if (error)
        return {};
    const std::string text = target.string();
    const auto at = text.find("zoneinfo/");
    return at == std::string::npos ? std::string() : text.substr(at + 9);
}

std::string CalendarText(const std::vector<CalendarJob>& jobs, std::int64_t stamp, double after)
{
    const std::string zone = LocalZoneName();
    const std::string stampText =
        "DTSTAMP:" + Format(UtcClock(static_cast<std::time_t>(stamp)), true);
    const auto when = [&](double moment) {
        if (!zone.empty())
            return ";TZID=" + zone + ":" + Format(ClockOf(moment), false);
        return ":" + Format(UtcClock(UnixOfLocal(ClockOf(moment))), true);
    };
    std::string events;
    int fromYear = INT_MAX, toYear = INT_MIN;
    const auto event = [&](const std::string& uid, const CalendarJob& job, double moment,
                           const std::string& rule) {
        AddLine(events, "BEGIN:VEVENT");
        AddLine(events, "UID:" + EscapeText(uid));
        AddLine(events, stampText);
        AddLine(events, "DTSTART" + when(moment));
        if (!rule.empty())
            AddLine(events, "RRULE:" + rule);
        AddLine(events, "SUMMARY:" + EscapeText(job.Summary));
        if (!job.Description.empty())
            AddLine(events, "DESCRIPTION:" + EscapeText(job.Description));
        AddLine(events, "END:VEVENT");
        const int year = ClockOf(moment).Year;
        fromYear = std::min(fromYear, year);
        // A rule runs on: the zone is written for some years past its start.
        toYear = std::max(toYear, rule.empty() ? year : year + 10);
    };
    for (const CalendarJob& job : jobs) {
        try {
            const std::string rule = zone.empty() ? std::string() : RecurrenceRule(job.Schedule);
            if (!rule.empty()) {
                event(job.Uid, job,
                      NextRunDates(job.Schedule.Start, job.Schedule.Cycle, job.Schedule.Range, 1)
                          .front(),
                      rule);
                continue;
            }
            // Single runs: each its own event, named by the job and the
            // moment so that the same run keeps its UID from feed to feed.
            for (const double moment : RunsAfter(job.Schedule, after, kCalendarSingleRuns)) {
                const std::string at = Format(ClockOf(moment), false);
                const auto dot = job.Uid.find('@');
                const std::string uid = dot == std::string::npos ? job.Uid + "-" + at
                                                                 : job.Uid.substr(0, dot) + "-" +
                                                                       at + job.Uid.substr(dot);
                event(uid, job, moment, {});
            }
        } catch (const std::exception&) {
            // A job whose schedule cannot be read has no events.
        }
    }
    std::string out;
    AddLine(out, "BEGIN:VCALENDAR");
    AddLine(out, "VERSION:2.0");
    AddLine(out, "PRODID:-//Halvex//Report server//EN");
    AddLine(out, "CALSCALE:GREGORIAN");
    AddLine(out, "METHOD:PUBLISH");
    if (!zone.empty() && fromYear <= toYear)
        AddTimeZone(out, zone, fromYear, toYear);
    out += events;
    AddLine(out, "END:VCALENDAR");
    return out;
}

} // namespace qv
