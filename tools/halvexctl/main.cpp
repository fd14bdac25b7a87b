// halvexctl: the administrator's command. Each subcommand prints one value per
// line; exit status 0 on success, 1 with the error text on failure, 2 with the
// usage on bad arguments.
#include "tools/halvexctl/Command.h"

#include "env/AlertLog.h"

#include <charconv>

#include <iostream>
#include <sstream>

namespace {

std::vector<halvexctl::Command> AllCommands()
{
    std::vector<halvexctl::Command> all;
    for (auto group : {halvexctl::EnvCommands, halvexctl::DateCommands, halvexctl::ServerCommands,
                       halvexctl::TextCommands, halvexctl::JobCommands, halvexctl::UpdateCommands,
                       halvexctl::LangCommands, halvexctl::RepairCommands})
        for (auto& c : group())
            all.push_back(std::move(c));
    return all;
}

std::string Words(const halvexctl::Command& c)
{
    std::string text;
    for (const std::string& w : c.Words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

int Usage(const std::vector<halvexctl::Command>& commands, const std::string& reason)
{
    if (!reason.empty())
        std::cerr << "halvexctl: " << reason << "\n";
    std::cerr << "usage:\n";
    for (const auto& c : commands)
        std::cerr << "  halvexctl " << Words(c) << (c.Usage.empty() ? "" : " ") << c.Usage << "\n";
    return 2;
}

// How many arguments the usage allows: words in brackets ("[--show-secrets]")
// may be left out.
bool ArgumentCountFits(const std::string& usage, std::size_t count)
{
    std::istringstream words(usage);
    std::size_t required = 0, optional = 0;
    for (std::string w; words >> w;) {
        if (w.front() == '[')
            ++optional;
        else
            ++required;
    }
    return count >= required && count <= required + optional;
}

} // namespace

namespace halvexctl {

int ParseInteger(const std::string& text, const char* what)
{
    int value = 0;
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw UsageError(std::string(what) + " must be an integer: " + text);
    return value;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case '1': out += '\x01'; break;
        case '3': out += '\x03'; break;
        case '4': out += '\x04'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: out += '\\', out += text[i];
        }
    }
    return out;
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\x01': out += "\\1"; break;
        case '\x03': out += "\\3"; break;
        case '\x04': out += "\\4"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace halvexctl

int main(int argc, char** argv)
{
    qv::InstallAlertLog();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto commands = AllCommands();
    for (const auto& c : commands) {
        if (args.size() < c.Words.size() || !std::equal(c.Words.begin(), c.Words.end(), args.begin()))
            continue;
        const halvexctl::Args rest(args.begin() + static_cast<long>(c.Words.size()), args.end());
        if (!ArgumentCountFits(c.Usage, rest.size()))
            return Usage({c}, "wrong number of arguments");
        std::ostringstream out;
        try {
            c.Run(rest, out);
            std::cout << out.str();
            return 0;
        } catch (const halvexctl::UsageError& e) {
            return Usage({c}, e.what());
        } catch (const std::exception& e) {
            // What a command that changes things did before it failed is
            // still told (the repair's rewritten records).
            std::cout << out.str();
            std::cerr << "halvexctl: " << e.what() << "\n";
            return 1;
        }
    }
    return Usage(commands, args.empty() ? "" : "unknown command");
}
