#!/usr/bin/python3
"""Reads an iCalendar file back with Debian's icalendar and dateutil, not
with the code that wrote it, and prints what a calendar would show:

    EVENT <uid>
    SUMMARY <text as JSON>
    DESCRIPTION <text as JSON>
    RULE yes|no
    AT YYYY-MM-DD HH:MM:SS      one line a run, in the local zone (TZ)
    ERROR <what is wrong>

usage: read_calendar.py FILE [RUNS]   (RUNS: how many runs of a rule)
"""
import json
import os
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import icalendar
from dateutil.rrule import rrulestr


def main():
    data = open(sys.argv[1], "rb").read()
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    local = ZoneInfo(os.environ.get("TZ", "UTC").lstrip(":"))
    calendar = icalendar.Calendar.from_ical(data)
    if calendar.get("VERSION") != "2.0":
        print("ERROR no VERSION 2.0")
    zones = set()
    for zone in calendar.walk("VTIMEZONE"):
        check_zone(zone)
        zones.add(str(zone["TZID"]))
    for event in calendar.walk("VEVENT"):
        for required in ("UID", "DTSTAMP", "DTSTART"):
            if required not in event:
                print("ERROR an event without", required)
        print("EVENT", str(event["UID"]))
        print("SUMMARY", json.dumps(str(event.get("SUMMARY", "")), ensure_ascii=False))
        print("DESCRIPTION", json.dumps(str(event.get("DESCRIPTION", "")), ensure_ascii=False))
        tzid = event["DTSTART"].params.get("TZID")
        if tzid and tzid not in zones:
            print("ERROR no VTIMEZONE for", tzid)
        start = aware(event.decoded("DTSTART"))
        if "RRULE" in event:
            print("RULE yes")
            rule = event["RRULE"].to_ical().decode()
            runs = []
            for moment in rrulestr(rule, dtstart=start):
                runs.append(moment)
                if len(runs) >= limit:
                    break
        else:
            print("RULE no")
            runs = [start]
        for moment in runs:
            print("AT", moment.astimezone(local).strftime("%Y-%m-%d %H:%M:%S"))


def aware(moment):
    """The moment with a zone that keeps wall-clock arithmetic right (the
    reader's pytz zones carry one fixed offset)."""
    if moment.tzinfo is None:
        print("ERROR a floating time", moment)
        return moment
    name = getattr(moment.tzinfo, "zone", None)
    if name and name != "UTC":
        return moment.replace(tzinfo=None).replace(tzinfo=ZoneInfo(name))
    return moment.astimezone(timezone.utc)


def check_zone(zone):
    """Each observance's offset is the zone's own after its onset."""
    tzid = str(zone["TZID"])
    real = ZoneInfo(tzid)
    for part in zone.subcomponents:
        onset = part.decoded("DTSTART")
        before = part.decoded("TZOFFSETFROM")
        after = part.decoded("TZOFFSETTO")
        instant = onset.replace(tzinfo=timezone.utc) - before
        actual = (instant + timedelta(seconds=1)).astimezone(real).utcoffset()
        if actual != after:
            print("ERROR", tzid, "at", onset, "has", actual, "not", after)


if __name__ == "__main__":
    main()
