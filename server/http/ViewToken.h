#pragma once

#include "server/ReportStore.h"

#include <cstdint>
#include <functional>
#include <string>

namespace halvex::server::http {

// How long an address of the web report view stays valid.
inline constexpr std::int64_t kViewTokenSeconds = 7 * 24 * 3600;

// The proof that an address of the web report view was handed to the job's
// owner: "EXPIRES.HMAC", the HMAC-SHA256 (hex) over the job, its user,
// company and company database and the expiry (seconds since 1970), keyed
// with a secret that never leaves the server. The secret is the file
// .report-view-key in the outputs' folder (made on first use, mode 0600);
// replacing or deleting it (and restarting) makes every address handed out
// before invalid.
class ViewTokenKey
{
public:
    // The key kept in `folder`, made there when it has none. Raises
    // std::runtime_error naming the file when it cannot be read or made.
    static ViewTokenKey InFolder(const std::string& folder);

    std::string Token(const std::string& jobId, const JobRecord& job, std::int64_t expires) const;
    // A token for the job valid from now for kViewTokenSeconds.
    std::string TokenFromNow(const std::string& jobId, const JobRecord& job) const;
    // True when the token is one this key made for the job and it has not
    // expired at `now`. The signature is compared in constant time.
    bool Accepts(const std::string& token, const std::string& jobId, const JobRecord& job,
                 std::int64_t now) const;

    // The same proof for the calendar feed of a user's periodic jobs in a
    // company (and company database), signed apart from the report pages'.
    std::string CalendarToken(const std::string& user, const std::string& company,
                              const std::string& companyDb, std::int64_t expires) const;
    std::string CalendarTokenFromNow(const std::string& user, const std::string& company,
                                     const std::string& companyDb) const;
    bool AcceptsCalendar(const std::string& token, const std::string& user,
                         const std::string& company, const std::string& companyDb,
                         std::int64_t now) const;

private:
    explicit ViewTokenKey(std::string key) : m_key(std::move(key)) {}
    // "EXPIRES.HMAC" over the message's fields and the expiry.
    std::string Sign(const std::string& message, std::int64_t expires) const;
    bool Matches(const std::string& token, std::int64_t now,
                 const std::function<std::string(std::int64_t)>& expected) const;
    std::string m_key;
};

// How long an address of a user's calendar feed stays valid: calendars that
// subscribe to it keep asking for months.
inline constexpr std::int64_t kCalendarTokenSeconds = 180 * 24 * 3600;

// Seconds since 1970.
std::int64_t UnixNow();

} // namespace halvex::server::http
