// The configuration as read, password scrambling and alert logs.
#include "tools/halvexctl/Command.h"

#include "env/AlertLog.h"
#include "env/HalvexIni.h"

#include <ostream>

namespace halvexctl {

namespace {

const char* const kMask = "********";

// Scalars as text, arrays in canonical JSON, one Name=Value line each.
void PrintProperties(const std::vector<qv::THalvexIniBase::Property>& properties, std::ostream& out)
{
    for (const auto& [name, value] : properties)
        out << name << "=" << (value.IsArray() ? value.ToJson() : value.ToString()) << "\n";
}

// The server's settings with every password that is set shown as asterisks,
// unless asked for "--show-secrets"; an empty password stays visible as such.
std::vector<qv::THalvexIniBase::Property> ServerProperties(const Args& a)
{
    if (!a.empty() && a.front() != "--show-secrets")
        throw UsageError("unknown option " + a.front());
    const qv::THalvexIniS ini;
    std::vector<qv::THalvexIniBase::Property> properties = ini.Properties();
    if (!a.empty())
        return properties;
    for (auto& [name, value] : properties) {
        if (name != "DBSettings" || !value.IsArray())
            continue;
        for (const auto& [row, column] : qv::THalvexIniS::PasswordSettings())
            if (!value.At(row, column).ToString().empty())
                value.At(row, column) = kMask;
    }
    return properties;
}

// A log name becomes part of a file name in the Log folder; one that names
// another folder would put the log elsewhere.
void CheckLogName(const std::string& name)
{
    if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
        throw UsageError("NAME must be a plain name, without /, \\ or ..: " + name);
}

} // namespace

std::vector<Command> EnvCommands()
{
    return {
        {{"config", "client"}, "",
         [](const Args&, std::ostream& out) { PrintProperties(qv::THalvexIniC().Properties(), out); }},
        {{"config", "server"}, "[--show-secrets]",
         [](const Args& a, std::ostream& out) { PrintProperties(ServerProperties(a), out); }},
        {{"password", "encode"}, "TEXT",
         [](const Args& a, std::ostream& out) { out << qv::EncodePassword(a.at(0)) << "\n"; }},
        {{"password", "decode"}, "TEXT",
         [](const Args& a, std::ostream& out) { out << qv::DecodePassword(a.at(0)) << "\n"; }},
        {{"log", "write"}, "NAME MODE TEXT",
         [](const Args& a, std::ostream& out) {
             CheckLogName(a.at(0));
             if (!qv::WriteLog(a.at(0), a.at(2), a.at(1)))
                 throw std::runtime_error("cannot write " + qv::AlertLogPath(a.at(0), a.at(1)));
             out << qv::AlertLogPath(a.at(0), a.at(1)) << "\n";
         }},
    };
}

} // namespace halvexctl
