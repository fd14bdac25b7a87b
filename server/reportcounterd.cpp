// reportcounterd: serves the report server object to clients over TCP, one
// object per connection. Logs a line per connection and per error to stderr
// (the journal, under systemd); stops cleanly on SIGTERM and SIGINT.
#include "server/JobRunner.h"
#include "server/ListenerSecurity.h"
#include "server/ReportCounterFactory.h"
#include "server/PostgresReportStore.h"
#include "server/WireServer.h"
#include "server/dmReportCounter.h"
#include "server/http/WebServer.h"
#include "server/notices/Notifier.h"

#include "platform/core/IniFile.h"

#include <QGuiApplication>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

using namespace halvex::server;

namespace {

// Printed for --help and again after any invalid_argument error, which ends the daemon with exit
// code 2.
constexpr const char* kUsage = R"(usage: reportcounterd [options]
  --help              this text
  --version           the version
  --config FILE       server configuration (default: $HALVEX_SERVER_INI or /etc/halvex/HalvexS.ini)
  --listen ADDRESS    address to listen on (default 127.0.0.1; any other needs TLS)
  --port N            port (default 211, or Port in [ReportServer] of the configuration)
  --db DATABASE       SQLite database file, created on first use, or postgresql://user@host:port/db
  --threads N         threads serving the connections (default 4)
  --max-connections N (default 256)
  --max-per-address N connections from one address (default 64)
  --max-frame BYTES   largest frame accepted (default 16777216)
  --max-depth N       deepest array nesting accepted (default 64)
  --max-elements N    most values in one frame (default 2000000)
  --frame-timeout MS  time for the TLS handshake and Hello, and for a frame once begun
                      (default 10000; 0: none)
  --idle-timeout MS   a connection with no call for this long is closed (default 1800000; 0: none)
  --runners N         jobs run at once (default Runners in [ReportServer], 1; 0: no runner)
  --lease SECONDS     how long a job stays claimed without a sign of its runner (default 60)
  --poll MS           how often an idle runner looks for due jobs (default 500)
  --http-listen ADDR  address of the web report view (default 127.0.0.1)
  --http-port N       its port (default HttpPort in [ReportServer]; 0: no web view)
)";

void LogLine(const std::string& line)
{
    // The server, the runner, the notifier and the web view all log through here from their own
    // threads; the static mutex keeps their lines whole and in order, and localtime_r avoids the
    // shared buffer of localtime.
    static std::mutex lock;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard guard(lock);
    std::cerr << stamp << " reportcounterd: " << line << std::endl;
}

// from_chars must consume the whole text, so "12x", " 12" and "+12" are refused, and a value past
// long long's range fails as out of range; all of these raise invalid_argument, which main answers
// with the usage text.
long long Number(const std::string& flag, const std::string& text, long long min, long long max)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw std::invalid_argument(flag + " needs a number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", not '" + text + "'");
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        // Asked before the configuration is read, so that they answer also
        // where there is none yet.
        for (std::size_t i = 0; i < args.size(); ++i) {
            // The value after every "--" option is stepped over, so "--config --help" reads
            // "--help" as a file name instead of answering it; "-h" takes no value.
            if (args[i] == "--help" || args[i] == "-h") {
                std::cout << kUsage;
                return 0;
            }
            if (args[i] == "--version") {
                std::cout << "reportcounterd " << HALVEX_VERSION << "\n";
                return 0;
            }
            if (args[i].rfind("--", 0) == 0)
                ++i; // its value
        }
        // The configuration path is found before the other flags are read, and the last --config
        // given wins.
        std::string configPath = ServerConfigPath();
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--config")
                configPath = args[i + 1];
        // Settings are loaded first, so every flag below overrides the value from the
        // configuration.
        ServerSettings settings = LoadServerSettings(configPath);
        WireServerOptions options;
        options.Address = settings.ListenAddress;
        bool portGiven = false;
        int runners = settings.Runners;
        double leaseSeconds = 60;
        int pollMs = 500;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& flag = args[i];
            // Every option takes a value, so a lone unknown flag at the end is reported as missing
            // its value rather than as unknown.
            if (i + 1 >= args.size())
                throw std::invalid_argument("missing value after " + flag);
            const std::string& value = args[++i];
            if (flag == "--config")
                continue;
            else if (flag == "--listen")
                options.Address = value;
            else if (flag == "--port") {
                // Port 0 passes the range check here, as it does for the configuration's Port.
                options.Port = static_cast<int>(Number(flag, value, 0, 65535));
                portGiven = true;
            } else if (flag == "--db")
                settings.Database.Path = value;
            else if (flag == "--threads")
                options.Threads = static_cast<int>(Number(flag, value, 1, 256));
            else if (flag == "--max-connections")
                options.MaxConnections = static_cast<int>(Number(flag, value, 1, 100000));
            else if (flag == "--max-frame")
                options.Limits.MaxFrameBytes =
                    static_cast<std::uint32_t>(Number(flag, value, 64, 1LL << 31));
            else if (flag == "--max-depth")
                options.Limits.MaxDepth = static_cast<int>(Number(flag, value, 1, 10000));
            else if (flag == "--max-elements")
                options.Limits.MaxElements =
                    static_cast<std::uint64_t>(Number(flag, value, 1, 1LL << 40));
            else if (flag == "--runners")
                runners = static_cast<int>(Number(flag, value, 0, 64));
            else if (flag == "--lease")
                leaseSeconds = static_cast<double>(Number(flag, value, 1, 86'400));
            else if (flag == "--poll")
                pollMs = static_cast<int>(Number(flag, value, 1, 60'000));
            else if (flag == "--http-listen")
                settings.HttpAddress = value;
            else if (flag == "--http-port")
                settings.HttpPort = Number(flag, value, 0, 65535);
            else if (flag == "--frame-timeout")
                options.FrameTimeoutMs = static_cast<int>(Number(flag, value, 0, 86'400'000));
            else if (flag == "--idle-timeout")
                options.IdleTimeoutMs = static_cast<int>(Number(flag, value, 0, 7 * 86'400'000LL));
            else if (flag == "--max-per-address")
                options.MaxConnectionsPerAddress = static_cast<int>(Number(flag, value, 1, 100000));
            else
                throw std::invalid_argument("unknown option " + flag);
        }
        // The configuration's Port is range-checked here because, unlike a flag, it has not been
        // through Number.
        if (!portGiven) {
            if (settings.Port < 0 || settings.Port > 65535)
                throw std::invalid_argument("Port in [ReportServer] of " + configPath +
                                            " needs a number from 0 to 65535, not " +
                                            std::to_string(settings.Port));
            options.Port = static_cast<int>(settings.Port);
        }

        // Every client proves who it is: an ERP user's sign-in, or on this
        // machine the daemon's own account; beyond it the daemon speaks TLS.
        ApplyListenerSecurity(options, settings, configPath);

        // Opening a store creates the database and brings its schema up to date
        // now, so that a bad path stops the daemon before any client comes.
        OpenReportStore(settings)->SqlType();
        LogLine("database " + AddressWithoutPassword(settings.Database.Path));

        options.Log = LogLine;
        // Each connection asks for its object by name, matched without regard to ASCII case; any
        // other name raises an EOleError to that client, and every object gets its own copy of the
        // settings.
        options.CreateObject = [settings](const std::string& name) -> qv::DispatchPtr {
            if (!qv::SameTextAscii(name, kReportCounterProgId))
                throw qv::EOleError("This server does not serve '" + name + "'; it serves " +
                                    kReportCounterProgId);
            return CreateWireReportCounter(settings);
        };

        // The report programs the runner starts read the same configuration,
        // and draw their reports without a display.
        setenv("HALVEX_SERVER_INI", configPath.c_str(), 1);
        // The last argument 0 keeps a QT_QPA_PLATFORM already set by the caller, while
        // HALVEX_SERVER_INI is always overwritten so that the child programs read the same file as
        // the daemon, including one chosen with --config.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::unique_ptr<QGuiApplication> gui;
        std::unique_ptr<JobRunner> runner;
        if (runners > 0) {
            // QGuiApplication keeps references to argc and argv for as long as it lives, so they
            // are statics; it is made only when there is a runner, which draws the reports.
            static int guiArgc = 1;
            static char guiName[] = "reportcounterd";
            static char* guiArgv[] = {guiName, nullptr};
            gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
            RunnerOptions runnerOptions;
            // The buffer starts zeroed and gethostname is given one byte less than its size, so
            // the name stays terminated even when truncated; host plus process id tells apart
            // runners that share one store.
            char host[256] = "";
            ::gethostname(host, sizeof host - 1);
            runnerOptions.Name = std::string(host) + ":" + std::to_string(::getpid());
            runnerOptions.Concurrency = runners;
            runnerOptions.LeaseSeconds = leaseSeconds;
            runnerOptions.PollMs = pollMs;
            runnerOptions.ProductCode = settings.ProductCode;
            runnerOptions.UICodePage = settings.UICodePage;
            runnerOptions.MaxAttempts = settings.MaxAttempts;
            runnerOptions.OutputFolder = settings.OutputFolder;
            runnerOptions.Log = LogLine;
            // The notices' ledger lives beside the jobs, in the report store.
            notices::NotifierOptions noticeOptions;
            noticeOptions.Settings = settings;
            // The notifier opens a store of its own through this factory instead of sharing the
            // runner's.
            noticeOptions.Store = [settings] { return OpenReportStore(settings); };
            noticeOptions.Log = LogLine;
            runnerOptions.Observer = std::make_shared<notices::Notifier>(noticeOptions);
            runner = std::make_unique<JobRunner>(
                runnerOptions, [settings] { return OpenReportStore(settings); },
                // Each report runs in a child process: one that crashes ends
                // its own run, not the daemon.
                ChildProcessExecutor({settings.ProgramFolders, settings.OutputFolder},
                                     ReportRunBesideThisProgram(),
                                     std::chrono::minutes(settings.RunTimeoutMinutes)));
        }

        // The flag value was already range-checked; this catches a bad HttpPort from the
        // configuration, and 0 leaves the web view off.
        if (settings.HttpPort < 0 || settings.HttpPort > 65535)
            throw std::invalid_argument("HttpPort in [ReportServer] of " + configPath +
                                        " needs a number from 0 to 65535, not " +
                                        std::to_string(settings.HttpPort));
        std::unique_ptr<http::WebServer> web;
        if (settings.HttpPort > 0) {
            http::WebServerOptions webOptions;
            webOptions.Address = settings.HttpAddress;
            webOptions.Port = static_cast<int>(settings.HttpPort);
            // The wire's certificate serves the web view too.
            webOptions.TlsCertificateFile = settings.TlsCertificate;
            webOptions.TlsPrivateKeyFile = settings.TlsPrivateKey;
            webOptions.Store = [settings] { return OpenReportStore(settings); };
            webOptions.OutputFolder = settings.OutputFolder;
            webOptions.UpdateFolder = settings.UpdateFolder;
            webOptions.Log = LogLine;
            web = std::make_unique<http::WebServer>(webOptions);
        }

        WireServer server(options);
        server.StopOnSignals();
        server.Start();
        if (web) {
            web->Start();
            // The web view is on TLS exactly when a certificate is configured, the same one the
            // wire uses.
            const bool tls = !settings.TlsCertificate.empty();
            LogLine(std::string("web report view on ") + (tls ? "https://" : "http://") +
                    settings.HttpAddress + ":" + std::to_string(web->Port()));
        }
        if (runner) {
            runner->Start();
            LogLine("runner: " + std::to_string(runners) + " at once, outputs in " +
                    settings.OutputFolder);
        }
        // Wait returns once a SIGTERM or SIGINT caught by StopOnSignals has stopped the wire
        // server; the web view and the runner are then stopped explicitly, and the unique_ptrs are
        // destroyed in reverse order of declaration, so the QGuiApplication outlives the runner.
        server.Wait();
        if (web)
            web->Stop();
        if (runner)
            runner->Stop();
        LogLine("stopped");
        return 0;
    } catch (const std::invalid_argument& e) {
        std::cerr << "reportcounterd: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        LogLine(std::string("fatal: ") + e.what());
        return 1;
    }
}
