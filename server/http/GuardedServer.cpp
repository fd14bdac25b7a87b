/*
 * Serves each accepted connection under two guards. process_and_close_socket first reserves a slot
 * for the peer's address in the shared m_open count, which m_lock guards. With a TLS context it
 * then runs the handshake within the request deadline. Serve next reads up to the keep-alive
 * number of requests, each through a fresh DeadlineStream whose reads stop at that request's
 * deadline. The slot is released and the socket closed on every path, whether it is served or
 * refused.
 */
#include "server/http/GuardedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace halvex::server::http {

namespace {

using Clock = std::chrono::steady_clock;

// Writes the port only when port is non-null; a family other than IPv4 or IPv6 gives an empty text
// and leaves the port untouched.
std::string AddressOf(const sockaddr_storage& address, int* port)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        if (port)
            *port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        if (port)
            *port = ntohs(in->sin6_port);
    }
    return text;
}

// An empty result, from a failing getpeername, makes process_and_close_socket refuse the
// connection.
std::string PeerOf(int sock, int* port = nullptr)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return AddressOf(address, port);
}

bool WaitFor(int sock, short events, std::chrono::milliseconds wait)
{
    pollfd one{sock, events, 0};
    // A negative wait is clamped to 0, so poll returns at once instead of blocking without limit.
    const int ready = ::poll(&one, 1, static_cast<int>(std::max<long long>(0, wait.count())));
    // A hang-up or error also counts as ready, so the caller's read or write meets the closed
    // connection at once instead of waiting.
    return ready > 0 && (one.revents & (events | POLLHUP | POLLERR)) != 0;
}

void SetTimeout(int sock, int option, std::chrono::milliseconds wait)
{
    // At least 1 ms, because a zero timeval turns the socket time-out off; 2500 ms becomes tv_sec
    // 2, tv_usec 500000.
    wait = std::max(wait, std::chrono::milliseconds(1));
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(sock, SOL_SOCKET, option, &tv, sizeof tv);
}

// Turns a seconds and microseconds pair into milliseconds: 5 s and 250000 us give 5250 ms.
std::chrono::milliseconds Seconds(time_t sec, time_t usec)
{
    return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

// A connection whose reads end at a deadline: each read waits at most the
// read time-out and never past the deadline.
class DeadlineStream final : public httplib::Stream
{
public:
    DeadlineStream(int sock, SSL* ssl, Clock::time_point deadline,
                   std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout)
        : m_sock(sock), m_ssl(ssl), m_deadline(deadline), m_readTimeout(readTimeout),
          m_writeTimeout(writeTimeout)
    {
    }

    bool is_readable() const override
    {
        // Bytes already decrypted in the SSL buffer are readable without the socket showing
        // anything to poll.
        if (m_ssl && SSL_pending(m_ssl) > 0)
            return true;
        return WaitFor(m_sock, POLLIN, ReadWait());
    }
    bool is_writable() const override { return WaitFor(m_sock, POLLOUT, m_writeTimeout); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        // Nothing within ReadWait, including a passed deadline, gives -1, which ends the request.
        if (!is_readable())
            return -1;
        // A TLS record may come a byte at a time: the socket's own time-out
        // keeps the library's read within the deadline too.
        SetTimeout(m_sock, SO_RCVTIMEO, ReadWait());
        if (m_ssl) {
            // At most 1 MiB per call so the size fits SSL_read's int; a close or error both become
            // -1.
            const int n = SSL_read(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            return n > 0 ? n : -1;
        }
        return ::recv(m_sock, ptr, size, 0);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        if (m_ssl) {
            const int n = SSL_write(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            return n > 0 ? n : -1;
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = PeerOf(m_sock, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = AddressOf(address, &port);
    }
    socket_t socket() const override { return m_sock; }

private:
    // The lesser of the time left and the read time-out, never negative: 3 s left with a 5 s
    // time-out gives 3000 ms; past the deadline it gives 0.
    std::chrono::milliseconds ReadWait() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        return std::max(std::chrono::milliseconds(0), std::min(left, m_readTimeout));
    }

    int m_sock;
    SSL* m_ssl;
    Clock::time_point m_deadline;
    std::chrono::milliseconds m_readTimeout;
    std::chrono::milliseconds m_writeTimeout;
};

} // namespace

bool GuardedServer::TakeSlot(const std::string& address)
{
    std::lock_guard guard(m_lock);
    // operator[] creates a zero count for a new address; one already holding ConnectionsPerAddress
    // connections is refused.
    int& open = m_open[address];
    if (open >= m_limits.ConnectionsPerAddress)
        return false;
    ++open;
    return true;
}

void GuardedServer::ReleaseSlot(const std::string& address)
{
    std::lock_guard guard(m_lock);
    // An address is erased at zero, so m_open holds only addresses with open connections.
    if (--m_open[address] <= 0)
        m_open.erase(address);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    bool served = false;
    const std::string peer = PeerOf(sock);
    if (!peer.empty() && TakeSlot(peer)) {
        SSL* ssl = nullptr;
        bool ready = true;
        if (m_tls) {
            // A failing SSL_new or SSL_set_fd leaves ready false, and the connection is closed
            // unserved.
            ssl = SSL_new(m_tls);
            ready = ssl && SSL_set_fd(ssl, sock) == 1;
            if (ready) {
                // The handshake within the same deadline as a request.
                SetTimeout(sock, SO_RCVTIMEO, m_limits.RequestDeadline);
                SetTimeout(sock, SO_SNDTIMEO, Seconds(write_timeout_sec_, write_timeout_usec_));
                // The socket time-outs set above bound each read and write inside SSL_accept once
                // the first bytes have come.
                ready = WaitFor(sock, POLLIN, m_limits.RequestDeadline) && SSL_accept(ssl) == 1;
            }
        }
        if (ready)
            served = Serve(sock, ssl);
        if (ssl) {
            // SSL_shutdown only follows a completed handshake; the SSL object is freed either way.
            if (ready)
                SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ReleaseSlot(peer);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

bool GuardedServer::Serve(socket_t sock, SSL* ssl)
{
    const auto readTimeout = Seconds(read_timeout_sec_, read_timeout_usec_);
    const auto writeTimeout = Seconds(write_timeout_sec_, write_timeout_usec_);
    bool served = true;
    // At most keep_alive_max_count_ requests, and none once the listening socket is invalid.
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET;
         --left) {
        // The first request may take the read time-out to begin, the next
        // ones the keep-alive time.
        const auto idle = left == keep_alive_max_count_
                              ? readTimeout
                              : std::chrono::milliseconds(keep_alive_timeout_sec_ * 1000);
        // TLS bytes already buffered mean the next request has begun, so there is no wait for the
        // socket.
        if (!(ssl && SSL_pending(ssl) > 0) && !WaitFor(sock, POLLIN, idle))
            break;
        // Each request gets its own deadline, counted from when its first bytes are ready.
        DeadlineStream stream(sock, ssl, Clock::now() + m_limits.RequestDeadline, readTimeout,
                              writeTimeout);
        bool closed = false;
        // left == 1 tells process_request that this is the last request the connection may carry.
        served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed)
            break;
    }
    return served;
}

} // namespace halvex::server::http
