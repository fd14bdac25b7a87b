/*
 * Compares and converts case for ASCII letters only, byte by byte; any byte outside 'A'..'Z' and
 * 'a'..'z', including every byte of a UTF-8 sequence, is left as it is.
 */
#include "platform/core/AsciiCase.h"

namespace qv {

namespace {
// Shifts by the fixed distance between the two letter ranges.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string LowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = Lower(c);
    return result;
}

std::string UpperAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = Upper(c);
    return result;
}

} // namespace qv
