// A report program's server library for tests: it writes the parameter array
// it was run with, as JSON, to the file named by HALVEX_TEST_SERVER_OUT. The
// first parameter chooses a failure: "fail" raises with an error text,
// "silent" raises with none, "odd" raises something that is no standard
// exception. HALVEX_TEST_SERVER_CREATE=raise makes GetSvrController raise.
#include "forms/base/SvrController.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

class TestController : public qv::TSvrController
{
public:
    void GetErrorText(std::string& text) override { text = m_error; }

    void Execute(const qv::Variant& params) override
    {
        if (const char* out = std::getenv("HALVEX_TEST_SERVER_OUT"))
            std::ofstream(out) << params.ToJson();
        const std::string mode = params.IsArray() && params.ElementCount() > 0 ? params[0].ToString() : "";
        if (mode == "fail") {
            m_error = "the report has no data";
            throw std::runtime_error("report failed");
        }
        if (mode == "silent")
            throw std::runtime_error("report failed");
        if (mode == "odd")
            throw 42;
    }

private:
    std::string m_error;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qv::TSvrController* GetSvrController()
{
    if (const char* create = std::getenv("HALVEX_TEST_SERVER_CREATE"); create && std::string(create) == "raise")
        throw std::runtime_error("no controller today");
    return new TestController;
}
