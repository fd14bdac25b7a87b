#pragma once

#include "platform/core/Variant.h"

#include <string>

namespace qv {

// The controller a report program's server library ("<code>S.so") hands out
// through its export GetSvrController. The client knows it only through two
// operations: run the program with a parameter array, and report the text
// of what went wrong. The slot order is shared with the server libraries,
// which are built against this header.
class TSvrController
{
public:
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    // The last failure's text; empty when the run went well.
    virtual void GetErrorText(std::string& text) = 0;
    // Runs the program; raises on failure.
    virtual void Execute(const Variant& params) = 0;
    virtual ~TSvrController() = default;
};

extern "C" {
// A new controller, owned by the caller.
typedef TSvrController* (*GetSvrControllerExport)();
}

inline constexpr const char* kGetSvrControllerExport = "GetSvrController";

} // namespace qv
