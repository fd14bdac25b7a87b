/*
 * Prepares a listener's security from the report server settings. TLS is required for any address
 * other than loopback, and the certificate and key must be set together. The Unix account of the
 * administrator is resolved once, when the listener is set up. Each Hello must name the report
 * counter. An anonymous loopback peer owned by that account gets an unrestricted counter; every
 * other client signs in by name and password through a throttle that all of the listener's
 * connections share.
 */
#include "server/ListenerSecurity.h"

#include "server/PeerCredentials.h"
#include "server/ReportCounterFactory.h"
#include "server/SignInThrottle.h"
#include "server/dmReportCounter.h"

#include "platform/core/AsciiCase.h"

#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace halvex::server {

namespace {

uid_t AdministratorUid(const ServerSettings& settings, const std::string& configPath)
{
    // An empty Administrator means the daemon's own effective account. A name that no account has
    // fails the setup instead of every connection.
    if (settings.Administrator.empty())
        return ::geteuid();
    const passwd* account = ::getpwnam(settings.Administrator.c_str());
    if (!account)
        throw std::runtime_error("Administrator in [ReportServer] of " + configPath +
                                 " names no account of this "
                                 "machine: " +
                                 settings.Administrator);
    return account->pw_uid;
}

} // namespace

bool IsAdministratorPeer(const WirePeer& peer, uid_t administrator)
{
    // The loopback test comes first, so the socket-table lookup runs only for local peers; an
    // owner that cannot be found means the peer is not the administrator.
    if (!IsLoopbackAddress(peer.Address))
        return false;
    const auto uid = LoopbackPeerUid(peer.Address, peer.Port, peer.LocalAddress, peer.LocalPort);
    return uid && *uid == administrator;
}

void ApplyListenerSecurity(WireServerOptions& options, const ServerSettings& settings,
                           const std::string& configPath)
{
    // Setting either file means TLS is wanted, and then both must be set.
    const bool tls = !settings.TlsCertificate.empty() || !settings.TlsPrivateKey.empty();
    if (!tls && !IsLoopbackAddress(options.Address))
        throw std::runtime_error(
            "Listening on " + options.Address +
            " needs TLS and signed-in users: set Certificate and PrivateKey in "
            "[ReportServer] of " +
            configPath + ", or listen on 127.0.0.1");
    if (tls) {
        if (settings.TlsCertificate.empty() || settings.TlsPrivateKey.empty())
            throw std::runtime_error(
                "TLS needs both Certificate and PrivateKey in [ReportServer] of " + configPath);
        options.TlsCertificateFile = settings.TlsCertificate;
        options.TlsPrivateKeyFile = settings.TlsPrivateKey;
    }
    // One throttle per listener, shared by every copy of the Hello handler, so failures count
    // across all connections.
    auto throttle = std::make_shared<SignInThrottle>();
    const uid_t administrator = AdministratorUid(settings, configPath);
    options.CreateObjectForHello = [settings, throttle,
                                    administrator](const qv::HelloFrame& hello,
                                                   const WirePeer& peer) -> qv::DispatchPtr {
        // The server name is compared ignoring ASCII case.
        if (!qv::SameTextAscii(hello.ServerName, kReportCounterProgId))
            throw qv::EOleError("This server does not serve '" + hello.ServerName + "'; it serves " +
                                kReportCounterProgId);
        // The administrator's account, on this machine, needs no password;
        // everybody else signs in as an ERP user.
        if (hello.User.empty() && IsAdministratorPeer(peer, administrator))
            return CreateWireReportCounter(settings);
        if (hello.User.empty())
            throw qv::EOleError(
                "This report server needs the user's name and password ([ReportServer] User "
                "and Password of the client configuration)");
        // The throttle is consulted before the password is tried. Only an EOleError counts as a
        // failed sign-in; other exception types propagate without being counted.
        throttle->Check(hello.User, peer.Address);
        try {
            qv::DispatchPtr object =
                CreateSignedInReportCounter(settings, hello.User, hello.Password);
            throttle->Succeeded(hello.User, peer.Address);
            return object;
        } catch (const qv::EOleError&) {
            throttle->Failed(hello.User, peer.Address);
            throw;
        }
    };
}

} // namespace halvex::server
