#pragma once

#include "dates/Schedule.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The schedule a periodic job request carries (its periodic settings
// ["Y", "HH:MM", cycle, range] and, for hourly jobs, the start moment of its
// environment); nothing for a one-time or malformed request.
std::optional<JobSchedule> ScheduleOfRequest(const Variant& request);

// The iCalendar recurrence rule (the RRULE value) that yields exactly the
// schedule's run moments from its first one on, when the cycle can be
// written as one; empty otherwise. An end date becomes an UNTIL in UTC at
// the end of that local day.
std::string RecurrenceRule(const JobSchedule& schedule);

// One periodic job in a calendar.
struct CalendarJob
{
    std::string Uid; // stable for the job, the same in every feed
    std::string Summary;
    std::string Description;
    JobSchedule Schedule;
};

// The UID of a job's events: the job's identification is unique on its
// report server, and the feed and a file saved by the job-queue viewer name
// the job alike, so that a calendar that has both shows it once.
std::string CalendarUidOfJob(const std::string& jobId);

// How many single events a job whose cycle has no recurrence rule gets.
inline constexpr int kCalendarSingleRuns = 50;

// An iCalendar file (RFC 5545) of the jobs: one event with a recurrence
// rule per job where the cycle has one, else its next kCalendarSingleRuns
// run moments after `after` (local time) as single events. Times carry the
// local zone's name with a VTIMEZONE of its transitions; where the zone has
// no name, times are in UTC and every job gets single events. Jobs without
// runs are left out. `stamp` (seconds since 1970) is the DTSTAMP.
std::string CalendarText(const std::vector<CalendarJob>& jobs, std::int64_t stamp,
                         double after = 0);

// The IANA name of the local time zone (TZ, else /etc/localtime), empty when
// it has none.
std::string LocalZoneName();

} // namespace qv
