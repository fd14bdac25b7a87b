#pragma once

#include "platform/core/Dispatch.h"

#include <functional>
#include <string>
#include <vector>

namespace halvex::host {

inline constexpr const char* kReportServerProgId = "ReportCounterS.dmReportCounter";

// Creates an object as the class registry file (HALVEX_CLASSES) says, past
// any class registered in this process: the host's own way to the real
// report server while its tracing stand-in is registered.
qv::DispatchPtr CreateRegisteredObject(const std::string& progId);

// One call a form made on the report server object.
struct ServerCall
{
    std::string Method;
    std::vector<qv::Variant> Args; // as the form passed them
    qv::Variant Result;
    std::string Error; // the failure's text when the call raised
};
using ServerCallObserver = std::function<void(const ServerCall& call)>;

// The report server object as the forms of this session get it: every call
// goes to the real object and is reported to the observer afterwards.
class TracingReportServer final : public qv::Dispatch
{
public:
    TracingReportServer(qv::DispatchPtr inner, ServerCallObserver observer)
        : m_inner(std::move(inner)), m_observer(std::move(observer))
    {
    }
    qv::Variant Invoke(std::string_view name, std::vector<qv::Variant>& args) override;
    void PutProperty(std::string_view name, const qv::Variant& value) override;
    std::string ClassName() const override { return m_inner->ClassName(); }

private:
    void Report(const ServerCall& call) const;
    qv::DispatchPtr m_inner;
    ServerCallObserver m_observer;
};

// Registers the tracing stand-in for the report server's ProgID in this
// process, for as long as the object lives. Forms that create the server
// locally (server 0 at 127.0.0.1) then get it.
class TracingRegistration
{
public:
    explicit TracingRegistration(ServerCallObserver observer);
    ~TracingRegistration();
    TracingRegistration(const TracingRegistration&) = delete;
    TracingRegistration& operator=(const TracingRegistration&) = delete;
};

// Whether the report server the client configuration names (server 0: in
// this process at 127.0.0.1, else through the socket connection) keeps a
// scheme of that name for the user and program, read through the scheme
// provider. Raises when the server cannot be reached or refuses.
bool ReportServerHasScheme(const std::string& name, const std::string& user,
                           const std::string& program);

// Whether that server has jobs queued, due or running (periodic jobs waiting
// for their next moment are not counted). Raises when it cannot be reached.
bool ReportServerHasUnfinishedJobs();

} // namespace halvex::host
