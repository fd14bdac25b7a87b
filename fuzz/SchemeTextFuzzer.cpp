// Any bytes as a condition scheme: the first line a property list, the rest
// its value text. Cutting them into entries and lines, and reading every
// line as an item list, never crashes; lines put back together give the
// text again, and an item list reads the same once written out again.
#include "forms/base/SchemeText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string properties = input.substr(0, newline);
    const std::string values =
        newline == std::string::npos ? std::string() : input.substr(newline + 1);

    for (const std::string& entry : qv::SplitPropertyList(properties)) {
        std::string component, property;
        if (qv::SplitPropertyEntry(entry, component, property) &&
            (component.empty() || property.empty() || component.find('.') != std::string::npos))
            __builtin_trap();
    }

    const std::vector<std::string> lines = qv::SplitValueLines(values);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\r\n" : "") + lines[i];
    if (values.size() >= 2 && values.compare(values.size() - 2, 2, "\r\n") == 0)
        joined += "\r\n";
    if (joined != values)
        __builtin_trap();

    for (const std::string& line : lines) {
        // The item list is the field after the first #3, as in a panel's line.
        const std::size_t separator = line.find('\x03');
        const std::string list = separator == std::string::npos ? line : line.substr(separator + 1);
        const auto rows = qv::ParseItemList(list);
        if (qv::ParseItemList(qv::JoinItemList(rows)) != rows)
            __builtin_trap();
    }
    return 0;
}
