// halvex: the host shell. Without a command it signs a user in and shows the
// program tree; with --script it runs a scripted session headless.
//
//   halvex [--home DIR] [--user U] [--company C] [--lang 936|950|437] [--script FILE|-] [--show]
//   halvex init [--home DIR] [--lang 936|950|437] [--force]
//   halvex db generate [--home DIR] --items N --inspections M
//
// Exit status 0 on success, 1 with the error on failure, 2 with the usage on
// bad arguments.
#include "host/ErpDatabase.h"
#include "host/Workspace.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using halvex::host::Workspace;

const char* const kUsage =
    "usage:\n"
    "  halvex [--home DIR] [--user U] [--company C] [--lang 936|950|437] [--script FILE|-] [--show]\n"
    "  halvex init [--home DIR] [--lang 936|950|437] [--force]\n"
    "  halvex db generate [--home DIR] --items N --inspections M\n";

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The words before the options, and the options with their values.
struct CommandLine
{
    std::vector<std::string> Words;
    std::map<std::string, std::string> Options;
    bool Has(const std::string& name) const { return Options.count(name) != 0; }
    std::string Value(const std::string& name, const std::string& fallback = {}) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? fallback : it->second;
    }
};

CommandLine Parse(int argc, char** argv, const std::vector<std::string>& flags,
                  const std::vector<std::string>& valued)
{
    CommandLine line;
    auto contains = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            if (!line.Options.empty())
                throw UsageError("unexpected " + arg);
            line.Words.push_back(arg);
        } else if (contains(flags, arg)) {
            line.Options[arg] = "";
        } else if (contains(valued, arg)) {
            if (i + 1 >= argc)
                throw UsageError(arg + " needs a value");
            line.Options[arg] = argv[++i];
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return line;
}

int ParseCount(const std::string& text, const char* what)
{
    std::size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || value < 0)
        throw UsageError(std::string(what) + " must be a number of rows, not \"" + text + "\"");
    return value;
}

std::string CheckedCodePage(const std::string& text)
{
    if (!text.empty() && text != "936" && text != "950" && text != "437")
        throw UsageError("--lang takes 936, 950 or 437, not " + text);
    return text;
}

Workspace HomeOf(const CommandLine& line)
{
    return Workspace(line.Has("--home") ? std::filesystem::path(line.Value("--home")) : Workspace::DefaultHome());
}

int RunInit(const CommandLine& line)
{
    Workspace workspace = HomeOf(line);
    Workspace::InitOptions options;
    options.Force = line.Has("--force");
    options.UICodePage = CheckedCodePage(line.Value("--lang", "936"));
    switch (workspace.Init(options)) {
    case Workspace::InitOutcome::Created: std::cout << "created the workspace " << workspace.Home().string() << "\n"; break;
    case Workspace::InitOutcome::Recreated:
        std::cout << "wrote the workspace " << workspace.Home().string()
                  << " anew (the report server's store and the logs were kept)\n";
        break;
    case Workspace::InitOutcome::LeftAlone:
        std::cout << "the workspace " << workspace.Home().string() << " exists and was left alone (--force writes it anew)\n";
        break;
    }
    return 0;
}

int RunGenerate(const CommandLine& line)
{
    if (!line.Has("--items") || !line.Has("--inspections"))
        throw UsageError("db generate needs --items N and --inspections M");
    const int items = ParseCount(line.Value("--items"), "--items");
    const int inspections = ParseCount(line.Value("--inspections"), "--inspections");
    Workspace workspace = HomeOf(line);
    workspace.Check();
    const auto erp = halvex::host::ErpDatabase::Open(workspace.ErpDatabaseFile().string());
    const auto added = erp->Generate(items, inspections);
    std::cout << "added " << added.Items << " items and " << added.Inspections << " inspections to "
              << erp->Path() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string first = argc > 1 ? argv[1] : "";
        if (first == "init")
            return RunInit(Parse(argc - 1, argv + 1, {"--force"}, {"--home", "--lang"}));
        if (first == "db") {
            const CommandLine line = Parse(argc - 1, argv + 1, {}, {"--home", "--items", "--inspections"});
            if (line.Words != std::vector<std::string>{"generate"})
                throw UsageError("db knows one command: generate");
            return RunGenerate(line);
        }
        throw UsageError(first.empty() ? "the shell comes with the next step" : "unknown command " + first);
    } catch (const UsageError& e) {
        std::cerr << "halvex: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "halvex: " << e.what() << "\n";
        return 1;
    }
}
