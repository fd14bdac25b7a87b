// Any bytes as a date text in a style (the first byte the style, the second
// the separator, none when it is 0; the rest the text): parsing gives a date
// or 0, never a crash or an overflow. A date it gives is written in every
// style, and the text written parses back to the same date.
#include "env/DateStyle.h"
#include "platform/core/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A separator that cannot be taken for a digit, a blank or part of a
// double-byte character.
bool PlainSeparator(const std::string& separator)
{
    if (separator.size() != 1)
        return false;
    const char c = separator.front();
    return c > ' ' && c < 127 && !(c >= '0' && c <= '9');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int style = data[0] % 7; // 0 and 6 lie outside the styles
    const std::string separator = data[1] ? std::string(1, static_cast<char>(data[1])) : std::string();
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    const double date = qv::ParseDateStyle(text, style, separator);
    if (date == 0)
        return 0;
    if (date != static_cast<double>(static_cast<long long>(date)) || date < qv::EncodeDate(1, 1, 1) ||
        date > qv::EncodeDate(9999, 12, 31))
        __builtin_trap(); // parsing gives whole days of the calendar only

    const int year = qv::DecodeDate(date).Year;
    for (int written = qv::dt_YYYYMMDD; written <= qv::dt_YYYMMDD; ++written) {
        const std::string formatted = qv::FormatDateStyle(written, separator, date);
        qv::FormatMonthStyle(written, separator, date);
        if (formatted.empty())
            __builtin_trap();
        // Years before 1912 have no positive year in the styles counted from 1912.
        const bool readable = written < qv::dt_YYMMDD || year > 1911;
        if (readable && PlainSeparator(separator) && qv::ParseDateStyle(formatted, written, separator) != date)
            __builtin_trap();
    }
    return 0;
}
