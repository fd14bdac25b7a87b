#include "server/SignInThrottle.h"

#include "platform/core/Dispatch.h"

#include <algorithm>
#include <vector>

namespace halvex::server {

namespace {

// Enough pairs for every user of a company from many places; beyond that the
// quiet ones are forgotten.
constexpr std::size_t kMostRecords = 10'000;

std::string Key(const std::string& user, const std::string& address)
{
    return user + '\n' + address;
}

} // namespace

void SignInThrottle::Check(const std::string& user, const std::string& address)
{
    std::lock_guard lock(m_lock);
    const auto found = m_records.find(Key(user, address));
    if (found == m_records.end())
        return;
    const auto now = Clock::now();
    if (now >= found->second.NotBefore)
        return;
    const auto seconds =
        std::chrono::ceil<std::chrono::seconds>(found->second.NotBefore - now).count();
    throw qv::EOleError("Too many failed sign-ins of user " + user +
                        " from this address; try again in " + std::to_string(seconds) +
                        (seconds == 1 ? " second" : " seconds"));
}

void SignInThrottle::Failed(const std::string& user, const std::string& address)
{
    std::lock_guard lock(m_lock);
    const auto now = Clock::now();
    if (m_records.size() >= kMostRecords)
        ForgetOld(now);
    Record& r = m_records[Key(user, address)];
    ++r.Failures;
    r.LastFailure = now;
    const int beyond = r.Failures - m_policy.FreeFailures;
    if (beyond <= 0)
        return;
    // The wait doubles with every failure beyond the free ones.
    auto wait = m_policy.FirstWait;
    for (int i = 1; i < beyond && wait < m_policy.LongestWait; ++i)
        wait *= 2;
    r.NotBefore = now + std::min(wait, m_policy.LongestWait);
}

void SignInThrottle::Succeeded(const std::string& user, const std::string& address)
{
    std::lock_guard lock(m_lock);
    m_records.erase(Key(user, address));
}

void SignInThrottle::ForgetOld(Clock::time_point now)
{
    // A pair whose wait has passed and that failed last long ago starts anew.
    std::erase_if(m_records, [&](const auto& entry) {
        return entry.second.NotBefore <= now &&
               now - entry.second.LastFailure > m_policy.LongestWait;
    });
    // Still full (a flood of names): forget the oldest half.
    if (m_records.size() >= kMostRecords) {
        std::vector<Clock::time_point> times;
        for (const auto& entry : m_records)
            times.push_back(entry.second.LastFailure);
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        const auto median = times[times.size() / 2];
        std::erase_if(m_records,
                      [&](const auto& entry) { return entry.second.LastFailure <= median; });
    }
}

} // namespace halvex::server
