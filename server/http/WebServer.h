#pragma once

#include "server/ReportStore.h"

#include <functional>
#include <memory>
#include <string>

namespace halvex::server::http {

struct WebServerOptions
{
    // Loopback unless configured otherwise. Any other address needs TLS.
    std::string Address = "127.0.0.1";
    // With both set the view speaks HTTPS (PEM files).
    std::string TlsCertificateFile;
    std::string TlsPrivateKeyFile;
    int Port = 0; // 0: any free port (tests)
    // Each open connection holds a thread while it is read (at most the read
    // time-out); enough that a few silent clients do not starve the others.
    int Threads = 16;
    // A request must arrive whole within this time, however slowly its
    // bytes come; one client address holds at most this many connections.
    int RequestSeconds = 10;
    int ConnectionsPerAddress = 8;
    // A store connection per request.
    std::function<std::unique_ptr<ReportStore>()> Store;
    // The jobs' outputs, one folder per job; also holds the key that signs
    // the report addresses (ViewTokenKey).
    std::string OutputFolder;
    // Served read-only under /Update/ when set (the update source of the
    // server libraries).
    std::string UpdateFolder;
    int RefreshSeconds = 5;
    // One line per error and per failed request; stderr when not set.
    std::function<void(const std::string& line)> Log;
};

// The report server's HTTP side: the web report view at
// /Server/ReportView.aspx, the users' calendar feeds at /Server/Calendar.ics
// and the update folder under /Update/. Shared by
// reportcounterd and the host shell's embedded report server. Every handler
// answers; a failure inside one is a 500 page and a log line, never the end
// of the server.
class WebServer
{
public:
    explicit WebServer(WebServerOptions options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and starts serving on a thread of its own; raises
    // std::runtime_error naming the address when it cannot be bound, when an
    // address other than loopback is to be served without TLS, or when the
    // signing key cannot be read or made.
    void Start();
    // The bound port (useful with Port 0).
    int Port() const;
    // Stops listening and waits for the requests in progress.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace halvex::server::http
