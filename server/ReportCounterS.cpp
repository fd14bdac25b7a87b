// ReportCounterS.so: the report server object for clients that create it in
// their own process (server address 127.0.0.1). The class registry maps the
// ProgID to this library; the store is the one of the server configuration,
// read afresh for every object.
#include "server/ReportCounterFactory.h"
#include "server/dmReportCounter.h"

#include "platform/core/IniFile.h"
#include "platform/core/OleObjects.h"

#include "platform/core/PlatformLog.h"

namespace {
thread_local std::string t_lastError;
}

// Why the last HalvexCreateObject of this thread answered no object.
extern "C" __attribute__((visibility("default"))) const char* HalvexLastError()
{
    return t_lastError.c_str();
}

extern "C" __attribute__((visibility("default"))) qv::Dispatch* HalvexCreateObject(const char* progId)
{
    using namespace halvex::server;
    t_lastError.clear();
    if (!progId || !qv::SameTextAscii(progId, kReportCounterProgId)) {
        t_lastError = std::string("ReportCounterS.so does not serve ") + (progId ? progId : "a nameless class");
        return nullptr;
    }
    // An exception must not cross the C boundary; the loader reports a null
    // object as a creation failure, the reason goes to the log.
    try {
        const ServerSettings settings = LoadServerSettings(ServerConfigPath());
        OutputRules rules;
        rules.JobQuotaBytes = settings.OutputQuotaMB * 1024 * 1024;
        return new dmReportCounter(OpenReportStore(settings), settings.OutputFolder, rules);
    } catch (const std::exception& e) {
        t_lastError = std::string("the report server's store cannot be opened: ") + e.what();
        qv::WritePlatformLog("ReportCounterS", "a", std::string("cannot create ") + progId + ": " + e.what());
        return nullptr;
    }
}
