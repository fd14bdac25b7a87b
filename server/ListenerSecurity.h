#pragma once

#include "server/ServerSettings.h"
#include "server/WireServer.h"

#include <sys/types.h>

#include <string>

namespace halvex::server {

// Sets up the listener's TLS and sign-in from the settings. Every connection
// proves who it is before it gets an object:
// - a client of this machine (loopback) whose socket belongs to the
//   administrator's Unix account (Administrator in [ReportServer], default
//   the daemon's own) gets the whole object, without a password;
// - every other client signs in as an ERP user of the company database
//   (name and password in its Hello), and its object then acts for that
//   user only. Failed sign-ins of one user from one address slow down.
// With a certificate and key configured the listener speaks TLS. A listener
// on an address other than loopback without them is refused
// (std::runtime_error naming the configuration file).
void ApplyListenerSecurity(WireServerOptions& options, const ServerSettings& settings,
                           const std::string& configPath);

// Whether the peer is on loopback and its socket belongs to the account.
bool IsAdministratorPeer(const WirePeer& peer, uid_t administrator);

} // namespace halvex::server
