// The configuration as read, password scrambling and alert logs.
#include "tools/halvexctl/Command.h"

#include "env/AlertLog.h"
#include "env/HalvexIni.h"

#include <ostream>

namespace halvexctl {

namespace {

// Scalars as text, arrays in canonical JSON, one Name=Value line each.
void PrintProperties(const qv::THalvexIniBase& ini, std::ostream& out)
{
    for (const auto& [name, value] : ini.Properties())
        out << name << "=" << (value.IsArray() ? value.ToJson() : value.ToString()) << "\n";
}

} // namespace

std::vector<Command> EnvCommands()
{
    return {
        {{"config", "client"}, "", [](const Args&, std::ostream& out) { PrintProperties(qv::THalvexIniC(), out); }},
        {{"config", "server"}, "", [](const Args&, std::ostream& out) { PrintProperties(qv::THalvexIniS(), out); }},
        {{"password", "encode"}, "TEXT",
         [](const Args& a, std::ostream& out) { out << qv::EncodePassword(a.at(0)) << "\n"; }},
        {{"password", "decode"}, "TEXT",
         [](const Args& a, std::ostream& out) { out << qv::DecodePassword(a.at(0)) << "\n"; }},
        {{"log", "write"}, "NAME MODE TEXT",
         [](const Args& a, std::ostream& out) {
             if (!qv::WriteLog(a.at(0), a.at(2), a.at(1)))
                 throw std::runtime_error("cannot write " + qv::AlertLogPath(a.at(0), a.at(1)));
             out << qv::AlertLogPath(a.at(0), a.at(1)) << "\n";
         }},
    };
}

} // namespace halvexctl
