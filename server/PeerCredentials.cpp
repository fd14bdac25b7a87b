#include "server/PeerCredentials.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace halvex::server {

namespace {

// An address and port as the socket tables print them: each 32-bit word of
// the address as the host reads it from memory, in hex, then ":" and the port.
std::string TableEndpoint(const std::string& address, int port, bool& v6)
{
    unsigned char bytes[16];
    std::size_t count = 0;
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        count = 4;
        v6 = false;
    } else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
        count = 16;
        v6 = true;
    } else {
        return "";
    }
    std::string text;
    char word[16];
    for (std::size_t i = 0; i < count; i += 4) {
        std::uint32_t value;
        std::memcpy(&value, bytes + i, 4);
        std::snprintf(word, sizeof word, "%08X", value);
        text += word;
    }
    std::snprintf(word, sizeof word, ":%04X", static_cast<unsigned>(port) & 0xffffu);
    return text + word;
}

} // namespace

std::optional<uid_t> LoopbackPeerUid(const std::string& clientAddress, int clientPort,
                                     const std::string& serverAddress, int serverPort)
{
    bool clientV6 = false, serverV6 = false;
    const std::string client = TableEndpoint(clientAddress, clientPort, clientV6);
    const std::string server = TableEndpoint(serverAddress, serverPort, serverV6);
    if (client.empty() || server.empty() || clientV6 != serverV6)
        return std::nullopt;
    std::ifstream table(clientV6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long long uid = -1;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        // The client's own socket, established: its local end is the client.
        if (local == client && remote == server && state == "01" && uid >= 0)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

} // namespace halvex::server
