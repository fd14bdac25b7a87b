#include "platform/core/SocketConnection.h"

#include "platform/core/IniFile.h"
#include "platform/core/OleObjects.h"
#include "platform/core/Registry.h"
#include "platform/core/WireFrames.h"

#include <asio.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

namespace qv {

namespace {

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// server has closed the connection (one that refuses a client at once, say)
// and would end the whole program. While a TLS call runs, SIGPIPE is held
// back for this thread and one it caused is taken away; the call then fails
// with EPIPE like any other broken connection.
class HoldBackSigpipe
{
public:
    HoldBackSigpipe()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~HoldBackSigpipe()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                sigtimedwait(&m_pipe, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    HoldBackSigpipe(const HoldBackSigpipe&) = delete;
    HoldBackSigpipe& operator=(const HoldBackSigpipe&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
    bool m_wasPending = false;
};

} // namespace

// One TCP connection to the daemon, driven synchronously. Name resolution and
// connecting run on a private io_context until they finish or their deadline
// passes; calls then use the socket directly.
class ClientChannel
{
    using Clock = std::chrono::steady_clock;

public:
    ClientChannel(std::string host, int port, WireLimits limits)
        : m_host(std::move(host)), m_port(port), m_limits(limits), m_socket(m_io)
    {
    }
    ~ClientChannel()
    {
        CloseSocket();
        if (m_tlsContext)
            SSL_CTX_free(m_tlsContext);
    }
    ClientChannel(const ClientChannel&) = delete;
    ClientChannel& operator=(const ClientChannel&) = delete;

    struct Credentials
    {
        std::string User;
        std::string Password;
        bool Tls = false;
        std::string CaFile;
    };

    void Connect(const std::string& serverName, int connectTimeoutMs, const Credentials& credentials)
    {
        std::lock_guard lock(m_lock);
        asio::ip::tcp::resolver resolver(m_io);
        std::error_code result = asio::error::would_block;
        // A password goes in clear only to this machine.
        const bool mustStayLocal = !credentials.Tls && !credentials.Password.empty();
        bool leavesMachine = false;
        resolver.async_resolve(m_host, std::to_string(m_port),
                               [&](const std::error_code& ec, asio::ip::tcp::resolver::results_type endpoints) {
                                   if (ec) {
                                       result = ec;
                                       return;
                                   }
                                   if (mustStayLocal)
                                       for (const auto& entry : endpoints)
                                           leavesMachine |=
                                               !entry.endpoint().address().is_loopback();
                                   if (leavesMachine) {
                                       result = asio::error::access_denied;
                                       return;
                                   }
                                   asio::async_connect(m_socket, endpoints,
                                                       [&](const std::error_code& connectError, const auto&) {
                                                           result = connectError;
                                                       });
                               });
        try {
            Run(result, connectTimeoutMs, "connecting", [&] { resolver.cancel(); });
        } catch (const ESocketError&) {
            if (leavesMachine)
                throw EOleError(
                    "The password is not sent to " + Describe() +
                    " without TLS: set TLS=1 in [ReportServer] of the client configuration");
            throw;
        }
        // Small calls and answers go out at once instead of waiting to be batched.
        std::error_code ignored;
        m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        if (credentials.Tls)
            StartTls(credentials.CaFile, Clock::now() + std::chrono::milliseconds(connectTimeoutMs), connectTimeoutMs);
        else
            // The wait for an answer is then one blocking read bounded by the
            // socket's receive time-out; sending and later reads never block.
            m_socket.native_non_blocking(false, ignored);

        // A server that takes the connection but never greets is as absent as
        // one that refuses it: the greeting shares the connect time-out.
        Exchange(HelloFrame{kWireVersion, serverName, credentials.User, credentials.Password}, connectTimeoutMs,
                 [&](Frame& answer) {
            if (auto* fault = std::get_if<FaultFrame>(&answer))
                throw EOleError(fault->Text);
            const auto* welcome = std::get_if<WelcomeFrame>(&answer);
            if (!welcome)
                throw Failure("the server did not answer the greeting");
            if (welcome->Version != kWireVersion)
                throw Failure("the server speaks protocol version " + std::to_string(welcome->Version) +
                              ", this client " + std::to_string(kWireVersion));
        });
        m_open = true;
    }

    Variant Call(std::string_view method, std::vector<Variant>& args, int callTimeoutMs)
    {
        std::lock_guard lock(m_lock);
        if (!m_open)
            throw Failure("not connected");
        Variant result;
        Exchange(CallFrame{std::string(method), args}, callTimeoutMs, [&](Frame& answer) {
            if (auto* fault = std::get_if<FaultFrame>(&answer))
                throw EOleError(fault->Text);
            auto* reply = std::get_if<AnswerFrame>(&answer);
            if (!reply)
                throw Failure("the server answered a call with a " + std::string(FrameKindName(KindOf(answer))) +
                              " frame");
            if (reply->Args.size() == args.size())
                for (std::size_t i = 0; i < args.size(); ++i)
                    args[i] = std::move(reply->Args[i]);
            result = std::move(reply->Result);
        });
        return result;
    }

    bool IsOpen() const
    {
        std::lock_guard lock(m_lock);
        return m_open;
    }

    // Whether the server has closed its end since the last answer (it stopped
    // or its process ended). Only the end of the stream counts, not bytes
    // waiting: a TLS server may send session tickets that are read later.
    bool PeerClosed()
    {
        std::lock_guard lock(m_lock);
        if (!m_open)
            return true;
        pollfd p{m_socket.native_handle(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    void Close()
    {
        std::lock_guard lock(m_lock);
        CloseSocket();
    }

    std::string Describe() const { return m_host + ":" + std::to_string(m_port); }

private:
    static FrameKind KindOf(const Frame& f) { return static_cast<FrameKind>(f.index() + 1); }

    ESocketError Failure(const std::string& reason) const
    {
        return ESocketError("Socket error on " + Describe() + ": " + reason);
    }

    // The TLS handshake on the connected socket; the server's certificate must
    // chain to the authority and name the address connected to.
    void StartTls(const std::string& caFile, Clock::time_point deadline, int totalMs)
    {
        m_tlsContext = SSL_CTX_new(TLS_client_method());
        if (!m_tlsContext)
            throw Failure("TLS cannot be set up: " + TlsErrors());
        SSL_CTX_set_min_proto_version(m_tlsContext, TLS1_2_VERSION);
        SSL_CTX_set_verify(m_tlsContext, SSL_VERIFY_PEER, nullptr);
        if (caFile.empty() ? SSL_CTX_set_default_verify_paths(m_tlsContext) != 1
                           : SSL_CTX_load_verify_locations(m_tlsContext, caFile.c_str(), nullptr) != 1) {
            CloseSocket();
            throw Failure("the certificate authority " + caFile + " cannot be read: " + TlsErrors());
        }
        m_tls = SSL_new(m_tlsContext);
        std::error_code ignored;
        m_socket.native_non_blocking(true, ignored);
        SSL_set_fd(m_tls, m_socket.native_handle());
        std::error_code notIp;
        asio::ip::make_address(m_host, notIp);
        if (!notIp) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_tls), m_host.c_str());
        } else {
            SSL_set_tlsext_host_name(m_tls, m_host.c_str());
            SSL_set1_host(m_tls, m_host.c_str());
        }
        for (;;) {
            int rc;
            {
                HoldBackSigpipe holdBack;
                rc = SSL_connect(m_tls);
            }
            if (rc == 1)
                return;
            const int error = SSL_get_error(m_tls, rc);
            if (error == SSL_ERROR_WANT_READ)
                WaitReady(POLLIN, deadline, "the TLS handshake", totalMs);
            else if (error == SSL_ERROR_WANT_WRITE)
                WaitReady(POLLOUT, deadline, "the TLS handshake", totalMs);
            else {
                const long verify = SSL_get_verify_result(m_tls);
                const std::string reason = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : TlsErrors();
                CloseSocket();
                throw Failure("the TLS handshake failed: " + reason);
            }
        }
    }

    static std::string TlsErrors()
    {
        std::string text;
        while (const unsigned long e = ERR_get_error()) {
            char buffer[256];
            ERR_error_string_n(e, buffer, sizeof buffer);
            text += (text.empty() ? "" : "; ") + std::string(buffer);
        }
        return text.empty() ? "the connection was closed" : text;
    }

    // A TLS read or write that could not go on: wait for the socket, or fail.
    void TlsWait(int rc, Clock::time_point deadline, const char* what, int totalMs)
    {
        const int error = SSL_get_error(m_tls, rc);
        if (error == SSL_ERROR_WANT_READ)
            return WaitReady(POLLIN, deadline, what, totalMs);
        if (error == SSL_ERROR_WANT_WRITE)
            return WaitReady(POLLOUT, deadline, what, totalMs);
        CloseSocket();
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            throw Failure(std::string(what) + " failed: the server closed the connection");
        throw Failure(std::string(what) + " failed: " + TlsErrors());
    }

    void CloseSocket()
    {
        m_open = false;
        if (m_tls) {
            SSL_free(m_tls);
            m_tls = nullptr;
        }
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_receiveTimeoutMs = -1;
    }

    // Runs the io_context until result is set or the time is up; on time-out
    // or error the socket is closed, since the stream is then out of step.
    template <typename Cancel>
    void Run(std::error_code& result, int timeoutMs, const char* what, Cancel cancel)
    {
        m_io.restart();
        m_io.run_for(std::chrono::milliseconds(timeoutMs));
        if (result == asio::error::would_block) {
            cancel();
            CloseSocket();
            m_io.restart();
            m_io.run();
            throw Failure(std::string(what) + " timed out after " + std::to_string(timeoutMs) + " ms");
        }
        if (result) {
            CloseSocket();
            const std::string reason = result == asio::error::eof ? "the server closed the connection"
                                                                  : result.message();
            throw Failure(std::string(what) + " failed: " + reason);
        }
    }

    // Waits until the socket is ready or the deadline passes.
    void WaitReady(short events, Clock::time_point deadline, const char* what, int totalMs)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                CloseSocket();
                throw Failure(std::string(what) + " timed out after " + std::to_string(totalMs) + " ms");
            }
            pollfd p{m_socket.native_handle(), events, 0};
            const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (rc > 0)
                return;
            if (rc < 0 && errno != EINTR)
                IoFailure(what, errno);
        }
    }

    [[noreturn]] void IoFailure(const char* what, int error)
    {
        CloseSocket();
        throw Failure(std::string(what) + " failed: " + std::error_code(error, std::generic_category()).message());
    }

    void SendAll(const std::string& bytes, Clock::time_point deadline, int totalMs)
    {
        if (m_tls) {
            for (std::size_t sent = 0; sent < bytes.size();) {
                int n;
                {
                    HoldBackSigpipe holdBack;
                    n = SSL_write(
                        m_tls, bytes.data() + sent,
                        static_cast<int>(std::min<std::size_t>(bytes.size() - sent, INT_MAX)));
                }
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
                else
                    TlsWait(n, deadline, "sending", totalMs);
            }
            return;
        }
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_socket.native_handle(), bytes.data() + sent, bytes.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                WaitReady(POLLOUT, deadline, "sending", totalMs);
            else if (errno != EINTR)
                IoFailure("sending", errno);
        }
    }

    // Reads until the buffer holds at least count bytes. Whatever the socket
    // has is taken at once, so that a frame usually arrives in one read. Right
    // after a request nothing can have arrived yet: waitFirst then waits for
    // the answer before reading, which spares a read that would find nothing.
    void Fill(std::size_t count, Clock::time_point deadline, const char* what, int totalMs, bool waitFirst = false)
    {
        char chunk[65536];
        while (m_tls && m_in.size() - m_inPos < count) {
            int n;
            {
                // A read may write too (a key update, an alert).
                HoldBackSigpipe holdBack;
                n = SSL_read(m_tls, chunk, sizeof chunk);
            }
            if (n > 0)
                m_in.append(chunk, static_cast<std::size_t>(n));
            else
                TlsWait(n, deadline, what, totalMs);
        }
        if (!m_tls && waitFirst && totalMs > 0 && m_in.size() - m_inPos < count)
            AwaitFirstBytes(chunk, sizeof chunk, what, totalMs);
        while (m_in.size() - m_inPos < count) {
            const ssize_t n = ::recv(m_socket.native_handle(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                m_in.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                CloseSocket();
                throw Failure(std::string(what) + " failed: the server closed the connection");
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                WaitReady(POLLIN, deadline, what, totalMs);
            } else if (errno != EINTR) {
                IoFailure(what, errno);
            }
        }
    }

    // The first read of an answer: blocks until bytes come or the call's time
    // is up. The receive time-out is set only when the time allowed changes.
    void AwaitFirstBytes(char* chunk, std::size_t size, const char* what, int totalMs)
    {
        const int fd = m_socket.native_handle();
        if (m_receiveTimeoutMs != totalMs) {
            timeval limit{totalMs / 1000, static_cast<suseconds_t>(totalMs % 1000) * 1000};
            if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
                IoFailure(what, errno);
            m_receiveTimeoutMs = totalMs;
        }
        const ssize_t n = ::recv(fd, chunk, size, 0);
        if (n > 0) {
            m_in.append(chunk, static_cast<std::size_t>(n));
            return;
        }
        if (n == 0) {
            CloseSocket();
            throw Failure(std::string(what) + " failed: the server closed the connection");
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            CloseSocket();
            throw Failure(std::string(what) + " timed out after " + std::to_string(totalMs) + " ms");
        }
        if (errno != EINTR)
            IoFailure(what, errno);
        // Interrupted: the polling reads go on until the deadline.
    }

    std::string_view Take(std::size_t count)
    {
        const std::string_view bytes(m_in.data() + m_inPos, count);
        m_inPos += count;
        return bytes;
    }

    // Calls go straight to the socket with poll() for the deadline: a
    // synchronous client needs no event loop, and a round trip then costs
    // little more than the bytes' own trip.
    template <typename OnAnswer>
    void Exchange(const Frame& request, int timeoutMs, OnAnswer onAnswer)
    {
        std::string bytes;
        try {
            bytes = EncodeFrame(request);
        } catch (const EWireError& e) {
            throw EOleError(e.what()); // nothing was sent: the connection stays usable
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        SendAll(bytes, deadline, timeoutMs);
        // Bytes of an earlier answer never remain: one answer per call.
        m_in.clear();
        m_inPos = 0;
        Fill(kFrameHeaderBytes, deadline, "waiting for the answer", timeoutMs, true);
        char header[kFrameHeaderBytes];
        std::memcpy(header, Take(kFrameHeaderBytes).data(), kFrameHeaderBytes);
        Frame answer;
        try {
            const std::uint32_t length = DecodeFrameLength(header, m_limits);
            Fill(length, deadline, "reading the answer", timeoutMs);
            answer = DecodeFramePayload(Take(length), m_limits);
        } catch (const EWireError& e) {
            CloseSocket();
            throw Failure(std::string("malformed answer: ") + e.what());
        }
        if (m_inPos != m_in.size()) {
            CloseSocket();
            throw Failure("the server sent more than one answer");
        }
        std::string().swap(m_in); // a large answer does not stay allocated
        m_inPos = 0;
        // A fault in answer to the greeting ends the conversation.
        if (std::holds_alternative<FaultFrame>(answer) && std::holds_alternative<HelloFrame>(request))
            CloseSocket();
        onAnswer(answer);
    }

    std::string m_host;
    int m_port;
    int m_receiveTimeoutMs = -1; // the socket's receive time-out; -1: not set on this socket
    WireLimits m_limits;
    mutable std::mutex m_lock;
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    SSL_CTX* m_tlsContext = nullptr;
    SSL* m_tls = nullptr; // over m_socket when the connection speaks TLS
    bool m_open = false;
    std::string m_in;
    std::size_t m_inPos = 0;
};

namespace {

// Fills the connection's credentials left empty from the client configuration.
void LoadClientCredentials(TSocketConnection& c)
{
    const auto key = RegistryKey::OpenLocalMachine("Software\\QVR\\Halvex");
    if (!key)
        return;
    std::string folder = key->ReadString("ClientPath");
    if (folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    std::string file = folder + "HalvexC.ini";
    // A per-user profile keeps its own configuration.
    const std::string profileType = key->ReadString("ProfileType");
    if (!profileType.empty() && profileType != "0")
        if (const passwd* user = getpwuid(geteuid())) {
            const std::string own = folder + "Profile/" + std::string(user->pw_name).substr(0, 31) + "/HalvexC.ini";
            if (access(own.c_str(), R_OK) == 0)
                file = own;
        }
    const IniFile ini = IniFile::Load(file);
    c.User = ini.ReadString("ReportServer", "User", "");
    if (c.Password.empty())
        c.Password = ini.ReadString("ReportServer", "Password", "");
    if (!c.Tls)
        c.Tls = ini.ReadString("ReportServer", "TLS", "0") == "1";
    if (c.TlsCaFile.empty())
        c.TlsCaFile = ini.ReadString("ReportServer", "CAFile", "");
}

// AppServer of an opened TSocketConnection.
class RemoteAppServer final : public Dispatch
{
public:
    explicit RemoteAppServer(std::shared_ptr<ClientLink> link) : m_link(std::move(link)) {}
    Variant Invoke(std::string_view name, std::vector<Variant>& args) override;
    std::string ClassName() const override;

private:
    std::shared_ptr<ClientLink> m_link;
};

} // namespace

// The connection between Open and Close: the servers it may use, in the order
// they are tried, and the channel to the one in use. Shared with the server
// proxy, which may outlive the TSocketConnection.
class ClientLink
{
public:
    struct Settings
    {
        std::vector<ServerAddress> Servers; // the one to try first at the front
        std::string ServerName;
        int ConnectTimeoutMs = 0;
        int CallTimeoutMs = 0;
        WireLimits Limits;
        ClientChannel::Credentials Credentials;
    };

    explicit ClientLink(Settings settings) : m_settings(std::move(settings)) {}

    // Connects to the first server that answers, beginning with the one at
    // index first; raises when none does.
    void Connect(std::size_t first)
    {
        std::lock_guard lock(m_lock);
        ConnectFrom(first);
    }

    Variant Call(std::string_view method, std::vector<Variant>& args)
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            throw ESocketError("Socket error on " + Describe() + ": not connected");
        // Nothing of this call has gone out yet, so it may go to whichever
        // server answers now, beginning with the one in use.
        if (!m_channel || m_channel->PeerClosed()) {
            if (m_channel)
                m_channel->Close();
            m_channel.reset();
            ConnectFrom(m_current);
        }
        return m_channel->Call(method, args, m_settings.CallTimeoutMs);
    }

    bool IsOpen() const
    {
        std::lock_guard lock(m_lock);
        return !m_closed && m_channel && m_channel->IsOpen();
    }
    bool Closed() const
    {
        std::lock_guard lock(m_lock);
        return m_closed;
    }
    void Close()
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        if (m_channel)
            m_channel->Close();
    }
    const ServerAddress& Current() const { return m_settings.Servers[m_current]; }
    std::string Describe() const { return Current().Host + ":" + std::to_string(Current().Port); }
    const std::string& ServerName() const { return m_settings.ServerName; }

private:
    void ConnectFrom(std::size_t first)
    {
        const std::size_t count = m_settings.Servers.size();
        std::string failures;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = (first + i) % count;
            const ServerAddress& server = m_settings.Servers[at];
            auto channel = std::make_shared<ClientChannel>(server.Host, server.Port, m_settings.Limits);
            try {
                channel->Connect(m_settings.ServerName, m_settings.ConnectTimeoutMs, m_settings.Credentials);
            } catch (const ESocketError& e) {
                // Unreachable, or gone before it greeted: the next one may answer.
                // A refusal in the server's own words (EOleError) is final.
                if (count == 1)
                    throw;
                failures += (failures.empty() ? "" : "; ") + std::string(e.what());
                continue;
            }
            m_channel = std::move(channel);
            m_current = at;
            return;
        }
        throw ESocketError("Socket error: none of the " + std::to_string(count) + " servers answered: " + failures);
    }

    Settings m_settings;
    mutable std::mutex m_lock;
    std::shared_ptr<ClientChannel> m_channel; // null until connected, and while none answers
    std::atomic<std::size_t> m_current = 0; // read without the lock to describe the link
    bool m_closed = false;
};

namespace {

Variant RemoteAppServer::Invoke(std::string_view name, std::vector<Variant>& args)
{
    return m_link->Call(name, args);
}

std::string RemoteAppServer::ClassName() const
{
    return m_link->ServerName() + " at " + m_link->Describe();
}

// The servers in the order Open tries them: Address:Port, then those after
// it in the list, each once; hosts left empty cannot be tried.
std::vector<ServerAddress> ServersToTry(const TSocketConnection& c)
{
    std::vector<ServerAddress> order{{c.Address, c.Port}};
    const auto same = [](const ServerAddress& a, const ServerAddress& b) { return a.Host == b.Host && a.Port == b.Port; };
    const auto& list = c.Servers;
    const auto start = std::find_if(list.begin(), list.end(), [&](const ServerAddress& s) { return same(s, order[0]); });
    const std::size_t first = start == list.end() ? 0 : std::size_t(start - list.begin()) + 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ServerAddress& next = list[(first + i) % list.size()];
        const bool valid = !next.Host.empty() && next.Port > 0 && next.Port <= 65535;
        if (valid && std::none_of(order.begin(), order.end(), [&](const ServerAddress& s) { return same(s, next); }))
            order.push_back(next);
    }
    return order;
}

} // namespace

TSocketConnection::TSocketConnection() = default;

TSocketConnection::~TSocketConnection()
{
    Close();
}

bool TSocketConnection::Connected() const
{
    return m_link && m_link->IsOpen();
}

void TSocketConnection::Open()
{
    if (Connected())
        return;
    if (ServerName.empty())
        throw EOleError("The connection has no server name");
    if (Address.empty())
        throw ESocketError("Socket error: no address to connect to (port " + std::to_string(Port) + ")");
    if (Port <= 0 || Port > 65535)
        throw ESocketError("Socket error on " + Address + ":" + std::to_string(Port) + ": invalid port");
    if (User.empty())
        LoadClientCredentials(*this);
    Close();
    auto link = std::make_shared<ClientLink>(ClientLink::Settings{
        ServersToTry(*this), ServerName, ConnectTimeoutMs, CallTimeoutMs, Limits, {User, Password, Tls, TlsCaFile}});
    link->Connect(0);
    Address = link->Current().Host;
    Port = link->Current().Port;
    m_link = link;
    m_remote = std::make_shared<RemoteAppServer>(link);
    m_local.reset();
}

void TSocketConnection::Close()
{
    if (m_link)
        m_link->Close();
    m_link.reset();
    m_remote.reset();
}

DispatchPtr TSocketConnection::AppServer() const
{
    if (m_local)
        return m_local;
    return m_link && !m_link->Closed() ? m_remote : nullptr;
}

void TSocketConnection::SetAppServer(DispatchPtr localServer)
{
    m_local = std::move(localServer);
}

DispatchPtr OpenAppServer(TSocketConnection& connection, bool& isLocal)
{
    isLocal = false;
    if (connection.Connected())
        connection.Close();
    if (connection.Address == "127.0.0.1") {
        if (connection.ServerName.empty())
            throw EOleError("The connection has no server name");
        DispatchPtr server = CreateOleObject(connection.ServerName);
        connection.SetAppServer(server);
        isLocal = true;
        return server;
    }
    connection.SetAppServer(nullptr);
    connection.Open();
    return connection.AppServer();
}

} // namespace qv
