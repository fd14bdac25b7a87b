// CRASH1S.so: a report program's server library for the runner's tests. What
// its run does comes from the job's extension name (parameter 1): "ok"
// succeeds, "fail" reports an error, "segv" and "abort" crash the process
// it runs in, "hang" never ends, "killrunner" kills the process that started it. Loading it
// appends its path to the file HALVEX_TEST_LOAD_MARKER names, when set.
#include "forms/base/SvrController.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

__attribute__((constructor)) void RecordLoad()
{
    const char* marker = std::getenv("HALVEX_TEST_LOAD_MARKER");
    Dl_info info{};
    if (marker && *marker && ::dladdr(reinterpret_cast<void*>(&RecordLoad), &info) &&
        info.dli_fname)
        std::ofstream(marker, std::ios::app) << info.dli_fname << "\n";
}

class CrashingController final : public qv::TSvrController
{
public:
    void GetErrorText(std::string& text) override { text = m_error; }
    void Execute(const qv::Variant& params) override
    {
        const std::string action = params[1].ToString();
        if (action == "segv")
            ::raise(SIGSEGV);
        if (action == "abort")
            std::abort();
        if (action == "hang")
            for (;;)
                ::pause();
        if (action == "killrunner")
            ::kill(::getppid(), SIGKILL);
        if (action == "fail") {
            m_error = "the test report failed on purpose";
            throw std::runtime_error(m_error);
        }
    }

private:
    std::string m_error;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qv::TSvrController* GetSvrController()
{
    return new CrashingController();
}
