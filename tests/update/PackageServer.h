/*
 * Runs a test HTTP server on one background thread. The constructor binds a loopback port that the
 * system picks and starts Serve, which takes one connection at a time, gets the request target
 * from RequestPath and replies through Answer. While the server runs, the test thread steers the
 * replies through the public atomic fields and UseTls. It reads the requested paths through Asked,
 * which shares m_asked with the serving thread under m_lock. The destructor stops the loop, waits
 * for the thread, then closes the socket and frees the TLS context.
 */
#pragma once

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

// An HTTP server on 127.0.0.1 that serves the files of a folder (404 for
// others) and keeps the paths asked for. It can answer the first requests
// for a package (.zip) with 503, and serve only the first half of a package (.zip): cut off while
// announcing its full length, or announced as if it were whole. It speaks
// TLS once given a certificate.
class PackageServer
{
public:
    explicit PackageServer(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // address starts zeroed, so sin_port is 0 and bind takes any free port; getsockname then
        // writes the chosen port back into address.
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~PackageServer()
    {
        // Serve checks m_stop between polls, so join returns within about 50 ms once no connection
        // is being served.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
        SSL_CTX_free(m_tls.load());
    }

    // Serves over TLS from now on, with the certificate and key (PEM files).
    void UseTls(const std::string& certificate, const std::string& key)
    {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("the test certificate cannot be used");
        }
        // exchange installs the new context and hands back the previous one to free; freeing a
        // null previous context does nothing.
        SSL_CTX_free(m_tls.exchange(context));
    }

    std::string Url() const
    {
        // The scheme follows whether TLS is set, so UseTls must come before taking an https URL.
        return std::string(m_tls.load() ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/updates/";
    }
    std::vector<std::string> Asked()
    {
        std::lock_guard lock(m_lock);
        return m_asked;
    }
    // The packages asked for, in order.
    std::vector<std::string> PackagesAsked()
    {
        std::vector<std::string> packages;
        for (const std::string& path : Asked())
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0)
                packages.push_back(path);
        return packages;
    }
    // The test may set these while the server runs: how many package requests get 503 before
    // packages are served, and the two ways of sending half a package.
    std::atomic<int> UnavailableFirst{0};
    std::atomic<bool> CutOff{false};
    std::atomic<bool> HalfAsWhole{false};

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // A 50 ms poll lets the loop see m_stop instead of blocking in accept.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            Connection client{::accept(m_listener, nullptr, nullptr), nullptr};
            if (client.Socket < 0)
                continue;
            // A client that stops talking does not hold the server.
            timeval timeout{2, 0};
            ::setsockopt(client.Socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            if (SSL_CTX* tls = m_tls.load()) {
                client.Tls = SSL_new(tls);
                SSL_set_fd(client.Tls, client.Socket);
            }
            // A client that refuses the certificate ends the handshake.
            if (!client.Tls || SSL_accept(client.Tls) == 1) {
                Answer(client, RequestPath(client));
                if (client.Tls)
                    SSL_shutdown(client.Tls);
            }
            // SSL_free on a null Tls does nothing, so plain connections share this cleanup.
            SSL_free(client.Tls);
            ::close(client.Socket);
        }
    }

    struct Connection
    {
        int Socket;
        SSL* Tls;
        long Read(char* buffer, int size) const
        {
            return Tls ? SSL_read(Tls, buffer, size) : ::read(Socket, buffer, static_cast<std::size_t>(size));
        }
        void Write(const std::string& data) const
        {
            if (Tls)
                SSL_write(Tls, data.data(), static_cast<int>(data.size()));
            else
                (void)!::write(Socket, data.data(), data.size());
        }
    };

    // Every path is recorded, including empty ones from unreadable requests and those answered
    // with 503 or 404.
    void Answer(const Connection& client, const std::string& path)
    {
        {
            std::lock_guard lock(m_lock);
            m_asked.push_back(path);
        }
        const std::string prefix = "/updates/";
        // min keeps substr in range for a path shorter than the prefix; such a path then fails the
        // prefix test below.
        const std::filesystem::path file = m_folder / path.substr(std::min(path.size(), prefix.size()));
        const bool package = path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0;
        std::string body;
        int status = 200;
        // 503 is checked first, so a package answered as unavailable is never looked up and its
        // body stays empty.
        if (package && UnavailableFirst > 0) {
            --UnavailableFirst;
            status = 503;
        } else if (path.rfind(prefix, 0) != 0 || path.find("..") != std::string::npos ||
                   !std::filesystem::is_regular_file(file)) {
            // A path outside /updates/, a path holding "..", or one that names no regular file
            // gets 404 with an empty body.
            status = 404;
        } else {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            body = content.str();
        }
        // HalfAsWhole halves the body before the header is built, so Content-Length announces only
        // the half: a 10-byte package goes out as 5 bytes announced as 5.
        if (package && HalfAsWhole)
            body.resize(body.size() / 2);
        const std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        // CutOff sends half the body after a header that announced all of it (10 announced, 5
        // sent), and the connection then closes.
        const std::string sent = head + (package && CutOff ? body.substr(0, body.size() / 2) : body);
        client.Write(sent);
    }

    static std::string RequestPath(const Connection& client)
    {
        std::string data;
        char buffer[4096];
        // Reads until the blank line that ends the headers, or until a read fails or the
        // two-second timeout passes.
        while (data.find("\r\n\r\n") == std::string::npos) {
            const long n = client.Read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t start = data.find(' ');
        const std::size_t end = data.find(' ', start + 1);
        // The target is the text between the first two spaces of the request line; anything else
        // gives an empty path.
        return start == std::string::npos || end == std::string::npos ? std::string()
                                                                      : data.substr(start + 1, end - start - 1);
    }

    std::filesystem::path m_folder;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Atomic because UseTls swaps it from the test thread while Serve loads it.
    std::atomic<SSL_CTX*> m_tls{nullptr};
    std::mutex m_lock;
    std::vector<std::string> m_asked;
    std::thread m_thread;
};

} // namespace updatetest
