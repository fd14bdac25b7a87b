#include "platform/core/SocketConnection.h"

#include "platform/core/OleObjects.h"
#include "platform/core/WireFrames.h"

#include <asio.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

namespace qv {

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

    void Connect(const std::string& serverName, int connectTimeoutMs)
    {
        std::lock_guard lock(m_lock);
        asio::ip::tcp::resolver resolver(m_io);
        std::error_code result = asio::error::would_block;
        resolver.async_resolve(m_host, std::to_string(m_port),
                               [&](const std::error_code& ec, asio::ip::tcp::resolver::results_type endpoints) {
                                   if (ec) {
                                       result = ec;
                                       return;
                                   }
                                   asio::async_connect(m_socket, endpoints,
                                                       [&](const std::error_code& connectError, const auto&) {
                                                           result = connectError;
                                                       });
                               });
        Run(result, connectTimeoutMs, "connecting", [&] { resolver.cancel(); });
        // Small calls and answers go out at once instead of waiting to be batched.
        std::error_code ignored;
        m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);

        // A server that takes the connection but never greets is as absent as
        // one that refuses it: the greeting shares the connect time-out.
        Exchange(HelloFrame{kWireVersion, serverName}, connectTimeoutMs, [&](Frame& answer) {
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

    void CloseSocket()
    {
        m_open = false;
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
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
    // has is taken at once, so that a frame usually arrives in one read.
    void Fill(std::size_t count, Clock::time_point deadline, const char* what, int totalMs)
    {
        char chunk[65536];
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
        Fill(kFrameHeaderBytes, deadline, "waiting for the answer", timeoutMs);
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
    WireLimits m_limits;
    mutable std::mutex m_lock;
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    bool m_open = false;
    std::string m_in;
    std::size_t m_inPos = 0;
};

namespace {

// AppServer of a connected TSocketConnection.
class RemoteAppServer final : public Dispatch
{
public:
    RemoteAppServer(std::shared_ptr<ClientChannel> channel, std::string serverName, const int& callTimeoutMs)
        : m_channel(std::move(channel)), m_serverName(std::move(serverName)), m_callTimeoutMs(callTimeoutMs)
    {
    }
    Variant Invoke(std::string_view name, std::vector<Variant>& args) override
    {
        return m_channel->Call(name, args, m_callTimeoutMs);
    }
    std::string ClassName() const override { return m_serverName + " at " + m_channel->Describe(); }

private:
    std::shared_ptr<ClientChannel> m_channel;
    std::string m_serverName;
    int m_callTimeoutMs; // fixed when connected
};

} // namespace

TSocketConnection::TSocketConnection() = default;

TSocketConnection::~TSocketConnection()
{
    Close();
}

bool TSocketConnection::Connected() const
{
    return m_channel && m_channel->IsOpen();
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
    auto channel = std::make_shared<ClientChannel>(Address, Port, Limits);
    channel->Connect(ServerName, ConnectTimeoutMs);
    m_channel = channel;
    m_remote = std::make_shared<RemoteAppServer>(channel, ServerName, CallTimeoutMs);
    m_local.reset();
}

void TSocketConnection::Close()
{
    if (m_channel)
        m_channel->Close();
    m_channel.reset();
    m_remote.reset();
}

DispatchPtr TSocketConnection::AppServer() const
{
    if (m_local)
        return m_local;
    return Connected() ? m_remote : nullptr;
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
