#pragma once

#include <httplib.h>

#include <openssl/ssl.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace halvex::server::http {

// The HTTP server with two guards a slow or greedy client cannot get past:
// a request must arrive whole within a deadline however slowly its bytes
// trickle in, and one address holds at most a few connections at once (the
// others it opens are closed at once), so that a few clients cannot take
// every thread. With a TLS context it speaks HTTPS, the handshake within the
// same deadline.
class GuardedServer final : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::seconds RequestDeadline{10};
        int ConnectionsPerAddress = 8;
    };

    // tls may be null (plain HTTP); the server does not own it.
    GuardedServer(Limits limits, SSL_CTX* tls) : m_limits(limits), m_tls(tls) {}

private:
    bool process_and_close_socket(socket_t sock) override;
    bool Serve(socket_t sock, SSL* ssl);
    bool TakeSlot(const std::string& address);
    void ReleaseSlot(const std::string& address);

    Limits m_limits;
    SSL_CTX* m_tls;
    std::mutex m_lock;
    std::map<std::string, int> m_open;
};

} // namespace halvex::server::http
