/*
 * Runs a one-response HTTP server on a loopback port for tests. The constructor binds to port zero
 * so the system picks a free port, reads it back with getsockname and starts a thread running
 * Serve. Serve takes one connection at a time: it reads a whole request, stores it under the lock,
 * writes the fixed response and closes. The destructor sets m_stop, waits for the thread, then
 * closes the listener.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// A small HTTP server on 127.0.0.1 for tests: it answers every request with
// one fixed response and keeps what it received.
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string Head; // request line and headers
        std::string Body;
    };

    LoopbackHttpServer(int status, std::string body, std::string contentType = "text/xml")
        : m_status(status), m_body(std::move(body)), m_contentType(std::move(contentType))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port zero in the zeroed address lets the system choose; getsockname then fills in the
        // chosen port.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        // The thread starts last, once the listener and m_port are ready.
        m_thread = std::thread([this] { Serve(); });
    }

    ~LoopbackHttpServer()
    {
        m_stop = true;
        // Joining before closing means Serve never polls a closed descriptor.
        m_thread.join();
        ::close(m_listener);
    }

    std::string Url(const std::string& path = "/service") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    std::vector<Request> Received()
    {
        std::lock_guard lock(m_lock);
        // Returns a copy so the test can inspect it while the server thread keeps appending.
        return m_received;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor waits for the loop to see m_stop.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            Request request = ReadRequest(client);
            {
                std::lock_guard lock(m_lock);
                m_received.push_back(request);
            }
            // The reason phrase is always "Status" whatever the code; Connection: close tells the
            // client the connection ends after one exchange.
            const std::string response = "HTTP/1.1 " + std::to_string(m_status) + " Status\r\nContent-Type: " +
                                         m_contentType + "\r\nContent-Length: " + std::to_string(m_body.size()) +
                                         "\r\nConnection: close\r\n\r\n" + m_body;
            (void)!::write(client, response.data(), response.size());
            ::close(client);
        }
    }

    // Reads until the head plus Content-Length body bytes have arrived, the peer closes, or no
    // data comes for two seconds; with no blank line seen, everything read is returned as Head.
    static Request ReadRequest(int client)
    {
        std::string data;
        char buffer[4096];
        std::size_t headEnd = std::string::npos;
        std::size_t wanted = 0;
        while (true) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
            // The head end is searched for only until found; e.g. head ending at offset 100 with
            // "Content-Length: 20" stops once 124 bytes are read.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = data.find("Content-Length: ");
                // The header is matched exactly, with one space, and only counts when it lies
                // within the head; stoul reads the digits after its 16 characters.
                wanted = at < headEnd ? std::stoul(data.substr(at + 16)) : 0;
            }
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted)
                break;
        }
        if (headEnd == std::string::npos)
            return {data, {}};
        return {data.substr(0, headEnd), data.substr(headEnd + 4)};
    }

    int m_status;
    std::string m_body;
    std::string m_contentType;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Request> m_received;
    std::thread m_thread;
};

} // namespace qvtest
