#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace halvex::server {

// The Unix account that owns the client's end of a TCP connection on this
// machine: the kernel's table of sockets (/proc/net/tcp, tcp6) names the
// owner of every socket, so a client on loopback proves who it is without
// a password, as a Unix socket's peer credentials would. Empty when the
// client's socket is not found (not on loopback, or already closed).
//
// clientAddress/clientPort is the client's end as the server sees it,
// serverAddress/serverPort the server's own end.
std::optional<uid_t> LoopbackPeerUid(const std::string& clientAddress, int clientPort,
                                     const std::string& serverAddress, int serverPort);

} // namespace halvex::server
