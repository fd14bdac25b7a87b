/*
 * Helpers shared by the server tests: a private temporary folder per test object, a polling wait
 * used instead of fixed sleeps, and a sample job request built as a nested variant. TempDir owns
 * its folder from construction to destruction, so the files it writes vanish with it.
 * SampleRequest returns a fresh variant on each call, which tests then edit by index before
 * handing it to the job checks.
 */
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace servertest {

// A fresh folder per test, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp fills in the six X characters in place, which is why the pattern lives in a
        // writable std::string whose data() is passed.
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-server-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned; parent folders must already exist.
        std::ofstream(File(name)) << text;
        return File(name);
    }

private:
    std::filesystem::path m_path;
};

// Polls a condition until it holds or the time is up (never a fixed sleep).
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A condition that already holds returns true before any sleep; once the deadline has passed
    // there is no final check.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A job request as the inspection report's form builds it: 14 environment
// settings, 7 conditions; periodic adds the schedule and one dynamic field.
inline qv::Variant SampleRequest(bool periodic = false)
{
    using qv::Variant;
    // These elements run from 1 to 14, while the outer arrays built by ArrayOf are reached from 0,
    // as request[0][10] reaches env[10].
    Variant env = Variant::Array(1, 14);
    env[1] = "INSP12";
    env[2] = 14;
    env[3] = 7;
    env[4] = "01";
    env[5] = "DS";
    env[6] = "QVDB";
    env[7] = Variant::FromDate(qv::EncodeDate(2026, 12, 12) + 0.5);
    env[8] = "INSP12S.Class1";
    env[9] = periodic ? "r" : "R";
    env[10] = 2;
    env[11] = Variant::FromDate(qv::EncodeDate(2026, 12, 13) + 0.25);
    env[12] = "";
    env[13] = 3;
    env[14] = "";
    Variant labels = Variant::Array(1, 7);
    const char* names[] = {"sp01", "sp02", "sp03", "grpSignIn", "grpNote", "cboDateType", "edPrintDate"};
    for (int i = 1; i <= 7; ++i)
        labels[i] = Variant::ArrayOf({std::string("标签") + std::to_string(i), names[i - 1]});
    Variant values = Variant::Array(1, 7);
    values[1] = Variant::ArrayOf({"\x04", "A01", "A99"});
    values[2] = Variant::ArrayOf({"\x05", Variant::ArrayOf({"QC-001", "外观检验"})});
    values[3] = Variant::ArrayOf({"\x04", "", ""});
    values[4] = Variant::ArrayOf({"每页打印签核", true, "S1", "", "", ""});
    values[5] = Variant::ArrayOf({"每页打印页脚", false, "N1", "", "", ""});
    values[6] = Variant::ArrayOf({1, "年月日"});
    values[7] = "20261212";
    if (!periodic)
        return Variant::ArrayOf({env, labels, values});
    const Variant settings = Variant::ArrayOf({"Y", "08:05", Variant::ArrayOf({0, "1"}),
                                               Variant::ArrayOf({"20261213", 1, "10"})});
    const Variant dynamic = Variant::ArrayOf({1, "1\x03" "edPrintDate\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "7"});
    return Variant::ArrayOf({env, labels, values, settings, dynamic});
}

} // namespace servertest
