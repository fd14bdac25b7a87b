#pragma once

#include "plugin/DLLBaseCtrller.h"

namespace qv {

// A class reference to controllers: creates a new controller with no form.
using TDLLControllerClass = TDLLBaseController* (*)();

// The controller class GetController creates; TDLLRPCtrller's from the start
// (DLLRPCtrller.cpp). Null makes GetController raise.
extern TDLLControllerClass DLLControllerClass;

} // namespace qv

// The plug-in's only export, looked up by the host with dlsym("GetController").
// Each call returns a new controller, which the host owns and deletes.
//
// Raises EDLLInternalError "QVR DLL Internal Error :\rNot Assign
// \"DLLControllerClass\" varible" when no controller class is registered. A
// C++ exception may leave this extern "C" function: extern "C" only fixes the
// symbol's name, and host and plug-in share one C++ run-time (libstdc++ and
// its unwinder), so the host catches it like any other.
extern "C" __attribute__((visibility("default"))) qv::TDLLBaseController* GetController();

// The type of the export, for hosts.
using GetControllerFunc = qv::TDLLBaseController* (*)();
