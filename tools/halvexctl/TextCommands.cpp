// Code pages and variant trees: what the system sends and how it re-encodes it.
#include "tools/halvexctl/Command.h"

#include "platform/core/CodePage.h"

#include <charconv>
#include <ostream>

namespace halvexctl {

namespace {

// Reads all of TEXT as a decimal number; anything left over ("950x"), zero, a negative value or
// one too large for an int is rejected as a usage error.
int ParseCodePage(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
        throw UsageError("code page must be a positive number: " + text);
    return value;
}

// Two lowercase digits per byte, high half first, so a byte 0xA4 gives "a4". The cast to unsigned
// char keeps bytes from 0x80 up from indexing kHex with a negative value.
std::string ToHex(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// The inverse of ToHex: each pair of digits becomes one byte, and either case is accepted. An odd
// length is rejected before any pair is read.
std::string FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw UsageError("hex text must have an even number of digits");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // A pair such as "4g" stops from_chars after one digit, so `end` falls short and the pair
        // is rejected.
        if (ec != std::errc() || end != hex.data() + i + 2)
            throw UsageError("not a hex digit pair: " + hex.substr(i, 2));
        out += static_cast<char>(value);
    }
    return out;
}

} // namespace

std::vector<Command> TextCommands()
{
    return {
        {{"codepage"}, "",
         [](const Args&, std::ostream& out) {
             // Prints the ANSI code page as well as the system one, with the charset name of the
             // ANSI one.
             out << "SystemCodePage=" << qv::SystemCodePage() << "\n"
                 << "AnsiCodePage=" << qv::AnsiCodePage() << "\n"
                 << "Charset=" << qv::CodePageCharset(qv::AnsiCodePage()) << "\n";
         }},
        {{"text", "encode"}, "CP TEXT",
         [](const Args& a, std::ostream& out) { out << ToHex(qv::WideToCodePage(a.at(1), ParseCodePage(a.at(0)))) << "\n"; }},
        {{"text", "decode"}, "CP HEX",
         [](const Args& a, std::ostream& out) { out << qv::CodePageToWide(FromHex(a.at(1)), ParseCodePage(a.at(0))) << "\n"; }},
        {{"variant", "show"}, "JSON",
         [](const Args& a, std::ostream& out) { out << qv::Variant::FromJson(a.at(0)).ToJson() << "\n"; }},
        {{"variant", "to-codepage"}, "CP JSON",
         [](const Args& a, std::ostream& out) {
             // The tree is read from JSON and converted with the code page from the first
             // argument. It is printed back in the canonical JSON that `variant show` gives.
             out << qv::VarToCodePage(qv::Variant::FromJson(a.at(1)), ParseCodePage(a.at(0))).ToJson() << "\n";
         }},
        {{"variant", "from-codepage"}, "CP JSON",
         [](const Args& a, std::ostream& out) {
             out << qv::VarFromCodePage(qv::Variant::FromJson(a.at(1)), ParseCodePage(a.at(0))).ToJson() << "\n";
         }},
    };
}

} // namespace halvexctl
