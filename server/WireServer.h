#pragma once

#include "platform/core/Dispatch.h"
#include "platform/core/WireCodec.h"
#include "platform/core/WireFrames.h"

#include <functional>
#include <memory>
#include <string>

namespace halvex::server {

class WireServerImpl;

// Both ends of a client's connection, as the listener saw them.
struct WirePeer
{
    std::string Address;
    int Port = 0;
    std::string LocalAddress;
    int LocalPort = 0;
};

struct WireServerOptions
{
    std::string Address = "127.0.0.1";
    int Port = 211; // 0: any free port (tests)
    qv::WireLimits Limits;
    // Threads, each with its own share of the connections (a new connection
    // goes to the thread with the fewest); a call waiting for the database
    // holds up the other connections of its thread.
    int Threads = 4;
    // A new connection beyond either limit takes the place of the oldest one
    // that has not been welcomed yet (a client that connects and stays silent
    // cannot lock out the others); when every connection has been welcomed,
    // the new one is refused.
    int MaxConnections = 256;
    int MaxConnectionsPerAddress = 64;
    // How long a shutdown waits for answers still being written.
    int ShutdownGraceMs = 10'000;
    // A client has this long to complete the TLS handshake and its Hello
    // after connecting, and to complete a frame once its first bytes have
    // come; otherwise the connection is closed, so that silent or trickling
    // clients cannot hold connections. 0: no limit.
    int FrameTimeoutMs = 10'000;
    // A welcomed connection with no call for this long is closed. Generous:
    // a condition form stays open for hours, and its client connects anew on
    // the next call. 0: no limit.
    int IdleTimeoutMs = 30 * 60'000;
    // Frames before the Hello is answered may be at most this large, so that
    // a client nobody knows yet cannot make the server hold much memory.
    std::uint32_t MaxHelloBytes = 64 * 1024;
    // The object for a client's Hello, by the server name it asked for; raises
    // (EOleError) to refuse.
    std::function<qv::DispatchPtr(const std::string& serverName)> CreateObject;
    // When set, used in place of CreateObject: it sees the whole Hello with the
    // client's credentials and who connected, and raises (EOleError) to
    // refuse them. It runs on a worker thread of its own (checking a password
    // is slow on purpose), never on the threads that serve the calls.
    std::function<qv::DispatchPtr(const qv::HelloFrame& hello, const WirePeer& peer)>
        CreateObjectForHello;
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
