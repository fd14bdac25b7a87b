#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Dispatch.h"

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// Automation objects created by ProgID.
//
// Classes registered in this process come first. Otherwise the class registry
// file is read: an ini file with one section per ProgID,
//
//   [ReportCounterS.dmReportCounter]
//   Library=ReportCounterS.so
//   Factory=HalvexCreateObject
//
// A library without a folder is found by the platform's search order, a
// relative one beside the registry file. The factory export has the signature
// of OleFactoryExport and defaults to "HalvexCreateObject". A library may also
// export "HalvexLastError" (OleLastErrorExport): when its factory answers no
// object, that text says why. The file is
// HALVEX_CLASSES when that is set, else /etc/halvex/classes.ini.

using OleFactory = std::function<DispatchPtr()>;

// The export a class library offers: a new object of the ProgID, owned by the
// caller, or null when the library does not serve that ProgID; and the
// optional export that says why the factory answered null.
extern "C" {
typedef Dispatch* (*OleFactoryExport)(const char* progId);
typedef const char* (*OleLastErrorExport)();
}
inline constexpr const char* kDefaultFactoryExport = "HalvexCreateObject";
inline constexpr const char* kLastErrorExport = "HalvexLastError";

QV_CORE_EXPORT void RegisterOleClass(std::string_view progId, OleFactory factory);
QV_CORE_EXPORT void UnregisterOleClass(std::string_view progId);
QV_CORE_EXPORT std::string ClassRegistryPath();

// Raises EOleError naming the ProgID when it is unknown or cannot be created.
QV_CORE_EXPORT DispatchPtr CreateOleObject(std::string_view progId);

} // namespace qv
