/*
 * Builds report server objects from the class registry file and wraps them so that every call a
 * form makes is reported to an observer. CreateRegisteredObject loads the library the registry
 * names, calls its factory export and ties the library's lifetime to the object.
 * TracingRegistration registers a factory that wraps such an object in a TracingReportServer. The
 * two query functions connect to the configured server, creating it straight from the registry
 * when it is local, so the host's own calls do not pass through the tracing wrapper.
 */
#include "host/ReportServer.h"

#include "env/HalvexIni.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/IniFile.h"
#include "platform/core/Library.h"
#include "platform/core/OleObjects.h"
#include "platform/core/SocketConnection.h"

#include <cstdio>

namespace halvex::host {

qv::DispatchPtr CreateRegisteredObject(const std::string& progId)
{
    const std::string registryPath = qv::ClassRegistryPath();
    const qv::IniFile classes = qv::IniFile::Load(registryPath);
    // Library and Factory are read from the section named by the ProgID. For example, a registry
    // at /etc/halvex/classes.ini with Library=lib/report.so gives /etc/halvex/lib/report.so, while
    // a bare report.so is handed to Library::Open unchanged.
    std::string libraryName = classes.ReadString(progId, "Library", "");
    // A relative path with a folder is relative to the registry file, as the
    // platform reads it.
    if (!libraryName.empty() && libraryName.front() != '/' &&
        libraryName.find('/') != std::string::npos)
        libraryName = registryPath.substr(0, registryPath.rfind('/') + 1) + libraryName;
    if (libraryName.empty())
        throw qv::EOleError("'" + progId + "' is not registered in the class registry " +
                            registryPath);
    std::shared_ptr<qv::Library> library;
    try {
        library = qv::Library::Open(libraryName);
    } catch (const std::exception& e) {
        throw qv::EOleError("Cannot create '" + progId + "': " + e.what());
    }
    // Without a Factory entry, the default export name is used.
    const std::string factoryName =
        classes.ReadString(progId, "Factory", qv::kDefaultFactoryExport);
    const auto factory = library->Function<qv::OleFactoryExport>(factoryName.c_str());
    if (!factory)
        throw qv::EOleError("Cannot create '" + progId + "': " + library->Name() +
                            " has no export " + factoryName);
    qv::Dispatch* object = factory(progId.c_str());
    // A null object is explained by the library's optional last-error export when it exists and
    // returns non-empty text. Otherwise a generic message names the library.
    if (!object) {
        const auto lastError = library->Function<qv::OleLastErrorExport>(qv::kLastErrorExport);
        const char* reason = lastError ? lastError() : nullptr;
        throw qv::EOleError(
            "Cannot create '" + progId + "': " +
            (reason && *reason ? std::string(reason) : library->Name() + " does not serve it"));
    }
    // The library stays loaded while the object lives.
    return qv::DispatchPtr(object, [library](qv::Dispatch* p) { delete p; });
}

// A failure of the observer is written to standard error and dropped.
void TracingReportServer::Report(const ServerCall& call) const
{
    // What the host does with a call (its transcript, its job list) never
    // changes the call's outcome for the form.
    try {
        if (m_observer)
            m_observer(call);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halvex: a report server call was not recorded: %s\n", e.what());
    }
}

qv::Variant TracingReportServer::Invoke(std::string_view name, std::vector<qv::Variant>& args)
{
    // The arguments are copied into the record before the inner call, so the record keeps them as
    // the form passed them even if the inner object writes back into args.
    ServerCall call{std::string(name), args, {}, {}};
    try {
        call.Result = m_inner->Invoke(name, args);
    } catch (const std::exception& e) {
        call.Error = e.what();
        Report(call);
        throw;
    }
    Report(call);
    return call.Result;
}

void TracingReportServer::PutProperty(std::string_view name, const qv::Variant& value)
{
    // A property write is recorded as a call with the value as its only argument and an empty
    // result.
    ServerCall call{std::string(name), {value}, {}, {}};
    try {
        m_inner->PutProperty(name, value);
    } catch (const std::exception& e) {
        call.Error = e.what();
        Report(call);
        throw;
    }
    Report(call);
}

TracingRegistration::TracingRegistration(ServerCallObserver observer)
{
    // Each creation of the ProgID makes a new real object through the registry file, which
    // CreateRegisteredObject reads past this registration, and wraps it with its own copy of the
    // observer.
    qv::RegisterOleClass(kReportServerProgId, [observer = std::move(observer)] {
        return std::make_shared<TracingReportServer>(CreateRegisteredObject(kReportServerProgId),
                                                     observer);
    });
}

TracingRegistration::~TracingRegistration()
{
    qv::UnregisterOleClass(kReportServerProgId);
}

namespace {

// The report server the client configuration names (server 0: in this
// process at 127.0.0.1, else through the socket connection).
void ConnectConfiguredServer(qv::TSocketConnection& connection)
{
    const qv::THalvexIniC client;
    // The address is element (0, first) and the port is element (1, first), where first is the low
    // bound of the array's second dimension.
    if (!client.Servers.IsArray() || client.Servers.ElementCount() == 0)
        throw qv::EOleError("The client configuration names no server");
    const int first = client.Servers.Bounds(2).Low;
    connection.Address = client.Servers.At(0, first).ToString();
    connection.Port = client.Servers.At(1, first).ToInt();
    connection.ServerName = kReportServerProgId;
    if (connection.Address == "127.0.0.1")
        connection.SetAppServer(CreateRegisteredObject(kReportServerProgId));
    else
        connection.Open();
}

} // namespace

bool ReportServerHasScheme(const std::string& name, const std::string& user,
                           const std::string& program)
{
    // The connection is declared before the data set that points to it, so it is destroyed after
    // the data set.
    qv::TSocketConnection connection;
    ConnectConfiguredServer(connection);
    const qv::DispatchPtr server = connection.AppServer();
    // LoadTable takes [user, program] and answers an empty string on success; any other text is
    // the error.
    const std::string error =
        server->Call("LoadTable", {qv::Variant::ArrayOf({user, program})}).ToString();
    if (!error.empty())
        throw qv::EOleError("The report server cannot list the schemes: " + error);
    qv::TClientDataSet schemes;
    schemes.ProviderName = "pvdConSave";
    schemes.RemoteServer = &connection;
    schemes.Open();
    // The first row whose NCONDITION equals the name exactly, case included, answers true.
    for (schemes.First(); !schemes.Eof(); schemes.Next())
        if (schemes.FieldByName("NCONDITION").AsString() == name)
            return true;
    return false;
}

bool ReportServerHasUnfinishedJobs()
{
    qv::TSocketConnection connection;
    ConnectConfiguredServer(connection);
    // A non-array answer counts as no jobs. Otherwise each element is searched as text for the
    // three state fragments, spelled exactly as shown.
    const qv::Variant lines = connection.AppServer()->Call("JobLines", {});
    if (!lines.IsArray())
        return false;
    for (const qv::Variant& line : lines.Elements()) {
        const std::string text = line.ToString();
        for (const char* state :
             {"\"state\":\"queued\"", "\"state\":\"due\"", "\"state\":\"running\""})
            if (text.find(state) != std::string::npos)
                return true;
    }
    return false;
}

} // namespace halvex::host
