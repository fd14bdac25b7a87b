// The report server as an administrator reaches it: one call at a time on a
// running daemon, answers in the canonical JSON of variants.
#include "tools/halvexctl/Command.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/SocketConnection.h"

#include <charconv>
#include <ostream>

namespace halvexctl {

namespace {

constexpr const char* kServerName = "ReportCounterS.dmReportCounter";

// "HOST:PORT" into an open connection to the daemon there. The socket is used
// whatever the host, 127.0.0.1 included: this command talks to a running server.
void Connect(qv::TSocketConnection& connection, const std::string& hostPort)
{
    const std::size_t colon = hostPort.rfind(':');
    int port = 0;
    if (colon == std::string::npos || colon == 0)
        throw UsageError("expected HOST:PORT, not " + hostPort);
    const char* first = hostPort.data() + colon + 1;
    const char* last = hostPort.data() + hostPort.size();
    const auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc() || end != last || port <= 0 || port > 65535)
        throw UsageError("port must be a number from 1 to 65535: " + hostPort.substr(colon + 1));
    connection.Address = hostPort.substr(0, colon);
    connection.Port = port;
    connection.ServerName = kServerName;
    connection.Open();
}

} // namespace

std::vector<Command> ServerCommands()
{
    return {
        {{"server", "call"}, "HOST:PORT METHOD ARGS",
         [](const Args& a, std::ostream& out) {
             qv::Variant json;
             try {
                 json = qv::Variant::FromJson(a.at(2));
             } catch (const std::exception& e) {
                 throw UsageError(std::string("ARGS is not a variant in JSON: ") + e.what());
             }
             if (!json.IsArray() || json.DimCount() != 1)
                 throw UsageError("ARGS must be a JSON array of the arguments, e.g. '[]' or '[[\"U\",\"P\"]]'");
             std::vector<qv::Variant> args(json.Elements().begin(), json.Elements().end());
             qv::TSocketConnection connection;
             Connect(connection, a.at(0));
             const qv::Variant result = connection.AppServer()->Invoke(a.at(1), args);
             out << result.ToJson() << "\n" << qv::Variant::ArrayOf(args).ToJson() << "\n";
         }},
        {{"server", "schemes"}, "HOST:PORT USER PROGRAM",
         [](const Args& a, std::ostream& out) {
             qv::TSocketConnection connection;
             Connect(connection, a.at(0));
             const qv::Variant error =
                 connection.AppServer()->Call("LoadTable", {qv::Variant::ArrayOf({a.at(1), a.at(2)})});
             if (!error.ToString().empty())
                 throw std::runtime_error(error.ToString());
             qv::TClientDataSet schemes;
             schemes.ProviderName = "pvdConSave";
             schemes.RemoteServer = &connection;
             schemes.Open();
             // One JSON object a line, the fields in the provider's order.
             for (schemes.First(); !schemes.Eof(); schemes.Next()) {
                 std::string line = "{";
                 for (const std::string& field : schemes.FieldNames())
                     line += (line.size() > 1 ? "," : "") + qv::Variant(field).ToJson() + ":" +
                             schemes.FieldByName(field).Value().ToJson();
                 out << line << "}\n";
             }
         }},
    };
}

} // namespace halvexctl
