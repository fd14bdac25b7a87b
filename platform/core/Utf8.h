#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// The length of the whole, shortest-form UTF-8 character that starts at
// `at` (1 to 4), or 0 when the bytes there are not one: a stray
// continuation byte, an overlong form, a surrogate, a code above U+10FFFF or
// a sequence cut short. Writers that replace what is no UTF-8 step by it.
inline std::size_t WholeUtf8Length(std::string_view text, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (at >= n)
        return 0;
    const unsigned char c = p[at];
    if (c < 0x80)
        return 1;
    const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > n)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((p[at + k] & 0xC0) != 0x80)
            return 0;
    if (length == 3 && ((c == 0xE0 && p[at + 1] < 0xA0) || (c == 0xED && p[at + 1] >= 0xA0)))
        return 0;
    if (length == 4 && ((c == 0xF0 && p[at + 1] < 0x90) || (c == 0xF4 && p[at + 1] >= 0x90)))
        return 0;
    return length;
}

} // namespace qv
