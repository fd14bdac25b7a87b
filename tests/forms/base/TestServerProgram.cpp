// A report program's server library for tests: it writes the parameter array
// it was run with, as JSON, to the file named by HALVEX_TEST_SERVER_OUT, and
// fails when the first parameter is "fail".
#include "forms/base/SvrController.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

class TestController : public qv::TSvrController
{
public:
    void GetErrorText(std::string& text) override { text = m_error; }

    void Execute(const qv::Variant& params) override
    {
        if (const char* out = std::getenv("HALVEX_TEST_SERVER_OUT"))
            std::ofstream(out) << params.ToJson();
        if (params.IsArray() && params.ElementCount() > 0 && params[0].ToString() == "fail") {
            m_error = "the report has no data";
            throw std::runtime_error("report failed");
        }
    }

private:
    std::string m_error;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qv::TSvrController* GetSvrController()
{
    return new TestController;
}
