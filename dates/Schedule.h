#pragma once

#include "platform/core/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Periodic schedules. The cycle setting is [kind, parameters]:
//   0  every n days                 n (text)
//   1  every n weeks on a weekday   [n (text), weekday 0 Sunday .. 6 Saturday]
//   2  every m months on day d      [0, m (text), d (text)]
//   2  every m months on the o-th   [1, m (text), o 0..3 first..fourth, 4 last,
//      weekday                         weekday 0..6]
//   3  every h hours                h (a real number)
// The cycle range is [start yyyymmdd, 0] (no end), [start, 1, runs] or
// [start, 2, end yyyymmdd].

// The first run date yyyymmdd on or after the start date; empty for the
// hourly kind (it starts at the moment of submission) and on any failure.
std::string CalcFirstRunDate(std::string_view start8, const Variant& cycleSetting);

// The first `count` run moments of a periodic job, as the server runs it.
// For kinds 0 to 2, `start` is the start date with the daily run time as its
// fraction; for kind 3 it is the moment of submission. The runs stop after
// the range's number of runs or after its end date (inclusive). An unreadable
// setting gives no runs.
std::vector<double> NextRunDates(double start, const Variant& cycleSetting, const Variant& cycleRange, int count);

// The schedule of a periodic job: its run moments are NextRunDates(Start,
// Cycle, Range, n), in the server's local time.
struct JobSchedule
{
    double Start = 0; // the start date at the daily run time; the submission for hourly jobs
    Variant Cycle;
    Variant Range;
};

} // namespace qv
