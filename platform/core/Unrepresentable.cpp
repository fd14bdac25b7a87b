#include "platform/core/Unrepresentable.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/CodePage.h"

#include <cstdio>

namespace qv {

namespace {

// The length of the UTF-8 sequence at `text[at]` and its code point; a byte
// that starts no valid sequence counts as one character of its own value.
std::size_t NextCharacter(std::string_view text, std::size_t at, unsigned& code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 1;
    if (length == 1 || at + length > text.size() || !IsValidUtf8(text.substr(at, length))) {
        code = lead;
        return 1;
    }
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return length;
}

// A byte that is no UTF-8 is no character either: it is shown as the byte,
// or as the replacement character in XML.
std::string Escape(unsigned code, bool valid, Unrepresentable policy)
{
    char text[16];
    if (!valid)
        std::snprintf(text, sizeof text,
                      policy == Unrepresentable::CharacterReference ? "&#xFFFD;" : "\\x%02X", code);
    else if (policy == Unrepresentable::CharacterReference)
        std::snprintf(text, sizeof text, "&#x%X;", code);
    else
        std::snprintf(text, sizeof text, code > 0xFFFF ? "\\U%08X" : "\\u%04X", code);
    return text;
}

std::string Describe(unsigned code, std::string_view character)
{
    char text[32];
    if (!IsValidUtf8(character)) {
        std::snprintf(text, sizeof text, "the byte 0x%02X that is no UTF-8", code);
        return text;
    }
    std::snprintf(text, sizeof text, "U+%04X", code);
    return std::string(text) + " '" + std::string(character) + "'";
}

} // namespace

Unrepresentable ParseUnrepresentable(std::string_view setting)
{
    const std::string value = LowerAscii(setting);
    if (value.empty() || value == "substitute")
        return Unrepresentable::Substitute;
    if (value == "refuse")
        return Unrepresentable::Refuse;
    throw std::invalid_argument("Unrepresentable must be refuse or substitute, not \"" +
                                std::string(setting) + "\"");
}

OutputBytes EncodeForOutput(std::string_view text, int codePage, Unrepresentable policy,
                            std::string_view output)
{
    OutputBytes result;
    // The conversions put '?' for what they cannot convert: a text that comes
    // back unchanged lost nothing, which is by far the common case.
    result.Bytes = WideToCodePage(text, codePage);
    if (CodePageToWide(result.Bytes, codePage) == text)
        return result;
    result.Bytes.clear();
    std::size_t place = 0;
    for (std::size_t at = 0; at < text.size();) {
        unsigned code = 0;
        const std::size_t length = NextCharacter(text, at, code);
        const std::string_view character = text.substr(at, length);
        ++place;
        at += length;
        const bool valid = IsValidUtf8(character);
        const std::string bytes = WideToCodePage(character, codePage);
        if (valid && CodePageToWide(bytes, codePage) == character) {
            result.Bytes += bytes;
            continue;
        }
        if (policy == Unrepresentable::Refuse)
            throw EUnrepresentable(std::string(output) + ": code page " + std::to_string(codePage) +
                                   " has no " + Describe(code, character) + " (character " +
                                   std::to_string(place) + " of the text)");
        if (result.First.empty())
            result.First = Describe(code, character);
        ++result.Substituted;
        result.Bytes += Escape(code, valid, policy);
    }
    return result;
}

} // namespace qv
