#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvexctl {

// Bad arguments: the command prints the usage and exits with 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

// One subcommand: its words ("text encode"), the usage of its arguments, and
// the function that runs it, writing one value per line to out.
struct Command
{
    std::vector<std::string> Words;
    std::string Usage;
    std::function<void(const Args& args, std::ostream& out)> Run;
};

std::vector<Command> TextCommands();
std::vector<Command> ServerCommands();
std::vector<Command> EnvCommands();
std::vector<Command> DateCommands();
std::vector<Command> JobCommands();
std::vector<Command> UpdateCommands();
std::vector<Command> LangCommands();
std::vector<Command> RepairCommands();

// Helpers the command files share.
int ParseInteger(const std::string& text, const char* what);
// "\1", "\3", "\4", "\t" and "\\" in a command-line text stand for the
// control characters 1, 3, 4, tab and a backslash; Escape writes them back.
std::string Unescape(const std::string& text);
std::string Escape(const std::string& text);

} // namespace halvexctl
