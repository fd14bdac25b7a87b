// The administrator's command as a user runs it: arguments in, one value per
// line out, and the exit status.
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

// Exit code of the command, or -1 when it did not exit normally or could not be started, together
// with all it wrote to standard output.
struct Outcome
{
    int Status;
    std::string Output;
};

// Single-quotes an argument for /bin/sh, turning each quote inside into '\'' (close, escaped
// quote, reopen), so it's is passed as 'it'\''s' and reaches the program unchanged, as does an
// empty argument.
std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    for (const char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Outcome Halvexctl(const std::vector<std::string>& args)
{
    std::string command = HALVEXCTL_PATH;
    for (const std::string& a : args)
        command += " " + Quote(a);
    // Standard error is dropped, so Output holds only what the tests compare.
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    // Lines longer than the buffer arrive in pieces, appended in order until end of file.
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose gives the wait status; a failed popen, or a process that did not exit normally, is
    // reported as -1.
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

// Each case must exit 0 and print exactly the expected text, trailing newline included; the first
// two arguments label a failing case.
TEST(Halvexctl, AnswersOneValuePerLine)
{
    struct Case
    {
        std::vector<std::string> Args;
        std::string Output;
    } cases[] = {
        {{"date", "shift", "20110131", "M", "1"}, "20110228\n"},
        {{"date", "rule", "201106", "-6", "1", "2", "0"}, "201012\n"},
        {{"date", "format", "5", "/", "19991231"}, "088/12/31\n"},
        {{"date", "parse", "100/1/5", "4", "/"}, "20110105\n"},
        {{"date", "parse", "2011/13/1", "1", "/"}, "0\n"},
        {{"date", "valid", "17521231"}, "false\n"},
        {{"field", "get", "a\\3b\\4\\3c", "\\3", "2"}, "b\\4\n"},
        {{"field", "count", "a,,b", ","}, "3\n"},
        {{"schedule", "first-run", "20110915", "[2,[1,\"1\",0,1]]"}, "20111003\n"},
        {{"schedule", "next", "20110914", "{\"low\":0,\"items\":[0,\"7\"]}", "[\"20110914\",1,\"2\"]", "5"},
         "20110914\n20110921\n"},
        {{"schedule", "next", "201109140930", "[3,0.5]", "[\"20110914\",0]", "2"}, "20110914 09:30\n20110914 10:00\n"},
        {{"password", "encode", ""}, "A894B840748934902E5BADEC8E96D916FCC03B45716672953ABDFCED3AD62DCF9B0263D8\n"},
        {{"password", "decode", "A894B840748934902E5BADEC8E96D916FCC03B45716672953ABDFCED3AD62DCF9B0263D8"}, "\n"},
        {{"variant", "show", "[1,[\"2\",5]]"}, "[1,[\"2\",5]]\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Halvexctl(c.Args);
        EXPECT_EQ(outcome.Status, 0) << c.Args[0] << " " << c.Args[1];
        EXPECT_EQ(outcome.Output, c.Output) << c.Args[0] << " " << c.Args[1];
    }
}

// Exit code 2 is expected for the usage errors here (no command, no subcommand, a missing or
// non-numeric amount, a format of 9, a four-digit date) and 1 for the last two, whose arguments
// are all present.
TEST(Halvexctl, BadArgumentsAndFailures)
{
    EXPECT_EQ(Halvexctl({}).Status, 2);
    EXPECT_EQ(Halvexctl({"date"}).Status, 2);
    EXPECT_EQ(Halvexctl({"date", "shift", "20110131", "M"}).Status, 2);
    EXPECT_EQ(Halvexctl({"date", "shift", "20110131", "M", "x"}).Status, 2);
    EXPECT_EQ(Halvexctl({"date", "format", "9", "/", "20110307"}).Status, 2);
    EXPECT_EQ(Halvexctl({"schedule", "first-run", "2011", "[0,\"1\"]"}).Status, 2);
    EXPECT_EQ(Halvexctl({"schedule", "next", "20110914", "[0,", "[]", "1"}).Status, 1);
    EXPECT_EQ(Halvexctl({"date", "rule", "20110615", "x", "1", "1", "0"}).Status, 1);
}

// Writes a fake registry file, named through HALVEX_REGISTRY, whose client and server paths are
// this folder, so config and log read the ini files written here.
TEST(Halvexctl, ConfigurationAsRead)
{
    qvtest::TempFolder install;
    install.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" + install.Path() +
                                      "\nServerPath=" + install.Path() + "\n");
    install.Write("HalvexC.ini", "[Server Information]\nComputerName=srv1;srv2\nServerPort=8000\n");
    install.Write("HalvexS.ini", "[DBE Setting]\nXXXXXX=A0\nEctPassword=raw\n");
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", (install / "registry.ini").c_str());

    const Outcome client = Halvexctl({"config", "client"});
    EXPECT_EQ(client.Status, 0);
    // The expected prefix is the 11 characters of ClientPath=, then the folder, then a slash and a
    // newline, because the path is printed with a trailing slash.
    EXPECT_EQ(client.Output.substr(0, 11 + install.Path().size() + 2), "ClientPath=" + install.Path() + "/\n");
    // Each of the two names in ComputerName comes out paired with the one ServerPort.
    EXPECT_NE(client.Output.find("\nServers={\"bounds\":[[0,1],[0,1]],\"items\":[\"srv1\",8000,\"srv2\",8000]}\n"),
              std::string::npos)
        << client.Output;
    EXPECT_NE(client.Output.find("\nErrorKey=\n"), std::string::npos);
    // WorkDLLPaths comes from ClientPath with C_PKG/ appended.
    EXPECT_NE(client.Output.find("\nWorkDLLPaths=[\"" + install.Path() + "/C_PKG/\"]\n"), std::string::npos);

    // Passwords that are set show as asterisks unless the secrets are asked for.
    const Outcome server = Halvexctl({"config", "server"});
    EXPECT_EQ(server.Status, 0);
    EXPECT_NE(server.Output.find("\"Pelmar\",\"PelmarTemp\""), std::string::npos) << server.Output;
    EXPECT_NE(server.Output.find("\"sa\",\"sa\",211,\"sa\",\"********\",\"\",1024,\"********\""), std::string::npos)
        << server.Output;
    // The EctPassword value must not appear anywhere unless --show-secrets is given.
    EXPECT_EQ(server.Output.find("raw"), std::string::npos) << server.Output;
    const Outcome secrets = Halvexctl({"config", "server", "--show-secrets"});
    EXPECT_EQ(secrets.Status, 0);
    EXPECT_NE(secrets.Output.find("\"sa\",\"sa\",211,\"sa\",\"A\",\"\",1024,\"raw\""), std::string::npos)
        << secrets.Output;
    // An unknown flag, and --show-secrets on the client, both exit 2.
    EXPECT_EQ(Halvexctl({"config", "server", "--show"}).Status, 2);
    EXPECT_EQ(Halvexctl({"config", "client", "--show-secrets"}).Status, 2);

    const Outcome log = Halvexctl({"log", "write", "admin", "M", "hello"});
    EXPECT_EQ(log.Status, 0);
    // log write prints the path of the file it wrote; rfind at position 0 checks that the path
    // starts in the Log folder with Alert_admin_.
    EXPECT_EQ(log.Output.rfind(install.Path() + "/Log/Alert_admin_", 0), 0u) << log.Output;
    // Dropping the trailing newline leaves the path; the entry must end in "] hello" and CRLF.
    EXPECT_NE(qvtest::TempFolder::Read(log.Output.substr(0, log.Output.size() - 1)).find("] hello\r\n"), std::string::npos);

    // A log name that names another folder is refused, so no log lands
    // outside the Log folder.
    std::filesystem::create_directories(install / "Log/Alert_x");
    // Log/Alert_x exists, so a name that climbs through it would resolve to a real folder; every
    // form here, with slashes or backslashes, absolute, or just holding "..", must exit 2.
    for (const std::string name : {"x/../../escaped", "x\\..\\escaped", "../escaped", "/tmp/escaped", "a..b"})
        EXPECT_EQ(Halvexctl({"log", "write", name, "M", "out"}).Status, 2) << name;
    // Only the top level of the install folder is searched for names starting with escaped.
    for (const auto& entry : std::filesystem::directory_iterator(install.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("escaped", 0), std::string::npos) << entry.path();
}
