#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/WireCodec.h"

#include <memory>
#include <string>
#include <vector>

namespace qv {

// A failure of the connection itself (cannot connect, time-out, peer gone, a
// malformed answer), as opposed to an error text of the called object. The
// text names the host, the port and the reason.
class QV_CORE_EXPORT ESocketError : public EOleError
{
public:
    using EOleError::EOleError;
};

class ClientLink;

// One report server of the client configuration's list.
struct ServerAddress
{
    std::string Host;
    int Port = 211;
};

// The client end of the application server: a TCP connection to the report
// server daemon that creates the object named by ServerName, whose methods
// are then called through AppServer() as through any automation object.
//
// Calls are synchronous, as everywhere in the client; a call that does not
// finish within CallTimeoutMs closes the connection (its state is unknown
// then) and raises ESocketError.
//
// With a list of Servers, a server that cannot be reached is passed over for
// the next one of the list, both when opening and when a call finds its
// connection closed by the server since the last call (a daemon stopped or
// killed): the call is then made on the next server that answers. A call
// that has been sent is never sent again: when its answer does not come (the
// server went while working on it, or the time ran out) the call raises
// ESocketError, since the server may have carried it out; the next call
// connects anew.
class QV_CORE_EXPORT TSocketConnection
{
public:
    TSocketConnection();
    ~TSocketConnection();
    TSocketConnection(const TSocketConnection&) = delete;
    TSocketConnection& operator=(const TSocketConnection&) = delete;

    std::string Address;
    int Port = 211;
    // The servers to go over to, in the order of the configuration. Open
    // starts with Address:Port and goes on with the servers after it in the
    // list (from the top when it is not in the list), each tried once; the
    // server that answers becomes Address:Port. Hosts left empty are skipped.
    std::vector<ServerAddress> Servers;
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

    // Whether the connection to a server is open at this moment.
    bool Connected() const;
    void SetConnected(bool connected) { connected ? Open() : Close(); }
    // Connects and asks for ServerName; raises ESocketError, or EOleError with
    // the server's text when it refuses the object. A no-op when connected.
    void Open();
    void Close();

    // The server object: a proxy to the remote one from Open until Close
    // (it connects again as the class comment says), or the object handed
    // over by SetAppServer; null otherwise.
    DispatchPtr AppServer() const;
    // Hands the connection an object created in this process, which it then
    // serves as AppServer without any socket.
    void SetAppServer(DispatchPtr localServer);

private:
    std::shared_ptr<ClientLink> m_link;
    DispatchPtr m_remote;
    DispatchPtr m_local;
};

// The application server as the condition form opens it: with the address
// exactly "127.0.0.1" the object is created in this process by the server
// name as ProgID and handed to the connection (isLocal := true); otherwise
// the connection is opened and its server object taken. Errors are raised.
QV_CORE_EXPORT DispatchPtr OpenAppServer(TSocketConnection& connection, bool& isLocal);

} // namespace qv
