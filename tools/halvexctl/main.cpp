// halvexctl: the administrator's command. Each subcommand prints one value per
// line; exit status 0 on success, 1 with the error text on failure, 2 with the
// usage on bad arguments.
#include "tools/halvexctl/Command.h"

#include <iostream>
#include <sstream>

namespace {

std::vector<halvexctl::Command> AllCommands()
{
    std::vector<halvexctl::Command> all;
    for (auto& c : halvexctl::TextCommands())
        all.push_back(std::move(c));
    for (auto& c : halvexctl::ServerCommands())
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

std::size_t ArgumentCount(const std::string& usage)
{
    std::istringstream words(usage);
    std::size_t count = 0;
    for (std::string w; words >> w;)
        ++count;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto commands = AllCommands();
    for (const auto& c : commands) {
        if (args.size() < c.Words.size() || !std::equal(c.Words.begin(), c.Words.end(), args.begin()))
            continue;
        const halvexctl::Args rest(args.begin() + static_cast<long>(c.Words.size()), args.end());
        if (rest.size() != ArgumentCount(c.Usage))
            return Usage({c}, "wrong number of arguments");
        try {
            std::ostringstream out;
            c.Run(rest, out);
            std::cout << out.str();
            return 0;
        } catch (const halvexctl::UsageError& e) {
            return Usage({c}, e.what());
        } catch (const std::exception& e) {
            std::cerr << "halvexctl: " << e.what() << "\n";
            return 1;
        }
    }
    return Usage(commands, args.empty() ? "" : "unknown command");
}
