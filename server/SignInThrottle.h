#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace halvex::server {

// Slows down password guessing: after a few failed sign-ins of one user from
// one address, further attempts of that pair are refused unchecked for a
// while that doubles with every failure, up to a ceiling. A success forgets
// the failures. Safe to use from several threads.
class SignInThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int FreeFailures = 3;
        std::chrono::milliseconds FirstWait{1000};
        std::chrono::milliseconds LongestWait{5 * 60'000};
    };

    SignInThrottle() = default;
    explicit SignInThrottle(Policy policy) : m_policy(policy) {}

    // Raises qv::EOleError, saying how long to wait, while the pair must wait.
    void Check(const std::string& user, const std::string& address);
    void Failed(const std::string& user, const std::string& address);
    void Succeeded(const std::string& user, const std::string& address);

private:
    struct Record
    {
        int Failures = 0;
        Clock::time_point NotBefore;
        Clock::time_point LastFailure;
    };
    void ForgetOld(Clock::time_point now);

    Policy m_policy;
    std::mutex m_lock;
    std::map<std::string, Record> m_records; // by user and address
};

} // namespace halvex::server
