#pragma once

#include "server/ServerSettings.h"
#include "server/WireServer.h"

#include <string>

namespace halvex::server {

// Sets up the listener's TLS and sign-in from the settings. With a
// certificate and key configured the listener speaks TLS and every client
// signs in as an ERP user, whose object then acts for that user only. A
// listener on an address other than loopback without them is refused
// (std::runtime_error naming the configuration file): loopback alone keeps
// the plain listener of the embedded default.
void ApplyListenerSecurity(WireServerOptions& options, const ServerSettings& settings,
                           const std::string& configPath);

} // namespace halvex::server
