#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/WireCodec.h"

#include <memory>
#include <string>

namespace qv {

// A failure of the connection itself (cannot connect, time-out, peer gone, a
// malformed answer), as opposed to an error text of the called object. The
// text names the host, the port and the reason.
class QV_CORE_EXPORT ESocketError : public EOleError
{
public:
    using EOleError::EOleError;
};

class ClientChannel;

// The client end of the application server: a TCP connection to the report
// server daemon that creates the object named by ServerName, whose methods
// are then called through AppServer() as through any automation object.
//
// Calls are synchronous, as everywhere in the client; a call that does not
// finish within CallTimeoutMs closes the connection (its state is unknown
// then) and raises ESocketError.
class QV_CORE_EXPORT TSocketConnection
{
public:
    TSocketConnection();
    ~TSocketConnection();
    TSocketConnection(const TSocketConnection&) = delete;
    TSocketConnection& operator=(const TSocketConnection&) = delete;

    std::string Address;
    int Port = 211;
    std::string ServerName;
    // Connecting and the server's greeting: long enough for a server across a
    // slow network, short enough that a user does not think the program hung.
    int ConnectTimeoutMs = 10'000;
    // Saving a scheme or submitting a job is quick; a minute covers a server
    // waiting on a busy database.
    int CallTimeoutMs = 60'000;
    WireLimits Limits;

    // Signing in to a server beyond this machine: the ERP user's name and
    // password sent in the greeting, and TLS with the server's certificate
    // checked against TlsCaFile (PEM; the system's authorities when empty)
    // and the address. Open fills what is left empty from the client
    // configuration (HalvexC.ini below the registry's ClientPath):
    //
    //   [ReportServer]
    //   User=DS
    //   Password=...
    //   TLS=1
    //   CAFile=/etc/halvex/ca.crt
    std::string User;
    std::string Password;
    bool Tls = false;
    std::string TlsCaFile;

    bool Connected() const;
    void SetConnected(bool connected) { connected ? Open() : Close(); }
    // Connects and asks for ServerName; raises ESocketError, or EOleError with
    // the server's text when it refuses the object. A no-op when connected.
    void Open();
    void Close();

    // The server object: a proxy to the remote one while connected, or the
    // object handed over by SetAppServer; null otherwise.
    DispatchPtr AppServer() const;
    // Hands the connection an object created in this process, which it then
    // serves as AppServer without any socket.
    void SetAppServer(DispatchPtr localServer);

private:
    std::shared_ptr<ClientChannel> m_channel;
    DispatchPtr m_remote;
    DispatchPtr m_local;
};

// The application server as the condition form opens it: with the address
// exactly "127.0.0.1" the object is created in this process by the server
// name as ProgID and handed to the connection (isLocal := true); otherwise
// the connection is opened and its server object taken. Errors are raised.
QV_CORE_EXPORT DispatchPtr OpenAppServer(TSocketConnection& connection, bool& isLocal);

} // namespace qv
