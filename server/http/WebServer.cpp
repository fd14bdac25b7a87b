/*
 * Serves the report view, report downloads, calendar feeds and the update folder over HTTP or
 * HTTPS through a GuardedServer, with WebServer passing each call on to a hidden Impl. The Impl
 * constructor only configures the server: it builds any TLS context, sets limits and time-outs and
 * registers the handlers, and it keeps a TLS failure for Start to raise. Start checks TLS against
 * the address, loads the signing key, binds, fills the pool of store connections and runs the
 * listen loop on a thread of its own. Stop ends that loop and joins the thread. Every answer
 * except update files passes through Answer, which adds the same caching and content-security
 * headers.
 */
#include "server/http/WebServer.h"

#include "server/ServerSettings.h"
#include "server/http/GuardedServer.h"
#include "server/http/JobCalendar.h"
#include "server/http/ReportView.h"

#include <httplib.h>

#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace halvex::server::http {

namespace {

namespace fs = std::filesystem;

// Copies a WebAnswer into the library's response. A non-empty Attachment turns the answer into a
// download under that file name. The body goes in last, with the answer's own content type.
void Answer(httplib::Response& response, const WebAnswer& answer)
{
    response.status = answer.Status;
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    // A report page may carry markup written by a report program: no script
    // of any kind runs in it, it loads nothing from elsewhere, and nobody
    // frames it.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                        "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    if (!answer.Attachment.empty())
        response.set_header("Content-Disposition",
                            "attachment; filename=\"" + answer.Attachment + "\"");
    response.set_content(answer.Body, answer.ContentType.c_str());
}

// The file below the update folder that a request path names, or empty: no
// "." or ".." segment, nothing hidden, and after links are resolved still
// inside the folder; folders are not listed.
fs::path UpdateFile(const std::string& root, const std::string& relative)
{
    // An empty path, or one that holds a NUL byte, is refused before any file system call.
    if (relative.empty() || relative.find('\0') != std::string::npos)
        return {};
    std::istringstream parts(relative);
    std::string part;
    // Each segment between slashes is checked. In "a//b" one segment is empty, and "../x" and
    // ".cfg" each have a segment starting with a dot, so all three return empty.
    while (std::getline(parts, part, '/'))
        if (part.empty() || part.front() == '.')
            return {};
    std::error_code error;
    // Both sides are made canonical so the prefix test below compares resolved paths. A missing
    // folder or file makes canonical fail, and the answer is then empty.
    const fs::path base = fs::canonical(root, error);
    if (error)
        return {};
    const fs::path file = fs::canonical(base / relative, error);
    if (error || !fs::is_regular_file(file, error))
        return {};
    // The file counts as inside only when every component of the base matches the start of the
    // file's path. With base /srv/up, a link that resolves to /etc/x differs at the second
    // component, so the answer is empty.
    const auto mismatch = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    return mismatch.first == base.end() ? file : fs::path();
}

struct TlsContextFree
{
    // Lets unique_ptr release the context through OpenSSL's own free call.
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsContextFree>;

// The server side of TLS from the PEM files; raises naming the file that
// does not do.
TlsContext MakeTlsContext(const std::string& certificate, const std::string& privateKey)
{
    TlsContext context(SSL_CTX_new(TLS_server_method()));
    if (!context)
        throw std::runtime_error("The web report view cannot set up TLS");
    // Every connection made from this context refuses protocols older than TLS 1.2 and runs
    // without compression or renegotiation.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // The certificate file may hold a whole chain. The key must then load and also match that
    // certificate; otherwise the error names both files.
    if (SSL_CTX_use_certificate_chain_file(context.get(), certificate.c_str()) != 1)
        throw std::runtime_error("The web report view cannot use the certificate " + certificate);
    if (SSL_CTX_use_PrivateKey_file(context.get(), privateKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1)
        throw std::runtime_error("The web report view cannot use the private key " + privateKey +
                                 " with " + certificate);
    return context;
}

} // namespace

class WebServer::Impl
{
public:
    explicit Impl(WebServerOptions options) : m_options(std::move(options))
    {
        // TLS is wanted as soon as either file is set, but the context is built only when both are
        // set. A build failure is kept in m_tlsError instead of thrown, so construction never
        // fails on TLS and Start reports the problem.
        m_tlsWanted = !m_options.TlsCertificateFile.empty() || !m_options.TlsPrivateKeyFile.empty();
        if (m_tlsWanted && !m_options.TlsCertificateFile.empty() &&
            !m_options.TlsPrivateKeyFile.empty()) {
            try {
                m_tls = MakeTlsContext(m_options.TlsCertificateFile, m_options.TlsPrivateKeyFile);
            } catch (const std::exception& e) {
                m_tlsError = e.what();
            }
        }
        GuardedServer::Limits limits;
        // Zero or negative settings become 1, so there is always a deadline of at least one second
        // and room for at least one connection per address.
        limits.RequestDeadline = std::chrono::seconds(std::max(1, m_options.RequestSeconds));
        limits.ConnectionsPerAddress = std::max(1, m_options.ConnectionsPerAddress);
        // m_tls.get() is null without TLS. m_tls is declared before m_server, so the context is
        // destroyed only after the server that uses it.
        m_server = std::make_unique<GuardedServer>(limits, m_tls.get());
        if (!m_options.Log)
            m_options.Log = [](const std::string& line) { std::cerr << line << std::endl; };
        const int threads = std::max(1, m_options.Threads);
        // The library builds its worker pool through this factory, with the configured thread
        // count and never fewer than one thread.
        m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // Request bodies over 64 KiB are refused. Reads and idle keep-alive connections time out
        // after 5 seconds and writes after 30, and one connection serves at most 100 requests.
        m_server->set_payload_max_length(64 * 1024);
        m_server->set_read_timeout(5, 0);
        m_server->set_keep_alive_timeout(5);
        m_server->set_write_timeout(30, 0);
        m_server->set_keep_alive_max_count(100);
        // The library's own options (address reuse), and the socket kept to
        // widen its listen queue once it listens.
        m_server->set_socket_options([this](int socket) {
            httplib::default_socket_options(socket);
            m_socket = socket;
        });

        m_server->Get("/Server/ReportView.aspx", [this](const httplib::Request& request,
                                                        httplib::Response& response) {
            // This page gets the Store factory itself rather than the pool, and it logs every
            // answer other than 200 with the full target.
            ReportViewSource source{m_options.Store, m_options.OutputFolder,
                                    m_options.RefreshSeconds, m_key};
            // m_key is set only in Start, before the listen thread exists, so every handler sees
            // it.
            QueryValues query(request.params.begin(), request.params.end());
            const WebAnswer answer = ReportViewPage(source, query);
            if (answer.Status != 200)
                m_options.Log("web: " + std::to_string(answer.Status) + " " + request.target);
            Answer(response, answer);
        });
        m_server->Get("/Server/ReportDownload.aspx", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            // Downloads borrow a pooled store connection. It goes back to the pool when the last
            // copy of the shared pointer held by the source is released, at the end of the
            // request.
            ReportViewSource source{[this] { return BorrowStore(); }, m_options.OutputFolder,
                                    m_options.RefreshSeconds, m_key};
            QueryValues query(request.params.begin(), request.params.end());
            Answer(response, ReportDownload(source, query));
        });
        m_server->Get("/Server/Calendar.ics", [this](const httplib::Request& request,
                                                     httplib::Response& response) {
            ReportViewSource source{[this] { return BorrowStore(); }, m_options.OutputFolder,
                                    m_options.RefreshSeconds, m_key};
            QueryValues query(request.params.begin(), request.params.end());
            const WebAnswer answer = CalendarFeed(source, query);
            // Failed feed requests are logged by path only, without the query string.
            if (answer.Status != 200)
                m_options.Log("web: " + std::to_string(answer.Status) + " " + request.path);
            Answer(response, answer);
        });
        m_server->Get(R"(/Update/(.*))",
                      [this](const httplib::Request& request, httplib::Response& response) {
                          // With no update folder configured, every /Update/ request is a 404.
                          // matches[1] is the text after the /Update/ prefix.
                          const fs::path file =
                              m_options.UpdateFolder.empty()
                                  ? fs::path()
                                  : UpdateFile(m_options.UpdateFolder, request.matches[1].str());
                          if (file.empty()) {
                              Answer(response, ErrorPage(404, PageLanguage::English));
                              return;
                          }
                          std::ifstream in(file, std::ios::binary);
                          std::ostringstream data;
                          data << in.rdbuf();
                          // A read that fails after the file was found is still answered with a
                          // 404, not a 500.
                          if (!in) {
                              Answer(response, ErrorPage(404, PageLanguage::English));
                              return;
                          }
                          response.set_header("Cache-Control", "no-store");
                          // Update files go out as raw bytes, with only the no-store header
                          // instead of the headers Answer sets.
                          response.set_content(data.str(), "application/octet-stream");
                      });
        // Anything else: a plain page for the status the library chose. The
        // library asks here for every status from 400 on, also for the
        // pages the handlers wrote: those are left alone.
        m_server->set_error_handler(httplib::Server::HandlerWithResponse(
            [](const httplib::Request&, httplib::Response& response) {
                // A non-empty body means a handler already wrote its own error page, so the
                // library keeps that page.
                if (!response.body.empty())
                    return httplib::Server::HandlerResponse::Unhandled;
                const int status = response.status;
                Answer(response, ErrorPage(status, PageLanguage::English));
                return httplib::Server::HandlerResponse::Handled;
            }));
        m_server->set_exception_handler([this](const httplib::Request& request,
                                               httplib::Response& response,
                                               std::exception_ptr failure) {
            // Exceptions that do not derive from std::exception keep this text. The request still
            // gets a 500 page and the server goes on.
            std::string what = "an unknown error";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            m_options.Log("web: " + request.target + ": " + what);
            Answer(response, ErrorPage(500, PageLanguage::English));
        });
    }

    // A store connection from the pool, back in it when the request is done:
    // opening one per request costs more than the request.
    std::shared_ptr<ReportStore> BorrowStore()
    {
        // The pool is taken under the lock, but a new connection is opened outside it, so a slow
        // open does not hold up other requests. Borrowers that find the pool empty each open their
        // own connection, and all of these join the pool on release, so the pool can grow past
        // Threads.
        std::unique_ptr<ReportStore> store;
        {
            std::lock_guard guard(m_poolLock);
            if (!m_pool.empty()) {
                store = std::move(m_pool.back());
                m_pool.pop_back();
            }
        }
        if (!store)
            store = m_options.Store();
        // The deleter puts the connection back instead of deleting it, and it captures this, so
        // every borrowed pointer must be released before the Impl is destroyed.
        return std::shared_ptr<ReportStore>(store.release(), [this](ReportStore* done) {
            std::lock_guard guard(m_poolLock);
            m_pool.emplace_back(done);
        });
    }

    void Start()
    {
        // Report pages name users and companies: beyond this machine only
        // over TLS.
        if (m_tlsWanted && !m_tls)
            throw std::runtime_error(m_tlsError.empty()
                                         ? "The web report view needs both a certificate and "
                                           "a private key for TLS"
                                         : m_tlsError);
        // Without TLS, only an address that IsLoopbackAddress accepts may be served.
        if (!m_tls && !IsLoopbackAddress(m_options.Address))
            throw std::runtime_error(
                "The web report view serves " + m_options.Address +
                " only over TLS: set Certificate and PrivateKey in [ReportServer], or listen on "
                "127.0.0.1");
        // The key is read or made in the output folder, and it is set before the listen thread
        // starts.
        m_key =
            std::make_shared<const ViewTokenKey>(ViewTokenKey::InFolder(m_options.OutputFolder));
        // With Port 0 the library picks a free port and returns it, or -1. A fixed port gives that
        // port, or -1 when binding fails. Either failure raises below.
        const int port = m_options.Port == 0 ? m_server->bind_to_any_port(m_options.Address)
                         : m_server->bind_to_port(m_options.Address, m_options.Port)
                             ? m_options.Port
                             : -1;
        if (port <= 0)
            throw std::runtime_error("The web report view cannot listen on " + m_options.Address +
                                     ":" + std::to_string(m_options.Port));
        m_port = port;
        // The library listens with a queue of 5: a burst of browsers or
        // clients connecting at once would have some wait a second for the
        // kernel to retry. Listening again only widens the queue.
        if (m_socket >= 0)
            ::listen(m_socket, SOMAXCONN);
        // The connections are opened one after the other here, not all at
        // once by the first requests (each waits for the other's schema
        // check then).
        for (int i = 0; i < std::max(1, m_options.Threads); ++i)
            m_pool.push_back(m_options.Store());
        // The listen loop runs until Stop. Binding has already happened, so binding errors never
        // reach this thread.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }

    void Stop()
    {
        // The thread is not joinable when Start never ran or Stop already ran, so Stop may be
        // called again, also from the destructor.
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    WebServerOptions m_options;
    bool m_tlsWanted = false;
    TlsContext m_tls;
    std::string m_tlsError;
    std::shared_ptr<const ViewTokenKey> m_key;
    std::mutex m_poolLock;
    std::vector<std::unique_ptr<ReportStore>> m_pool;
    std::unique_ptr<GuardedServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    int m_socket = -1;
};

WebServer::WebServer(WebServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

WebServer::~WebServer()
{
    // The listen thread is joined here, before m_impl and its pool are destroyed.
    Stop();
}

void WebServer::Start()
{
    m_impl->Start();
}

int WebServer::Port() const
{
    // Stays 0 until Start has bound.
    return m_impl->m_port;
}

void WebServer::Stop()
{
    m_impl->Stop();
}

} // namespace halvex::server::http
