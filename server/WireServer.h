#pragma once

#include "platform/core/Dispatch.h"
#include "platform/core/WireCodec.h"
#include "platform/core/WireFrames.h"

#include <functional>
#include <memory>
#include <string>

namespace halvex::server {

class WireServerImpl;

struct WireServerOptions
{
    std::string Address = "127.0.0.1";
    int Port = 211; // 0: any free port (tests)
    qv::WireLimits Limits;
    // Threads, each with its own share of the connections (a new connection
    // goes to the thread with the fewest); a call waiting for the database
    // holds up the other connections of its thread.
    int Threads = 4;
    int MaxConnections = 256;
    // How long a shutdown waits for answers still being written.
    int ShutdownGraceMs = 10'000;
    // A client has this long to send its Hello after connecting, and to
    // complete a frame once its first bytes have come; otherwise the
    // connection is closed, so that silent or trickling clients cannot hold
    // connections. A connection between calls may idle as long as it likes
    // (a condition form stays open for hours). 0: no limit.
    int FrameTimeoutMs = 30'000;
    // The object for a client's Hello, by the server name it asked for; raises
    // (EOleError) to refuse.
    std::function<qv::DispatchPtr(const std::string& serverName)> CreateObject;
    // When set, used in place of CreateObject: it sees the whole Hello with the
    // client's credentials, and raises (EOleError) to refuse them.
    std::function<qv::DispatchPtr(const qv::HelloFrame& hello)> CreateObjectForHello;
    // TLS: the certificate chain and private key (PEM files). When set, every
    // connection begins with a TLS handshake; a client that does not speak
    // TLS is closed.
    std::string TlsCertificateFile;
    std::string TlsPrivateKeyFile;
    // One line per event; stderr when not set.
    std::function<void(const std::string& line)> Log;
};

// Serves automation objects over TCP, one object per connection, with the
// frames of WireFrames.h. A connection that sends a malformed, oversized or
// unexpected frame is answered with a Fault naming the reason and closed; no
// other connection notices.
class WireServer
{
public:
    explicit WireServer(WireServerOptions options);
    ~WireServer();
    WireServer(const WireServer&) = delete;
    WireServer& operator=(const WireServer&) = delete;

    // Binds, listens and starts the threads; raises std::runtime_error when
    // the address cannot be bound.
    void Start();
    // The bound port (useful with Port 0).
    int Port() const;
    // Stops on SIGTERM or SIGINT as on Stop(). Call before Start().
    void StopOnSignals();
    // Graceful stop: no new connections, idle ones are closed, a call in
    // progress finishes and its answer is sent first. Returns at once.
    void Stop();
    // Blocks until every connection is closed and the threads have ended.
    void Wait();
    int ConnectionCount() const;

private:
    std::shared_ptr<WireServerImpl> m_impl;
};

} // namespace halvex::server
