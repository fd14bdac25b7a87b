// halvex: the host shell. Without a command it signs a user in and shows the
// program tree; with --script it runs a scripted session headless.
//
//   halvex [--home DIR] [--user U] [--company C] [--lang 936|950|437] [--script FILE|-] [--show]
//   halvex init [--home DIR] [--lang 936|950|437] [--http-port N] [--force]
//   halvex db init --postgres ADDRESS
//   halvex db generate [--home DIR | --postgres ADDRESS] --items N --inspections M
//   halvex lookup TABLE NUMBER [--home DIR] [--lang CP] [--params JSON] [--text T] [--multi]
//   [--screenshot FILE]
//   halvex --help | --version
//
// Options may come before or after the other words. Exit status 0 on
// success, 1 with the error on failure, 2 with the usage on bad arguments.
#include "host/ErpDatabase.h"
#include "host/HostServices.h"
#include "host/InteractiveUi.h"
#include "host/LookupModel.h"
#include "host/LookupWindow.h"
#include "host/ProgramHost.h"
#include "host/QtTranslations.h"
#include "host/ReportServer.h"
#include "host/ScriptRunner.h"
#include "host/ShellWindow.h"
#include "host/Workspace.h"
#include "server/JobRunner.h"
#include "server/SqliteReportStore.h"
#include "server/http/WebServer.h"
#include "server/notices/Notifier.h"

#include <unistd.h>

#include "platform/core/AsciiCase.h"
#include "platform/vcl/Application.h"

#include <QApplication>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace halvex::host;

// Printed to standard output by --help, and to standard error after the message of any UsageError,
// before main returns 2.
const char* const kUsage =
    "usage:\n"
    "  halvex [--home DIR] [--user U] [--company C] [--lang 936|950|437] [--script FILE|-] "
    "[--show]\n"
    "  halvex init [--home DIR] [--lang 936|950|437] [--http-port N] [--force]\n"
    "  halvex db init --postgres ADDRESS\n"
    "  halvex db generate [--home DIR | --postgres ADDRESS] --items N --inspections M\n"
    "  halvex lookup TABLE NUMBER [--home DIR] [--lang CP] [--params JSON] [--text T] [--multi]\n"
    "                [--screenshot FILE]\n"
    "  halvex --help | --version\n"
    "Options may come before or after the other words.\n";

// Kept apart from other errors so that main can tell bad arguments (exit 2, with the usage) from
// failures of the work itself (exit 1, message only).
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The words, and the options with their values, in any order.
struct CommandLine
{
    // Every argument that does not begin with two dashes, in the order given, so Words[0] is the
    // command word when there is one.
    std::vector<std::string> Words;
    // Flags map to an empty string and valued options to their value; an option given twice keeps
    // its last value.
    std::map<std::string, std::string> Options;
    bool Has(const std::string& name) const { return Options.count(name) != 0; }
    std::string Value(const std::string& name, const std::string& fallback = {}) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? fallback : it->second;
    }
};

// Sorts argv against the caller's lists of flags and valued options and throws UsageError on
// anything else. For example, "halvex --home /w init --force" yields Words {"init"} and Options
// {"--home": "/w", "--force": ""}. main calls it once with every option to find the command, then
// again with that command's own lists, so an option that belongs to another command is reported as
// unknown.
CommandLine Parse(int argc, char** argv, const std::vector<std::string>& flags,
                  const std::vector<std::string>& valued)
{
    CommandLine line;
    auto contains = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    for (int i = 1; i < argc; ++i) {
        // "-h" is taken as "--help" so that it passes both parses as the same flag.
        const std::string arg = std::string(argv[i]) == "-h" ? "--help" : argv[i];
        // Single-dash arguments such as "-x" count as words, not options, and so reach the
        // command's own word check.
        if (arg.rfind("--", 0) != 0 || arg == "-") {
            line.Words.push_back(arg);
        } else if (contains(flags, arg)) {
            line.Options[arg] = "";
        } else if (contains(valued, arg)) {
            // A valued option at the very end of argv has nothing to take.
            if (i + 1 >= argc)
                throw UsageError(arg + " needs a value");
            // The next argument is taken as the value even when it begins with "--", and the loop
            // skips past it.
            line.Options[arg] = argv[++i];
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return line;
}

// Accepts only a whole non-negative decimal number. stoi throws on text that is not a number or is
// out of range; the catch leaves used at 0 so the size check fails. Trailing text also fails it:
// "12x" stops at used 2, not 3.
int ParseCount(const std::string& text, const char* what)
{
    std::size_t used = 0;
    // Starting at -1 makes an empty string fail too: stoi throws, and used == size == 0, but value
    // < 0 still rejects it.
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || value < 0)
        throw UsageError(std::string(what) + " must be a number of rows, not \"" + text + "\"");
    return value;
}

// An empty text passes through unchanged and means no choice was made; callers then fall back to
// the workspace's own code page.
std::string CheckedCodePage(const std::string& text)
{
    if (!text.empty() && text != "936" && text != "950" && text != "437")
        throw UsageError("--lang takes 936, 950 or 437, not " + text);
    return text;
}

// Without --home, DefaultHome decides the folder.
Workspace HomeOf(const CommandLine& line)
{
    return Workspace(line.Has("--home") ? std::filesystem::path(line.Value("--home"))
                                        : Workspace::DefaultHome());
}

// The workspace ready for use: made on the first run, checked on every one.
void Prepare(Workspace& workspace)
{
    // Exists is true for a partial workspace too, so one with files missing is not initialised
    // again; Check then raises, naming the first missing file.
    if (!workspace.Exists())
        workspace.Init({});
    workspace.Check();
}

// The code page defaults to "936" here because init writes it, unlike the other commands, where an
// empty code page means the workspace's own.
int RunInit(const CommandLine& line)
{
    Workspace workspace = HomeOf(line);
    Workspace::InitOptions options;
    options.Force = line.Has("--force");
    options.UICodePage = CheckedCodePage(line.Value("--lang", "936"));
    if (line.Has("--http-port")) {
        const std::string port = line.Value("--http-port");
        // The length and digit tests run before stoi, so stoi cannot throw. "70000" passes both
        // tests but fails the range; "0" and "" are rejected as well.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535)
            throw UsageError("--http-port takes a port from 1 to 65535, not " + port);
        options.HttpPort = std::stoi(port);
    }
    // Init itself raises for a broken workspace without --force; main reports that as exit 1.
    switch (workspace.Init(options)) {
    case Workspace::InitOutcome::Created:
        std::cout << "created the workspace " << workspace.Home().string() << "\n";
        break;
    case Workspace::InitOutcome::Recreated:
        std::cout << "wrote the workspace " << workspace.Home().string()
                  << " anew (the report server's store and the logs were kept)\n";
        break;
    case Workspace::InitOutcome::LeftAlone:
        std::cout << "the workspace " << workspace.Home().string()
                  << " exists and was left alone (--force writes it anew)\n";
        break;
    }
    return 0;
}

// Used by both db commands; the address must satisfy ErpStore::IsPostgresAddress, or this is a
// usage error.
std::string PostgresAddressOf(const CommandLine& line)
{
    const std::string address = line.Value("--postgres");
    if (!ErpStore::IsPostgresAddress(address))
        throw UsageError("--postgres needs a PostgreSQL address (postgresql://USER@HOST/DATABASE), "
                         "not \"" +
                         address + "\"");
    return address;
}

// Loads the sample ERP data into an empty PostgreSQL database.
int RunDbInit(const CommandLine& line)
{
    // The db parse accepts every option of both db commands, so the ones db generate needs are
    // rejected here.
    if (!line.Has("--postgres") || line.Has("--items") || line.Has("--inspections") ||
        line.Has("--home"))
        throw UsageError(
            "db init takes --postgres ADDRESS (the SQLite file is made by halvex init)");
    const std::string address = PostgresAddressOf(line);
    ErpDatabase::CreatePostgres(address);
    // The database is opened again read-only just to print the address as the store reports it.
    const auto erp = ErpDatabase::Open(address, SqliteDb::Mode::ReadOnly);
    std::cout << "loaded the sample ERP data into " << erp->Path()
              << "\nto use it, set ErpDatabase= in the [Halvex] section of the workspace's "
                 "HalvexC.ini and the company database in [Databases] of the report server's "
                 "HalvexS.ini to that address\n";
    return 0;
}

// Both counts are parsed before any database or workspace is touched, so a bad number fails
// without side effects. Without --postgres, the workspace's SQLite ERP file is used, and the
// workspace is made first if it does not exist.
int RunGenerate(const CommandLine& line)
{
    if (!line.Has("--items") || !line.Has("--inspections"))
        throw UsageError("db generate needs --items N and --inspections M");
    const int items = ParseCount(line.Value("--items"), "--items");
    const int inspections = ParseCount(line.Value("--inspections"), "--inspections");
    std::string address;
    if (line.Has("--postgres")) {
        if (line.Has("--home"))
            throw UsageError("db generate takes --home or --postgres, not both");
        address = PostgresAddressOf(line);
    } else {
        Workspace workspace = HomeOf(line);
        Prepare(workspace);
        address = workspace.ErpDatabaseFile().string();
    }
    const auto erp = ErpDatabase::Open(address);
    const auto added = erp->Generate(items, inspections);
    std::cout << "added " << added.Items << " items and " << added.Inspections << " inspections to "
              << erp->Path() << "\n";
    return 0;
}

// Words must be exactly {"lookup", TABLE, NUMBER}.
int RunLookup(int argc, char** argv, const CommandLine& line)
{
    if (line.Words.size() != 3)
        throw UsageError("lookup needs TABLE and NUMBER");
    if (line.Has("--screenshot"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Workspace workspace = HomeOf(line);
    Prepare(workspace);
    // Without --lang, the workspace's code page is used, and it is checked like a given one.
    const std::string codePage = CheckedCodePage(line.Value("--lang", workspace.UICodePage()));
    UseQtTranslations(codePage);
    const auto erp = ErpDatabase::Open(workspace.ErpDatabaseFile().string());
    // A lookup that is not found is a runtime failure (exit 1), not a usage error.
    const LookupQuery* query = FindLookupQuery(line.Words[1], line.Words[2]);
    if (!query)
        throw std::runtime_error("there is no lookup " + line.Words[2] + " on table " +
                                 line.Words[1]);
    LookupRequest request;
    request.Table = query->Table;
    request.Number = query->Number;
    // The default JSON ["" ] gives one empty parameter. A JSON value that is not an array is
    // treated as a one-element list, and each element goes into Params through ToString.
    request.Params0 = qv::Variant::FromJson(line.Value("--params", "[\"\"]"));
    for (const qv::Variant& p : request.Params0.IsArray() ? request.Params0.Elements()
                                                           : std::span<const qv::Variant>(&request.Params0, 1))
        request.Params.push_back(p.ToString());
    request.Multi = line.Has("--multi");
    request.Text = line.Value("--text");
    LookupModel model(erp->Db(), *query, request.Params, {}, LanguageOf(codePage));
    model.SetFilter(QString::fromStdString(request.Text));
    LookupWindow window(model, request, LanguageOf(codePage));
    // The screenshot path never runs the dialog: it selects the first row, shows the window, lets
    // pending events paint it once, and saves the grab.
    if (line.Has("--screenshot")) {
        window.SelectFirst();
        window.show();
        QCoreApplication::processEvents();
        if (!window.grab().save(QString::fromStdString(line.Value("--screenshot"))))
            throw std::runtime_error("the picture cannot be written to " +
                                     line.Value("--screenshot"));
        return 0;
    }
    // Only an accepted dialog prints its answer as JSON; a cancelled one prints nothing and still
    // exits 0.
    if (window.exec() == QDialog::Accepted)
        std::cout << window.Answer().ToJson() << "\n";
    return 0;
}

// Each job's report runs in a child process, so that a report program that
// crashes ends its run and not the shell; the libraries run in the shell's
// own process only where the child program is missing.
halvex::server::JobExecutor RunnerExecutor(halvex::server::ProgramFolders folders)
{
    // The child runner is expected beside this executable; if it is not there with execute
    // permission, jobs fall back to running in this process.
    const std::string child = halvex::server::ReportRunBesideThisProgram();
    if (::access(child.c_str(), X_OK) == 0)
        return halvex::server::ChildProcessExecutor(std::move(folders), child);
    std::fprintf(stderr, "halvex: %s is missing; the workspace's reports run in the shell\n",
                 child.c_str());
    return halvex::server::ServerLibraryExecutor(std::move(folders));
}

// The runner of the workspace's report server, from its configuration.
class EmbeddedJobs
{
public:
    // The runner and the web view are started independently: a failure of the runner is logged and
    // the web view is still tried. The runner's name carries the process id, so that runners of
    // several shells on one workspace are told apart.
    EmbeddedJobs(const Workspace& workspace, const std::string& uiCodePage)
    {
        try {
            const auto settings =
                halvex::server::LoadServerSettings(workspace.ServerIni().string());
            m_registration = std::make_unique<halvex::server::RunnerServerRegistration>(settings);
            halvex::server::RunnerOptions options;
            options.Name = "halvex:" + std::to_string(::getpid());
            options.Concurrency = settings.Runners;
            options.PollMs = 200;
            options.ProductCode = settings.ProductCode;
            options.UICodePage = uiCodePage;
            options.MaxAttempts = settings.MaxAttempts;
            options.OutputFolder = settings.OutputFolder;
            options.Log = [](const std::string& line) {
                std::fprintf(stderr, "halvex: %s\n", line.c_str());
            };
            // Copied into each factory lambda by value, so that each call builds its own store
            // from settings that outlive this constructor's locals.
            const halvex::server::SqliteSettings database = settings.Database;
            // Completion notices of the workspace's jobs: the inbox the shell
            // shows, and mail and SMS when the configuration names them.
            halvex::server::notices::NotifierOptions notices;
            notices.Settings = settings;
            // Notices are written in the shell's current code page rather than the one in the
            // server configuration.
            notices.Settings.UICodePage = uiCodePage;
            notices.Store = [database] {
                return std::make_unique<halvex::server::SqliteReportStore>(database);
            };
            notices.Log = options.Log;
            options.Observer = std::make_shared<halvex::server::notices::Notifier>(notices);
            m_runner = std::make_unique<halvex::server::JobRunner>(
                options,
                [database] {
                    return std::make_unique<halvex::server::SqliteReportStore>(database);
                },
                RunnerExecutor({settings.ProgramFolders, settings.OutputFolder}));
            // Started only once the observer, the store factory and the executor are all in place.
            m_runner->Start();
        } catch (const std::exception& e) {
            // The shell works without it; the jobs wait for a runner.
            std::fprintf(stderr, "halvex: the report server's runner cannot start: %s\n", e.what());
        }
        StartWebView(workspace);
    }
    // Stops the web view first and then the runner; either may be null when its start failed. The
    // registration is released after both, as the last-declared members are destroyed first.
    ~EmbeddedJobs()
    {
        if (m_web)
            m_web->Stop();
        if (m_runner)
            m_runner->Stop();
    }

private:
    // The web report view of the workspace's jobs, on the port the sample
    // database's web report site names.
    void StartWebView(const Workspace& workspace)
    {
        try {
            const auto settings =
                halvex::server::LoadServerSettings(workspace.ServerIni().string());
            // A port of zero or out of range turns the web view off without a message.
            if (settings.HttpPort <= 0 || settings.HttpPort > 65535)
                return;
            halvex::server::http::WebServerOptions options;
            options.Address = settings.HttpAddress;
            options.Port = static_cast<int>(settings.HttpPort);
            const halvex::server::SqliteSettings database = settings.Database;
            options.Store = [database] {
                return std::make_unique<halvex::server::SqliteReportStore>(database);
            };
            options.OutputFolder = settings.OutputFolder;
            options.UpdateFolder = settings.UpdateFolder;
            options.Log = [](const std::string& line) {
                std::fprintf(stderr, "halvex: %s\n", line.c_str());
            };
            m_web = std::make_unique<halvex::server::http::WebServer>(options);
            m_web->Start();
        } catch (const std::exception& e) {
            // Another shell of the workspace may serve it already.
            m_web.reset();
            std::fprintf(stderr, "halvex: %s\n", e.what());
        }
    }

    // Null when the web view is turned off or could not start.
    std::unique_ptr<halvex::server::http::WebServer> m_web;
    std::unique_ptr<halvex::server::RunnerServerRegistration> m_registration;
    // Null when the runner could not be built; jobs then wait for another runner.
    std::unique_ptr<halvex::server::JobRunner> m_runner;
};

// The shell, for a user or for a script.
int RunShell(int argc, char** argv, const CommandLine& line)
{
    // The shell takes no words, so any word left here is an unknown command.
    if (!line.Words.empty())
        throw UsageError("unknown command " + line.Words.front());
    const bool scripted = line.Has("--script");
    // A scripted run is headless unless --show is given; as with lookup, this must precede the
    // QApplication.
    if (scripted && !line.Has("--show"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Empty means the workspace's code page, so each later use resolves it with codePage.empty();
    // after sign-in it holds the dialog's choice.
    std::string codePage = CheckedCodePage(line.Value("--lang"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvex"));

    Transcript transcript(std::cout);
    // Before a script runs, a failure is still told in the transcript.
    auto failBeforeScript = [&](const std::string& text) {
        if (!scripted)
            throw std::runtime_error(text);
        transcript.Write(TranscriptEvent("error").Number("line", 0).Text("text", text));
        transcript.Write(TranscriptEvent("end"));
        return 1;
    };

    Workspace workspace = HomeOf(line);
    std::unique_ptr<ErpDatabase> erp;
    try {
        Prepare(workspace);
        erp = ErpDatabase::Open(workspace.ErpDatabaseFile().string());
    } catch (const std::exception& e) {
        return failBeforeScript(e.what());
    }
    // The options win; otherwise User and Company come from HalvexC.ini's [Halvex] section.
    std::string user = line.Value("--user", workspace.HostSetting("User"));
    std::string company = line.Value("--company", workspace.HostSetting("Company"));
    UseQtTranslations(codePage.empty() ? workspace.UICodePage() : codePage);
    // The dialog is skipped for scripts and when both --user and --company are given; cancelling
    // it exits with status 0.
    if (!scripted && !(line.Has("--user") && line.Has("--company"))) {
        SignInDialog signIn(*erp, user, company,
                            codePage.empty() ? workspace.UICodePage() : codePage);
        if (signIn.exec() != QDialog::Accepted)
            return 0;
        user = signIn.User();
        company = signIn.Company();
        codePage = signIn.CodePage();
        UseQtTranslations(codePage);
    }
    // Declared before jobs, context and the windows, so it is destroyed after them and the
    // environment and any private copy stay valid while the runner and programs run.
    const std::unique_ptr<Workspace::Session> session = workspace.Use(codePage);
    // The report server of the embedded default runs in this process: so do
    // the jobs it stores, while the shell is open.
    const EmbeddedJobs jobs(workspace, codePage.empty() ? workspace.UICodePage() : codePage);

    HostContext context;
    context.Erp = erp.get();
    context.UserCode = user;
    context.CompanyCode = company;
    context.UICodePage = codePage.empty() ? workspace.UICodePage() : codePage;
    // ProductID defaults to "3"; text that is not a number gives 0 through atoi.
    context.ProductId = std::atoi(workspace.HostSetting("ProductID", "3").c_str());
    context.HelpFolder = workspace.HelpFolder();
    context.FindScheme = ReportServerHasScheme;
    context.JobsUnfinished = ReportServerHasUnfinishedJobs;
    try {
        // A sign-in the database refuses ends the shell here, before any window exists.
        context.CompanyDb = CheckSignIn(*erp, user, company, context.Lang()).CompanyDb;
    } catch (const std::exception& e) {
        return failBeforeScript(e.what());
    }

    const qv::DispatchPtr manager = CreateManager(context);
    // The program host and the shell window refer to each other, so the back-link is set once both
    // exist.
    ProgramHost programs(context, qv::Variant(manager), nullptr);
    ShellWindow shell(context, programs);
    programs.SetShellWindow(&shell);
    shell.show();

    // The tracing registration lives only for the event loop, and CloseAll runs before the UI
    // object and the registration go out of scope.
    if (!scripted) {
        InteractiveUi ui(context, &shell);
        context.Ui = &ui;
        const TracingRegistration tracing(
            [&](const ServerCall& call) { programs.RecordServerCall(call); });
        const int status = app.exec();
        programs.CloseAll();
        return status;
    }

    // Under a script, the runner takes the place of the UI. Controller events and server calls are
    // forwarded to it so that it can match them against the script, and the calls are still
    // recorded by the program host.
    ScriptRunner runner(context, programs, &shell, transcript);
    context.Ui = &runner;
    QObject::connect(&programs, &ProgramHost::ControllerEvent,
                     [&](int, int code, int resultCode, const qv::Variant& value) {
                         runner.OnControllerEvent(code, resultCode, value);
                     });
    const TracingRegistration tracing([&](const ServerCall& call) {
        runner.OnServerCall(call);
        programs.RecordServerCall(call);
    });
    const std::string scriptName = line.Value("--script");
    // "-" reads the script from standard input.
    if (scriptName == "-")
        return runner.Run(std::cin);
    std::ifstream script(scriptName);
    if (!script) {
        runner.Fail(0, "the script " + scriptName + " cannot be read");
        std::istringstream nothing;
        return runner.Run(nothing);
    }
    return runner.Run(script);
}

} // namespace

// Help and version are checked on the first, all-options parse, so "halvex init --help" prints the
// usage. An option of another command then fails the command's own parse, for example "halvex init
// --user x", and exits 2.
int main(int argc, char** argv)
{
    try {
        // The command is the first word; options and their values may come
        // before it.
        const CommandLine any =
            Parse(argc, argv, {"--force", "--multi", "--show", "--help", "--version"},
                  {"--home", "--lang", "--http-port", "--items", "--inspections", "--postgres",
                   "--params", "--text", "--screenshot", "--user", "--company", "--script"});
        if (any.Has("--help")) {
            std::cout << kUsage;
            return 0;
        }
        if (any.Has("--version")) {
            std::cout << "halvex " << HALVEX_VERSION << "\n";
            return 0;
        }
        const std::string first = any.Words.empty() ? "" : any.Words.front();
        if (first == "init") {
            const CommandLine line =
                Parse(argc, argv, {"--force"}, {"--home", "--lang", "--http-port"});
            // Words[0] is "init" here, so any larger size means Words[1] exists.
            if (line.Words.size() != 1)
                throw UsageError("unexpected " + line.Words[1]);
            return RunInit(line);
        }
        if (first == "db") {
            const CommandLine line =
                Parse(argc, argv, {}, {"--home", "--items", "--inspections", "--postgres"});
            // The db words must match exactly; "db", or "db init extra", is a usage error.
            if (line.Words == std::vector<std::string>{"db", "init"})
                return RunDbInit(line);
            if (line.Words != std::vector<std::string>{"db", "generate"})
                throw UsageError("db knows two commands: init and generate");
            return RunGenerate(line);
        }
        if (first == "lookup")
            return RunLookup(argc, argv,
                             Parse(argc, argv, {"--multi"},
                                   {"--home", "--lang", "--params", "--text", "--screenshot"}));
        // Everything else, including no command word at all, goes to the shell, which rejects any
        // leftover word.
        return RunShell(
            argc, argv,
            Parse(argc, argv, {"--show"}, {"--home", "--user", "--company", "--lang", "--script"}));
    } catch (const UsageError& e) {
        std::cerr << "halvex: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "halvex: " << e.what() << "\n";
        return 1;
    }
}
