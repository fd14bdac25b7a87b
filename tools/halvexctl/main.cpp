// halvexctl: the administrator's command. Each subcommand prints one value per
// line; exit status 0 on success, 1 with the error text on failure, 2 with the
// usage on bad arguments. --help prints the usage, --version the version.
#include "tools/halvexctl/Command.h"

#include "env/AlertLog.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <optional>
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

void PrintUsage(const std::vector<halvexctl::Command>& commands, std::ostream& out)
{
    out << "usage:\n";
    for (const auto& c : commands)
        out << "  halvexctl " << Words(c) << (c.Usage.empty() ? "" : " ") << c.Usage << "\n";
    out << "  halvexctl --help | --version\n";
}

int Usage(const std::vector<halvexctl::Command>& commands, const std::string& reason)
{
    if (!reason.empty())
        std::cerr << "halvexctl: " << reason << "\n";
    PrintUsage(commands, std::cerr);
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

bool StartsWith(const halvexctl::Args& args, const std::vector<std::string>& words)
{
    return args.size() >= words.size() && std::equal(words.begin(), words.end(), args.begin());
}

// The arguments in the order the command's usage gives them, so that options
// may come before or after the other arguments ("jobs show ID --home DIR" is
// "jobs show --home DIR ID"); nothing when they do not make that command.
// An option of the usage is a word starting with "--", and the word after it
// is its value unless that is an option too; words in brackets may be left
// out.
std::optional<halvexctl::Args> InUsageOrder(const halvexctl::Command& c,
                                            const halvexctl::Args& args)
{
    std::vector<std::string> pattern = c.Words;
    std::istringstream usage(c.Usage);
    for (std::string w; usage >> w;)
        pattern.push_back(w);
    struct Token
    {
        std::string Text;
        bool Optional, Option, Literal;
    };
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::string text = pattern[i];
        const bool optional = text.size() > 2 && text.front() == '[' && text.back() == ']';
        if (optional)
            text = text.substr(1, text.size() - 2);
        const bool option = text.rfind("--", 0) == 0;
        if (option && text.find('|') != std::string::npos)
            return std::nullopt; // a choice of options: the command reads them itself
        tokens.push_back({text, optional, option, i < c.Words.size() && !option});
    }
    const auto takesValue = [&](std::size_t i) {
        return i + 1 < tokens.size() && !tokens[i + 1].Option && !tokens[i + 1].Literal;
    };
    std::map<std::string, std::string> options;
    halvexctl::Args others;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto known = std::find_if(tokens.begin(), tokens.end(), [&](const Token& t) {
            return t.Option && t.Text == args[i];
        });
        if (known == tokens.end()) {
            others.push_back(args[i]);
            continue;
        }
        if (options.count(args[i]))
            return std::nullopt;
        std::string& value = options[args[i]];
        if (takesValue(static_cast<std::size_t>(known - tokens.begin()))) {
            if (i + 1 >= args.size())
                return std::nullopt;
            value = args[++i];
        }
    }
    halvexctl::Args ordered;
    std::size_t next = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.Option) {
            const bool valued = takesValue(i);
            const auto given = options.find(t.Text);
            if (given == options.end()) {
                if (!t.Optional)
                    return std::nullopt;
            } else {
                ordered.push_back(t.Text);
                if (valued)
                    ordered.push_back(given->second);
            }
            if (valued)
                ++i;
        } else if (next < others.size() && (!t.Literal || others[next] == t.Text)) {
            ordered.push_back(others[next++]);
        } else if (!t.Optional) {
            return std::nullopt;
        }
    }
    if (next != others.size())
        return std::nullopt;
    return ordered;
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
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::cout << "halvexctl " << HALVEX_VERSION << "\n";
        return 0;
    }
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        }) != args.end()) {
        // The usage of the commands the words before it name, else of all.
        std::vector<halvexctl::Command> named;
        for (const auto& c : commands) {
            std::vector<std::string> words;
            for (const std::string& w : c.Words)
                if (w.rfind("--", 0) != 0)
                    words.push_back(w);
            if (!args.empty() && args.front().rfind("-", 0) != 0 &&
                StartsWith(words, {args.front()}))
                named.push_back(c);
        }
        PrintUsage(named.empty() ? commands : named, std::cout);
        return 0;
    }
    // The command whose words and usage the arguments make, as given or with
    // the options moved where its usage has them.
    const halvexctl::Command* chosen = nullptr;
    halvexctl::Args rest;
    for (const auto& c : commands)
        if (StartsWith(args, c.Words) && ArgumentCountFits(c.Usage, args.size() - c.Words.size())) {
            chosen = &c;
            rest.assign(args.begin() + static_cast<long>(c.Words.size()), args.end());
            break;
        }
    for (std::size_t i = 0; !chosen && i < commands.size(); ++i)
        if (const auto ordered = InUsageOrder(commands[i], args);
            ordered && StartsWith(*ordered, commands[i].Words) &&
            ArgumentCountFits(commands[i].Usage, ordered->size() - commands[i].Words.size())) {
            chosen = &commands[i];
            rest.assign(ordered->begin() + static_cast<long>(chosen->Words.size()), ordered->end());
        }
    if (!chosen) {
        for (const auto& c : commands)
            if (StartsWith(args, c.Words))
                return Usage({c}, "wrong number of arguments");
        return Usage(commands, args.empty() ? "" : "unknown command");
    }
    const halvexctl::Command& c = *chosen;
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
