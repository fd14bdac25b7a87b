#pragma once

#include "server/http/ReportView.h"

#include "platform/core/Variant.h"

namespace halvex::server::http {

// GET /Server/Calendar.ics?UserID=&CompanyID=&DbName=&Culture=&Token=: the
// user's periodic jobs in the company (and company database) as an
// iCalendar file, for a calendar to subscribe to. The token is the one the
// report server hands the signed-in user (CalendarFeedToken); a missing,
// wrong or expired token and another user's token get the 404 of an unknown
// report, 400 a malformed query. Raises only when the store fails.
WebAnswer CalendarFeed(const ReportViewSource& source, const QueryValues& query);

// The conditions of a job request as "label: value" lines, for the
// description of its events.
std::string ConditionLines(const qv::Variant& request);

} // namespace halvex::server::http
