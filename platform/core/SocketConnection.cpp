#include "platform/core/SocketConnection.h"

#include "platform/core/OleObjects.h"
#include "platform/core/WireFrames.h"

#include <asio.hpp>

#include <chrono>
#include <mutex>

namespace qv {

// One TCP connection to the daemon, driven synchronously: every operation is
// started asynchronously and the private io_context is run until it finishes
// or its deadline passes, which is how a blocking socket gets time-outs.
class ClientChannel
{
public:
    ClientChannel(std::string host, int port, WireLimits limits)
        : m_host(std::move(host)), m_port(port), m_limits(limits), m_socket(m_io)
    {
    }

    void Connect(const std::string& serverName, int connectTimeoutMs, int callTimeoutMs)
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
        m_socket.set_option(asio::ip::tcp::no_delay(true));

        Exchange(HelloFrame{kWireVersion, serverName}, callTimeoutMs, [&](Frame& answer) {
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
    void Run(std::error_code& result, int timeoutMs, const char* what, Cancel cancel, int reportedMs = -1)
    {
        m_io.restart();
        m_io.run_for(std::chrono::milliseconds(timeoutMs));
        if (result == asio::error::would_block) {
            cancel();
            CloseSocket();
            m_io.restart();
            m_io.run();
            throw Failure(std::string(what) + " timed out after " +
                          std::to_string(reportedMs < 0 ? timeoutMs : reportedMs) + " ms");
        }
        if (result) {
            CloseSocket();
            const std::string reason = result == asio::error::eof ? "the server closed the connection"
                                                                  : result.message();
            throw Failure(std::string(what) + " failed: " + reason);
        }
    }

    // Part of an exchange whose whole time-out is totalMs.
    void Run(std::error_code& result, int timeoutMs, const char* what, int totalMs)
    {
        Run(result, timeoutMs, what, [] {}, totalMs);
    }

    template <typename OnAnswer>
    void Exchange(const Frame& request, int timeoutMs, OnAnswer onAnswer)
    {
        std::string bytes;
        try {
            bytes = EncodeFrame(request);
        } catch (const EWireError& e) {
            throw EOleError(e.what()); // nothing was sent: the connection stays usable
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto left = [&] {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<long long>(ms.count(), 0));
        };

        std::error_code result = asio::error::would_block;
        asio::async_write(m_socket, asio::buffer(bytes), [&](const std::error_code& ec, std::size_t) { result = ec; });
        Run(result, left(), "sending", timeoutMs);

        char header[kFrameHeaderBytes];
        result = asio::error::would_block;
        asio::async_read(m_socket, asio::buffer(header), [&](const std::error_code& ec, std::size_t) { result = ec; });
        Run(result, left(), "waiting for the answer", timeoutMs);

        Frame answer;
        try {
            const std::uint32_t length = DecodeFrameLength(header, m_limits);
            std::string payload(length, '\0');
            result = asio::error::would_block;
            asio::async_read(m_socket, asio::buffer(payload),
                             [&](const std::error_code& ec, std::size_t) { result = ec; });
            Run(result, left(), "reading the answer", timeoutMs);
            answer = DecodeFramePayload(payload, m_limits);
        } catch (const EWireError& e) {
            CloseSocket();
            throw Failure(std::string("malformed answer: ") + e.what());
        }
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
    channel->Connect(ServerName, ConnectTimeoutMs, CallTimeoutMs);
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
