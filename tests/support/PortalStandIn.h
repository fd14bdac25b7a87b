/*
 * Simulates the portal's SOAP service on a loopback port for tests. The three factories pick one
 * behaviour: a user list with status "0", a failure status with a description, or silence. The
 * private constructor binds to a system-chosen port and starts a thread that takes connections one
 * at a time, stores each request under the lock and, unless silent, answers by the request's
 * SOAPAction header. The server thread uses this, so the object is never moved: the factories
 * return prvalues that C++17 builds in place. The destructor stops and joins the thread before
 * closing the listener.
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
#include <utility>
#include <vector>

namespace qvtest {

// The company portal's web service on 127.0.0.1, for tests: it answers the
// operation "PORTAL.getAllUser" (the SOAP action) with its users in the
// portal's answer shape, or with a status code other than "0" and a
// description, or, when silent, closes the connection without a word.
// Another operation gets status "9". Requests are kept.
class PortalStandIn
{
public:
    struct User
    {
        std::string Id;
        std::string Name;
    };
    struct Request
    {
        std::string Head; // request line and headers
        std::string Body;
    };

    // Status "0" with an empty description and one record per user.
    static PortalStandIn WithUsers(std::vector<User> users)
    {
        return PortalStandIn("0", "", std::move(users), false);
    }
    // No users, so the answer's Content element is empty.
    static PortalStandIn Failing(std::string code, std::string description)
    {
        return PortalStandIn(std::move(code), std::move(description), {}, false);
    }
    // Requests are still read and recorded; the connection is closed with no reply.
    static PortalStandIn Silent() { return PortalStandIn("0", "", {}, true); }

    // The server thread holds this, so moving would leave it pointing at the old object.
    PortalStandIn(PortalStandIn&& other) = delete;
    ~PortalStandIn()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/portal/ws"; }

    std::vector<Request> Received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

    // The answer to "PORTAL.getAllUser".
    std::string Answer() const
    {
        // The Status element carries the code and description; each user becomes a Record with Id,
        // Name and an empty Dept field, e.g. {"7","Ann"} gives Id value "7" and Name value "Ann".
        std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><Response><Status code=")" +
                          m_code + R"(" Description=")" + m_description + R"("/><Content>)";
        for (const User& user : m_users)
            xml += R"(<Record><Field name="Id" value=")" + user.Id +
                   R"("/><Field name="Name" value=")" + user.Name +
                   R"("/><Field name="Dept" value=""/></Record>)";
        return xml + "</Content></Response>";
    }

private:
    PortalStandIn(std::string code, std::string description, std::vector<User> users, bool silent)
        : m_code(std::move(code)), m_description(std::move(description)), m_users(std::move(users)),
          m_silent(silent)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        // Started only after m_port is set and the listener is listening.
        m_thread = std::thread([this] { Serve(); });
    }

    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // A 50 ms wait lets the loop notice m_stop soon after the destructor sets it.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            // Stored before any reply is written, so even silent exchanges appear in Received.
            const Request request = ReadRequest(client);
            {
                std::lock_guard lock(m_lock);
                m_received.push_back(request);
            }
            if (!m_silent) {
                // The action must appear exactly, quotes and case included, in the head; any other
                // operation gets the status "9" body.
                const bool known =
                    request.Head.find("SOAPAction: \"PORTAL.getAllUser\"") != std::string::npos;
                const std::string body =
                    known
                        ? Answer()
                        : R"(<?xml version="1.0" encoding="UTF-8"?><Response><Status code="9" Description="unknown operation"/></Response>)";
                // Always 200 OK: failures are reported only through the Status code in the body.
                const std::string response =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                (void)!::write(client, response.data(), response.size());
            }
            ::close(client);
        }
    }

    // Stops on head plus Content-Length body bytes, peer close, or two seconds without data;
    // without a blank line everything read becomes Head and Body stays empty.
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
            if (headEnd == std::string::npos &&
                (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = data.find("Content-Length: ");
                // Content-Length is taken only when the exact header text lies before the head
                // end; otherwise no body is awaited.
                wanted = at < headEnd ? std::stoul(data.substr(at + 16)) : 0;
            }
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted)
                break;
        }
        if (headEnd == std::string::npos)
            return {data, {}};
        return {data.substr(0, headEnd), data.substr(headEnd + 4)};
    }

    std::string m_code;
    std::string m_description;
    std::vector<User> m_users;
    // When true, Serve closes each connection without writing.
    bool m_silent = false;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the destructor sets it while the server thread reads it.
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Request> m_received;
    std::thread m_thread;
};

} // namespace qvtest
