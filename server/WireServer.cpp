#include "server/WireServer.h"

#include "platform/core/WireFrames.h"

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace halvex::server {

using asio::ip::tcp;

class Session;

class WireServerImpl : public std::enable_shared_from_this<WireServerImpl>
{
public:
    explicit WireServerImpl(WireServerOptions options)
        : Options(std::move(options)), Acceptor(Io), AcceptStrand(asio::make_strand(Io)), Signals(Io), Grace(Io)
    {
        if (!Options.Log)
            Options.Log = [](const std::string& line) {
                static std::mutex lock;
                std::lock_guard guard(lock);
                std::cerr << line << std::endl;
            };
    }

    void Log(const std::string& line) { Options.Log(line); }
    void Accept();
    void Stop();
    void Remove(const std::shared_ptr<Session>& session);
    std::size_t LoopForNewConnection();
    std::string MakeRoomFor(const std::string& address);
    asio::io_context& Loop(std::size_t index) { return *Loops[index]; }

    WireServerOptions Options;
    // Io accepts connections and watches the signals and the grace time on a
    // thread of its own, so that a long call never holds up a new client.
    asio::io_context Io{1};
    // Each connection is served by one of these event loops, each run by one
    // thread: a call is answered by the thread that its bytes woke, with no
    // hand-over to another thread.
    std::vector<std::unique_ptr<asio::io_context>> Loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> KeepLoopsRunning;
    std::vector<int> LoopConnections;         // connections per loop, under Lock
    std::vector<std::atomic<int>> LoopCalls; // calls in progress per loop
    std::unique_ptr<asio::ssl::context> Tls; // set when the listener speaks TLS
    tcp::acceptor Acceptor;
    asio::strand<asio::io_context::executor_type> AcceptStrand;
    asio::signal_set Signals;
    asio::steady_timer Grace;
    std::vector<std::thread> Threads;
    mutable std::mutex Lock;
    std::set<std::shared_ptr<Session>> Sessions;
    // Hellos are answered here: checking a password takes a while on purpose.
    asio::thread_pool HelloWorkers{2};
    std::atomic<bool> Stopping{false};
    std::atomic<unsigned> NextId{1};
    int BoundPort = 0;
};

// One client: its socket, its server object and the bytes read so far. Every
// handler runs on the one thread of its event loop, so the state needs no lock.
//
// Bytes are read as they come into one buffer and frames are taken from it;
// an answer is written at once when the socket takes it, so that a call costs
// one wake-up of the server, not one per frame part.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(WireServerImpl& server, tcp::socket socket, unsigned id, std::size_t loop)
        : m_server(server), m_socket(std::move(socket)), m_deadline(m_socket.get_executor()), m_id(id), m_loop(loop)
    {
        std::error_code ec;
        if (const auto peer = m_socket.remote_endpoint(ec); !ec) {
            m_who.Address = peer.address().to_string();
            m_who.Port = peer.port();
        }
        if (const auto local = m_socket.local_endpoint(ec); !ec) {
            m_who.LocalAddress = local.address().to_string();
            m_who.LocalPort = local.port();
        }
        m_peer = m_who.Address.empty() ? std::string("unknown peer")
                                       : m_who.Address + ":" + std::to_string(m_who.Port);
        m_socket.set_option(tcp::no_delay(true), ec);
        m_socket.non_blocking(true, ec);
        if (m_server.Tls)
            m_tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(m_socket, *m_server.Tls);
    }

    // Starts the session on its thread.
    void Begin()
    {
        asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->Start(); });
    }

    std::size_t LoopIndex() const { return m_loop; }
    unsigned Id() const { return m_id; }
    const std::string& Address() const { return m_who.Address; }
    bool Welcomed() const { return m_welcomed; }
    bool Evicted() const { return m_evicted; }

    // Called under the server's Lock: closes the connection to make room for
    // a new one.
    void Evict()
    {
        m_evicted = true;
        asio::post(m_socket.get_executor(), [self = shared_from_this()] {
            self->Close("closed to make room for a new connection, no Hello yet");
        });
    }

    // Posted by Stop: an idle connection closes now, a busy one after its answer.
    void Shutdown()
    {
        asio::post(m_socket.get_executor(), [self = shared_from_this()] {
            self->m_stopping = true;
            if (!self->m_writing)
                self->Close("server shutting down");
        });
    }

private:
    struct Reply
    {
        qv::Frame Frame;
        bool CloseAfter = false;
    };

    void Start()
    {
        Log("opened from " + m_peer);
        if (!m_tls)
            return ReadMore();
        // The handshake counts against the time for the Hello.
        Watch(Waiting::Frame);
        m_tls->async_handshake(asio::ssl::stream_base::server,
                               [self = shared_from_this()](const std::error_code& ec) {
                                   if (ec)
                                       return self->Close("TLS handshake failed: " + ec.message());
                                   self->ReadMore();
                               });
    }

    void Log(const std::string& text) { m_server.Log("connection " + std::to_string(m_id) + ": " + text); }

    void ReadMore()
    {
        if (m_stopping)
            return Close("server shutting down");
        // Waiting for a Hello or for the rest of a frame is bounded tightly,
        // waiting between calls generously.
        Watch(m_used > 0 || !m_object ? Waiting::Frame : Waiting::Idle);
        // The buffer grows with the bytes that have come, not with the length
        // a header announces: it at most doubles per read, so that a large
        // request still arrives in few reads while a client that only
        // announces a large frame gets no memory for it.
        std::size_t want = m_object ? 64 * 1024 : 4 * 1024;
        if (m_expected > m_used)
            want = std::max(want, std::min(m_expected - m_used, m_used));
        // The buffer only grows: zero-filling it anew for every read would cost
        // more than the read.
        if (m_in.size() < m_used + want)
            m_in.resize(m_used + want);
        const auto onRead = [self = shared_from_this()](const std::error_code& ec, std::size_t n) {
            self->OnRead(ec, n);
        };
        if (m_tls)
            m_tls->async_read_some(asio::buffer(m_in.data() + m_used, want), onRead);
        else
            m_socket.async_read_some(asio::buffer(m_in.data() + m_used, want), onRead);
    }

    enum class Waiting { Nothing, Frame, Idle };

    // Starts the clock for what the connection waits for now, unless it runs
    // already: more bytes of a frame do not give it more time.
    void Watch(Waiting what)
    {
        if (what == m_waiting)
            return;
        StopClock();
        m_waiting = what;
        const int timeout = what == Waiting::Idle ? m_server.Options.IdleTimeoutMs
                                                  : m_server.Options.FrameTimeoutMs;
        if (what == Waiting::Nothing || timeout <= 0)
            return;
        const unsigned generation = m_deadlineGeneration;
        m_deadline.expires_after(std::chrono::milliseconds(timeout));
        m_deadline.async_wait(
            [self = shared_from_this(), generation, what, timeout](const std::error_code& ec) {
                if (ec || self->m_closed || generation != self->m_deadlineGeneration)
                    return;
                const std::string ms = std::to_string(timeout) + " ms";
                if (what == Waiting::Idle)
                    return self->Close("no call for " + ms + ", closed as idle");
                self->Close(self->m_object ? "frame not completed within " + ms
                                           : "no Hello within " + ms);
            });
    }

    void StopClock()
    {
        m_waiting = Waiting::Nothing;
        ++m_deadlineGeneration;
    }

    void OnRead(const std::error_code& ec, std::size_t n)
    {
        if (ec)
            return Ended(ec, m_used > 0);
        m_used += n;
        ProcessBuffered();
    }

    // Answers every complete frame in the buffer, then reads on. A loop, not
    // recursion: a client that sends many frames at once cannot deepen the stack.
    void ProcessBuffered()
    {
        for (;;) {
            if (m_helloPending)
                return; // its answer goes on
            if (m_used < qv::kFrameHeaderBytes)
                return ReadMore();
            char header[qv::kFrameHeaderBytes];
            std::memcpy(header, m_in.data(), sizeof header);
            // A client that has not been welcomed gets little room.
            qv::WireLimits limits = m_server.Options.Limits;
            if (!m_object)
                limits.MaxFrameBytes =
                    std::min(limits.MaxFrameBytes, m_server.Options.MaxHelloBytes);
            std::uint32_t length;
            try {
                length = qv::DecodeFrameLength(header, limits);
            } catch (const qv::EWireError& e) {
                if (!WriteNow(Reject(e.what())))
                    return;
                return Close("closed after the fault");
            }
            m_expected = qv::kFrameHeaderBytes + length;
            if (m_used < m_expected)
                return ReadMore();
            Reply reply;
            try {
                qv::Frame frame = qv::DecodeFramePayload(
                    std::string_view(m_in.data() + qv::kFrameHeaderBytes, length), limits);
                Consume(m_expected);
                StopClock(); // the next frame gets its own time
                std::optional<Reply> handled = Handle(frame);
                if (!handled)
                    return; // answered by a worker
                reply = std::move(*handled);
            } catch (const qv::EWireError& e) {
                reply = Reject(std::string("malformed frame: ") + e.what());
            }
            if (!Answer(std::move(reply)))
                return;
        }
    }

    void Consume(std::size_t count)
    {
        std::memmove(m_in.data(), m_in.data() + count, m_used - count);
        m_used -= count;
        m_expected = 0;
        // A large request must not stay allocated while the connection idles.
        if (m_used == 0 && m_in.size() > 1024 * 1024)
            std::string().swap(m_in);
    }

    // The reply to a frame; none when a worker answers it.
    std::optional<Reply> Handle(qv::Frame& frame)
    {
        if (!m_object) {
            auto* hello = std::get_if<qv::HelloFrame>(&frame);
            if (!hello)
                return Reject(std::string("expected Hello, received ") + KindName(frame));
            if (hello->Version != qv::kWireVersion)
                return Reject("client speaks protocol version " + std::to_string(hello->Version) +
                              ", this server " + std::to_string(qv::kWireVersion));
            if (m_server.Options.CreateObjectForHello) {
                StartHello(std::move(*hello));
                return std::nullopt;
            }
            try {
                if (!m_server.Options.CreateObject)
                    throw qv::EOleError("this server serves no objects");
                qv::DispatchPtr object = m_server.Options.CreateObject(hello->ServerName);
                if (!object)
                    throw qv::EOleError("cannot create " + hello->ServerName);
                return Welcome(std::move(object), *hello);
            } catch (const std::exception& e) {
                return Reject(e.what());
            }
        }
        auto* call = std::get_if<qv::CallFrame>(&frame);
        if (!call)
            return Reject(std::string("expected Call, received ") + KindName(frame));
        // Counted, so that new connections go to loops that are free.
        struct InCall
        {
            std::atomic<int>& Calls;
            explicit InCall(std::atomic<int>& calls) : Calls(calls) { ++Calls; }
            ~InCall() { --Calls; }
        } inCall(m_server.LoopCalls[m_loop]);
        try {
            qv::Variant result = m_object->Invoke(call->Method, call->Args);
            return Reply{qv::AnswerFrame{std::move(result), std::move(call->Args)}};
        } catch (const std::exception& e) {
            // An error of the object is its answer; the connection goes on.
            Log(call->Method + " raised: " + e.what());
            return Reply{qv::FaultFrame{e.what()}};
        } catch (...) {
            Log(call->Method + " raised an exception of an unknown kind");
            return Reply{qv::FaultFrame{call->Method + " failed on the server"}};
        }
    }

    Reply Welcome(qv::DispatchPtr object, const qv::HelloFrame& hello)
    {
        m_object = std::move(object);
        m_welcomed = true;
        Log("serving " + hello.ServerName + (hello.User.empty() ? "" : " for " + hello.User));
        return {qv::WelcomeFrame{}};
    }

    // The Hello is checked on a worker; reading pauses until it is answered.
    void StartHello(qv::HelloFrame hello)
    {
        m_helloPending = true;
        asio::post(m_server.HelloWorkers,
                   [self = shared_from_this(), hello = std::move(hello)]() mutable {
                       qv::DispatchPtr object;
                       std::string refusal;
                       try {
                           object = self->m_server.Options.CreateObjectForHello(hello, self->m_who);
                           if (!object)
                               refusal = "cannot create " + hello.ServerName;
                       } catch (const std::exception& e) {
                           refusal = e.what();
                       } catch (...) {
                           refusal = "the Hello could not be checked";
                       }
                       hello.Password.clear();
                       asio::post(self->m_socket.get_executor(),
                                  [self, object = std::move(object), refusal = std::move(refusal),
                                   hello = std::move(hello)]() mutable {
                                      self->HelloChecked(std::move(object), refusal, hello);
                                  });
                   });
    }

    void HelloChecked(qv::DispatchPtr object, const std::string& refusal,
                      const qv::HelloFrame& hello)
    {
        m_helloPending = false;
        if (m_closed)
            return;
        if (Answer(object ? Welcome(std::move(object), hello) : Reject(refusal)))
            ProcessBuffered();
    }

    static const char* KindName(const qv::Frame& frame)
    {
        return qv::FrameKindName(static_cast<qv::FrameKind>(frame.index() + 1));
    }

    // A protocol error: tell the client why, then close.
    Reply Reject(const std::string& reason)
    {
        Log("rejected: " + reason);
        return {qv::FaultFrame{reason}, true};
    }

    // Sends a reply; true when the connection reads on at once, false when
    // the write's handler goes on or the connection closes.
    bool Answer(Reply reply)
    {
        const bool closeAfter = reply.CloseAfter;
        if (!WriteNow(std::move(reply)))
            return false;
        if (closeAfter) {
            Close("closed after the fault");
            return false;
        }
        if (m_stopping) {
            Close("server shutting down");
            return false;
        }
        return true;
    }

    // What follows a write that did not complete at once.
    auto OnWritten(bool closeAfter)
    {
        return [self = shared_from_this(), closeAfter](const std::error_code& error, std::size_t) {
            self->m_writing = false;
            std::string().swap(self->m_out);
            if (error)
                return self->Ended(error, false);
            if (closeAfter)
                return self->Close("closed after the fault");
            self->ProcessBuffered();
        };
    }

    // Writes the reply; true when the socket took all of it at once, false
    // when the rest is being written and the handler continues.
    bool WriteNow(Reply reply)
    {
        try {
            m_out = qv::EncodeFrame(reply.Frame);
        } catch (const qv::EWireError& e) {
            Log(std::string("answer cannot be sent: ") + e.what());
            m_out = qv::EncodeFrame(qv::FaultFrame{e.what()});
        }
        if (m_tls) {
            // TLS records are written by the stream as a whole.
            m_writing = true;
            asio::async_write(*m_tls, asio::buffer(m_out), OnWritten(reply.CloseAfter));
            return false;
        }
        std::error_code ec;
        const std::size_t written = m_socket.write_some(asio::buffer(m_out), ec);
        if (!ec && written == m_out.size()) {
            std::string().swap(m_out);
            return true;
        }
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
            Ended(ec, false);
            return false;
        }
        m_writing = true;
        asio::async_write(m_socket, asio::buffer(m_out.data() + written, m_out.size() - written),
                          OnWritten(reply.CloseAfter));
        return false;
    }

    void Ended(const std::error_code& ec, bool midFrame)
    {
        if (m_closed)
            return;
        if (ec == asio::error::eof && !midFrame)
            return Close("closed by the client");
        if (ec == asio::error::operation_aborted)
            return Close("closed");
        Close(std::string(midFrame ? "lost in the middle of a frame: " : "lost: ") +
              (ec == asio::error::eof ? "the client closed the connection" : ec.message()));
    }

    void Close(const std::string& why)
    {
        if (m_closed)
            return;
        m_closed = true;
        m_deadline.cancel();
        std::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        Log(why);
        // The object (and its database connection) goes with the last handler.
        asio::post(m_socket.get_executor(), [server = m_server.shared_from_this(), self = shared_from_this()] {
            server->Remove(self);
        });
    }

    WireServerImpl& m_server;
    tcp::socket m_socket;
    std::unique_ptr<asio::ssl::stream<tcp::socket&>> m_tls; // over m_socket on a TLS listener
    asio::steady_timer m_deadline; // for the Hello, the frame being read, or between calls
    Waiting m_waiting = Waiting::Nothing;
    unsigned m_deadlineGeneration = 0;
    unsigned m_id;
    std::size_t m_loop; // the event loop serving the connection
    WirePeer m_who;
    std::string m_peer;
    bool m_helloPending = false;
    std::atomic<bool> m_welcomed{false}; // read by the acceptor
    std::atomic<bool> m_evicted{false};
    std::string m_in;           // bytes read, the first m_used of them valid
    std::size_t m_used = 0;
    std::size_t m_expected = 0; // bytes of the frame being read, once its header is in
    std::string m_out;
    qv::DispatchPtr m_object;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_closed = false;
};

// A new connection goes to a loop that is not inside a call, the one with the
// fewest connections among them, so that a client is not kept waiting for
// its greeting behind another client's long call. Called under Lock.
std::size_t WireServerImpl::LoopForNewConnection()
{
    std::size_t best = 0;
    const auto rank = [this](std::size_t i) { return std::pair(LoopCalls[i] > 0, LoopConnections[i]); };
    for (std::size_t i = 1; i < Loops.size(); ++i)
        if (rank(i) < rank(best))
            best = i;
    return best;
}

void WireServerImpl::Accept()
{
    Acceptor.async_accept([self = shared_from_this()](const std::error_code& ec, tcp::socket accepted) {
        if (ec == asio::error::operation_aborted || self->Stopping)
            return;
        if (ec) {
            // Out of descriptors and the like: log, breathe, go on accepting.
            self->Log(std::string("accept failed: ") + ec.message());
            auto timer = std::make_shared<asio::steady_timer>(self->Io, std::chrono::milliseconds(50));
            timer->async_wait([self, timer](const std::error_code&) {
                asio::post(self->AcceptStrand, [self] { self->Accept(); });
            });
            return;
        }
        const unsigned id = self->NextId++;
        std::shared_ptr<Session> session;
        std::error_code peerError;
        const auto peer = accepted.remote_endpoint(peerError);
        const std::string address = peerError ? std::string() : peer.address().to_string();
        std::string refusal;
        {
            std::lock_guard lock(self->Lock);
            refusal = self->MakeRoomFor(address);
            if (refusal.empty()) {
                // The socket moves to the loop that will serve it.
                const std::size_t loop = self->LoopForNewConnection();
                tcp::socket served(self->Loop(loop));
                std::error_code moveError;
                const auto protocol = accepted.local_endpoint(moveError).protocol();
                if (!moveError) {
                    const auto handle = accepted.release(moveError);
                    if (!moveError) {
                        served.assign(protocol, handle, moveError);
                        if (moveError)
                            ::close(handle);
                    }
                }
                if (moveError) {
                    refusal = "dropped, " + moveError.message();
                } else {
                    session = std::make_shared<Session>(*self, std::move(served), id, loop);
                    self->Sessions.insert(session);
                    ++self->LoopConnections[loop];
                }
            }
        }
        if (session)
            session->Begin();
        else
            self->Log("connection " + std::to_string(id) + ": " + refusal);
        asio::post(self->AcceptStrand, [self] { self->Accept(); });
    });
}

// Within the limits for one more connection from address: "" when there is
// room, made by closing the oldest connections not yet welcomed if need be;
// else why not. Called under Lock.
std::string WireServerImpl::MakeRoomFor(const std::string& address)
{
    for (;;) {
        int open = 0, fromAddress = 0;
        Session* oldest = nullptr;
        Session* oldestFromAddress = nullptr;
        for (const auto& session : Sessions) {
            if (session->Evicted())
                continue;
            ++open;
            const bool same = session->Address() == address;
            fromAddress += same;
            if (session->Welcomed())
                continue;
            if (!oldest || session->Id() < oldest->Id())
                oldest = session.get();
            if (same && (!oldestFromAddress || session->Id() < oldestFromAddress->Id()))
                oldestFromAddress = session.get();
        }
        Session* victim = nullptr;
        if (fromAddress >= Options.MaxConnectionsPerAddress) {
            victim = oldestFromAddress;
            if (!victim)
                return "refused, " + std::to_string(fromAddress) + " connections from " + address +
                       " already open";
        } else if (open >= Options.MaxConnections) {
            victim = oldest;
            if (!victim)
                return "refused, " + std::to_string(open) + " connections already open";
        } else {
            return "";
        }
        victim->Evict();
    }
}

void WireServerImpl::Remove(const std::shared_ptr<Session>& session)
{
    std::lock_guard lock(Lock);
    if (Sessions.erase(session))
        --LoopConnections[session->LoopIndex()];
    if (Stopping && Sessions.empty())
        Grace.cancel();
}

void WireServerImpl::Stop()
{
    if (Stopping.exchange(true))
        return;
    Log("stopping: no new connections, finishing the calls in progress");
    asio::post(AcceptStrand, [self = shared_from_this()] {
        std::error_code ignored;
        self->Acceptor.close(ignored);
        self->Signals.cancel(ignored);
    });
    std::lock_guard lock(Lock);
    for (const auto& session : Sessions)
        session->Shutdown();
    // The other loops end once their connections have closed.
    for (auto& guard : KeepLoopsRunning)
        guard.reset();
    if (Sessions.empty())
        return;
    Grace.expires_after(std::chrono::milliseconds(Options.ShutdownGraceMs));
    Grace.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (!ec) {
            self->Log("stopping: answers not delivered within the grace time, closing anyway");
            self->Io.stop();
            for (auto& loop : self->Loops)
                loop->stop();
        }
    });
}

WireServer::WireServer(WireServerOptions options) : m_impl(std::make_shared<WireServerImpl>(std::move(options))) {}

WireServer::~WireServer()
{
    Stop();
    Wait();
}

void WireServer::Start()
{
    WireServerImpl& s = *m_impl;
    std::error_code ec;
    if (!s.Options.TlsCertificateFile.empty() || !s.Options.TlsPrivateKeyFile.empty()) {
        auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
        tls->use_certificate_chain_file(s.Options.TlsCertificateFile, ec);
        if (ec)
            throw std::runtime_error("Cannot read the TLS certificate " + s.Options.TlsCertificateFile + ": " +
                                     ec.message());
        tls->use_private_key_file(s.Options.TlsPrivateKeyFile, asio::ssl::context::pem, ec);
        if (ec)
            throw std::runtime_error("Cannot read the TLS private key " + s.Options.TlsPrivateKeyFile + ": " +
                                     ec.message());
        s.Tls = std::move(tls);
    }
    const auto address = asio::ip::make_address(s.Options.Address, ec);
    if (ec)
        throw std::runtime_error("Invalid listen address '" + s.Options.Address + "': " + ec.message());
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.Options.Port));
    s.Acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        s.Acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        s.Acceptor.bind(endpoint, ec);
    if (!ec)
        s.Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("Cannot listen on " + s.Options.Address + ":" + std::to_string(s.Options.Port) +
                                 ": " + ec.message());
    s.BoundPort = s.Acceptor.local_endpoint().port();
    s.Log("listening on " + s.Options.Address + ":" + std::to_string(s.BoundPort) + (s.Tls ? " (TLS)" : ""));
    const auto loops = static_cast<std::size_t>(std::max(1, s.Options.Threads));
    s.LoopConnections.assign(loops, 0);
    s.LoopCalls = std::vector<std::atomic<int>>(loops);
    for (std::size_t i = 0; i < loops; ++i) {
        s.Loops.push_back(std::make_unique<asio::io_context>(1));
        s.KeepLoopsRunning.push_back(asio::make_work_guard(*s.Loops.back()));
    }
    asio::post(s.AcceptStrand, [impl = m_impl] { impl->Accept(); });
    s.Threads.emplace_back([impl = m_impl] { impl->Io.run(); });
    for (std::size_t i = 0; i < loops; ++i)
        s.Threads.emplace_back([impl = m_impl, i] { impl->Loop(i).run(); });
}

int WireServer::Port() const
{
    return m_impl->BoundPort;
}

void WireServer::StopOnSignals()
{
    m_impl->Signals.add(SIGTERM);
    m_impl->Signals.add(SIGINT);
    m_impl->Signals.async_wait([impl = m_impl](const std::error_code& ec, int signal) {
        if (ec)
            return;
        impl->Log(std::string("received ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
        impl->Stop();
    });
}

void WireServer::Stop()
{
    m_impl->Stop();
}

void WireServer::Wait()
{
    for (std::thread& t : m_impl->Threads)
        if (t.joinable())
            t.join();
    m_impl->Threads.clear();
    m_impl->HelloWorkers.stop();
    m_impl->HelloWorkers.join();
    std::lock_guard lock(m_impl->Lock);
    m_impl->Sessions.clear();
}

int WireServer::ConnectionCount() const
{
    std::lock_guard lock(m_impl->Lock);
    return static_cast<int>(m_impl->Sessions.size());
}

} // namespace halvex::server
