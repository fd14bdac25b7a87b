// Any bytes as a message text and its arguments (the first line the format,
// each further line an argument; lines that are numbers pass as numbers):
// formatting gives a text or EConvertError, never a crash.
#include "env/AlertLog.h"
#include "env/StrUtils.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
        lines.push_back(text.substr(0, at));
    lines.push_back(text);

    std::vector<qv::Variant> args;
    for (std::size_t i = 1; i < lines.size() && args.size() < 12; ++i) {
        const std::string& line = lines[i];
        long long number = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
        if (error == std::errc() && end == line.data() + line.size() && !line.empty())
            args.emplace_back(number);
        else if (line == "float")
            args.emplace_back(1.5e300);
        else
            args.emplace_back(line);
    }
    try {
        qv::FormatText(lines.front(), args);
    } catch (const qv::EConvertError&) {
        // A format that does not fit its arguments: the callers' fallback.
    }
    return 0;
}
