// reportrun: runs one report for the daemon's runner, in a process of its
// own, so that a report program that crashes ends this run only.
//
//   reportrun LIBRARY RUNNER_PID < parameters as canonical JSON
//
// The library's controller runs with the parameter array; its outputs are
// stored with a report server object of this process, on the server
// configuration the runner uses (HALVEX_SERVER_INI). Exit status 0 when the
// report was made; otherwise the error text is on standard output.
#include "server/JobRunner.h"
#include "server/ServerSettings.h"

#include <QGuiApplication>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Ends the process at once: the report program's libraries stay loaded to
// the end and keep state that must not be torn down behind them.
[[noreturn]] void End(int status, const std::string& error = {})
{
    if (!error.empty())
        std::cout << error << std::endl;
    std::cout.flush();
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        End(2, "usage: reportrun LIBRARY RUNNER_PID < parameters.json");
    // A report whose runner has died would go on writing beside the run that
    // replaces it: it ends with its runner.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(::getppid()) != argv[2])
        End(2, "The runner that started this report has ended");
    try {
        const std::string json((std::istreambuf_iterator<char>(std::cin)), {});
        const qv::Variant params = qv::Variant::FromJson(json);
        // The reports are drawn without a display.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int guiArgc = 1;
        static char guiName[] = "reportrun";
        static char* guiArgv[] = {guiName, nullptr};
        const QGuiApplication gui(guiArgc, guiArgv);
        const halvex::server::RunnerServerRegistration registration(
            halvex::server::LoadServerSettings(halvex::server::ServerConfigPath()));
        halvex::server::RunReportLibrary(argv[1], params);
        End(0); // before the application object and the registration go
    } catch (const std::exception& e) {
        End(1, e.what());
    } catch (...) {
        End(1, "the report program failed without a message");
    }
}
