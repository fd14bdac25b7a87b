/*
 * Checks the alert log writers. WriteLog puts time-stamped lines in Log/Alert_<name>_<period>
 * under the ClientPath read from the registry file that HALVEX_REGISTRY names, one file per day,
 * month or year. Lines are written in the code page HALVEX_ACP gives and end in CR LF.
 * ReportException writes a framed record of an exception to a daily log. Without a registry the
 * logs go to the temp folder, or beside the program for WriteLocalLog, and a folder that cannot be
 * written makes the writers return false.
 */
#include "env/AlertLog.h"

#include "env/DateStyle.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using qvtest::ScopedEnv;
using qvtest::TempFolder;
using testing::ElementsAre;
using testing::EndsWith;
using testing::MatchesRegex;

namespace {

// An installation whose registry points ClientPath at a temporary folder.
class AlertLogTest : public ::testing::Test
{
protected:
    AlertLogTest()
    {
        // The registry maps the machine key's ClientPath to the temporary install folder. m_env
        // points HALVEX_REGISTRY at this file.
        m_registry.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" + m_install.Path() + "\n");
    }

    std::string Today(const char* format) const
    {
        const qv::DateParts d = qv::DecodeDate(qv::Now());
        char buffer[16];
        // Formats today's date for a file name; year, month and day need 9 of the 16 bytes.
        std::snprintf(buffer, sizeof buffer, format, d.Year, d.Month, d.Day);
        return buffer;
    }

    // The lines of a log file, without their CR LF.
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::string content = TempFolder::Read(path);
        // Cuts the content one CR LF at a time; anything left after the last one is a line without
        // its ending.
        for (std::size_t at; (at = content.find("\r\n")) != std::string::npos; content.erase(0, at + 2))
            lines.push_back(content.substr(0, at));
        EXPECT_EQ(content, "") << "every line ends with CR LF";
        return lines;
    }

    TempFolder m_install;
    TempFolder m_registry;
    ScopedEnv m_env{"HALVEX_REGISTRY", (m_registry / "registry.ini").c_str()};
};

} // namespace

TEST_F(AlertLogTest, NamedLogsStartANewFileEachPeriod)
{
    struct Case
    {
        const char* Name;
        const char* Mode;
        std::string File;
    } cases[] = {
        {"libstrs", "D", "Alert_libstrs_" + Today("%04d%02d%02d") + ".log"},
        {"libstrs", "d", "Alert_libstrs_" + Today("%04d%02d%02d") + ".log"},
        {"monthly", "M", "Alert_monthly_" + Today("%04d%02d") + ".log"},
        {"yearly", "Y", "Alert_yearly_" + Today("%04d") + ".log"},
        {"x.txt", "M", "Alert_x.txt_" + Today("%04d%02d")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(qv::WriteLog(c.Name, "line of " + std::string(c.Mode), c.Mode));
        // The name x.txt already has an extension and gets no .log appended.
        EXPECT_TRUE(std::filesystem::exists(m_install / ("Log/" + c.File))) << c.File;
    }
    // The first two cases, D and d, wrote to the same daily file, and each line starts with a
    // bracketed time stamp down to milliseconds.
    EXPECT_THAT(Lines(m_install / ("Log/" + cases[0].File)),
                ElementsAre(MatchesRegex(R"(\[[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\] line of D)"),
                            MatchesRegex(R"(\[.*\] line of d)")));
    EXPECT_EQ(qv::GetConfigRoot(), m_install.Path());
}

TEST_F(AlertLogTest, LinesAreWrittenInTheAnsiCodePage)
{
    ScopedEnv acp("HALVEX_ACP", "936");
    ASSERT_TRUE(qv::WriteLog("cp", "中文 100%", "D"));
    // What the code page lacks is written as an escape that names it, not '?'.
    ASSERT_TRUE(qv::WriteLog("cp", "Łódź 中文?", "D"));
    const auto lines = Lines(m_install / ("Log/Alert_cp_" + Today("%04d%02d%02d") + ".log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(qv::CodePageToWide(lines[0], 936), MatchesRegex(R"(\[.*\] 中文 100%)"));
    EXPECT_THAT(qv::CodePageToWide(lines[1], 936), EndsWith("] \\u0141ód\\u017A 中文?"));
}

TEST_F(AlertLogTest, UnwritableFolderGivesFalse)
{
    // ClientPath now points where no folder can be made, so both writers fail.
    m_registry.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=/proc/nowhere\n");
    EXPECT_FALSE(qv::WriteLog("x", "lost", "D"));
    EXPECT_FALSE(qv::WriteGeneratorLog("lost"));
}

TEST_F(AlertLogTest, ExceptionReports)
{
    ScopedEnv acp("HALVEX_ACP", "936");
    const std::string file = m_install / ("Log/Alert_TxERPGenerator_" + Today("%04d%02d%02d") + ".log");
    const auto report = [&](const std::exception* error, const char* location, const char* message) {
        std::filesystem::remove(file);
        qv::ReportException(error, location, message);
        std::vector<std::string> texts;
        for (const std::string& line : Lines(file)) {
            // A continuation line of a two-line record has no time stamp.
            const std::size_t stamp = line[0] == '[' ? line.find("] ") + 2 : 0;
            texts.push_back(qv::CodePageToWide(line.substr(stamp), 936));
        }
        return texts;
    };
    // 34 hyphens on each side frame a record's header, and a location adds " on <location> "
    // between them.
    const std::string hyphens(34, '-');

    // A message of blanks writes no message line, and with no exception only the header is
    // written.
    EXPECT_THAT(report(nullptr, "", " "), ElementsAre(hyphens + hyphens));
    EXPECT_THAT(report(nullptr, "Save", ""), ElementsAre(hyphens + " on Save " + hyphens));

    const qv::EOSError os(5, "Access denied");
    EXPECT_THAT(report(&os, "Open", "打开失败"),
                ElementsAre(hyphens + " on Open " + hyphens, "讯息信息:",
                            "EWin32Error Error 01: Code: 5, Message: Access denied", "ErrorMessage Count: 1",
                            "Programer Message: 打开失败"));

    // Code 70000 is logged as 4464, which is 70000 less 65536. Percent signs in messages are
    // written as they stand.
    const qv::EDBEngineError db({{1, "one"}, {70000, "two"}, {3, "50% done"}}, "db");
    EXPECT_THAT(report(&db, "", ""),
                ElementsAre(hyphens + hyphens, "讯息信息:", "EDBEngineError Error 01: Code: 1, Message: one",
                            "EDBEngineError Error 02: Code: 4464, Message: two",
                            "EDBEngineError Error 03: Code: 3, Message: 50% done", "ErrorMessage Count: 3"));

    const std::runtime_error other("bad %s");
    // An exception of another type is named by its type, and its text is written without any
    // formatting applied.
    EXPECT_THAT(report(&other, "", ""), ElementsAre(hyphens + hyphens, "讯息信息:",
                                                    "Exception is std::runtime_error", "Message 01: bad %s",
                                                    "ErrorMessage Count: 1"));
}

TEST(AlertLogFallback, WithoutRegistryTheProgramAndTempFoldersServe)
{
    TempFolder temp;
    // The registry path does not exist, so GetConfigRoot is empty and the generator log goes to
    // the Log folder under TMPDIR.
    ScopedEnv registry("HALVEX_REGISTRY", "/nonexistent/registry.ini");
    ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    EXPECT_EQ(qv::GetConfigRoot(), "");
    ASSERT_TRUE(qv::WriteGeneratorLog("to temp"));
    EXPECT_FALSE(std::filesystem::is_empty(temp / "Log"));

    // The process id keeps the name apart from other runs. The file lands in the program's own Log
    // folder and is removed afterwards.
    const std::string name = "halvex-test-" + std::to_string(::getpid());
    ASSERT_TRUE(qv::WriteLocalLog(name, "beside the program", "Y"));
    const auto file = std::filesystem::path(qv::ProgramFolder()) / "Log" /
                      ("Alert_" + name + "_" + std::to_string(qv::DecodeDate(qv::Now()).Year) + ".log");
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
}
