#include "server/ListenerSecurity.h"

#include "server/ReportCounterFactory.h"
#include "server/dmReportCounter.h"

#include "platform/core/AsciiCase.h"

#include <stdexcept>

namespace halvex::server {

void ApplyListenerSecurity(WireServerOptions& options, const ServerSettings& settings,
                           const std::string& configPath)
{
    const bool tls = !settings.TlsCertificate.empty() || !settings.TlsPrivateKey.empty();
    if (!tls) {
        if (!IsLoopbackAddress(options.Address))
            throw std::runtime_error("Listening on " + options.Address +
                                     " needs TLS and signed-in users: set Certificate and PrivateKey in "
                                     "[ReportServer] of " +
                                     configPath + ", or listen on 127.0.0.1");
        return;
    }
    if (settings.TlsCertificate.empty() || settings.TlsPrivateKey.empty())
        throw std::runtime_error("TLS needs both Certificate and PrivateKey in [ReportServer] of " + configPath);
    options.TlsCertificateFile = settings.TlsCertificate;
    options.TlsPrivateKeyFile = settings.TlsPrivateKey;
    options.CreateObjectForHello = [settings](const qv::HelloFrame& hello) -> qv::DispatchPtr {
        if (!qv::SameTextAscii(hello.ServerName, kReportCounterProgId))
            throw qv::EOleError("This server does not serve '" + hello.ServerName + "'; it serves " +
                                kReportCounterProgId);
        return CreateSignedInReportCounter(settings, hello.User, hello.Password);
    };
}

} // namespace halvex::server
