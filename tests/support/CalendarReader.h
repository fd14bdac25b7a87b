#pragma once

// A calendar file read back by Debian's python3-icalendar (and dateutil for
// the recurrence rules) through tests/support/read_calendar.py: what a
// calendar program would show, not what our writer meant. Tests that use
// it define CALENDAR_READER as the script's path.
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// What the independent reader made of a calendar, by job (the part of the
// UID before the run's moment).
struct ReadEvent
{
    std::string Summary, Description;
    bool Rule = false;
    std::vector<std::string> Runs;
};
struct ReadCalendar
{
    std::map<std::string, ReadEvent> Jobs;
    std::map<std::string, int> EventsOf;
    std::vector<std::string> Errors;
};

inline std::string JsonText(const std::string& json)
{
    return qv::Variant::FromJson(json).ToString();
}

inline ReadCalendar ReadBack(const std::string& text, int runs)
{
    char path[] = "/tmp/calendar-test-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ReadCalendar read;
    const std::string command = std::string("/usr/bin/python3 ") + CALENDAR_READER + " " + path +
                                " " + std::to_string(runs) + " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    ::unlink(path);
    std::istringstream lines(out);
    ReadEvent* event = nullptr;
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "EVENT") {
            // "case-N@..." or, for a single run, "case-N-<moment>@...".
            std::string job = value.substr(0, value.find('@'));
            if (const auto dash = job.find('-', 5); dash != std::string::npos)
                job.resize(dash);
            ++read.EventsOf[job];
            event = &read.Jobs[job];
        } else if (event && key == "SUMMARY") {
            event->Summary = JsonText(value);
        } else if (event && key == "DESCRIPTION") {
            event->Description = JsonText(value);
        } else if (event && key == "RULE") {
            event->Rule = value == "yes";
        } else if (event && key == "AT") {
            event->Runs.push_back(value);
        } else {
            read.Errors.push_back(line);
        }
    }
    return read;
}

// A local moment as the reader prints it, to the second.
inline std::string LocalMoment(double moment)
{
    const long long seconds = std::llround(moment * 86400.0);
    const qv::DateParts d = qv::DecodeDate(static_cast<double>(seconds / 86400));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", d.Year, d.Month, d.Day,
                  seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

} // namespace testsupport
