/*
 * Splits, counts, cuts and replaces separated text, trims and parses numbers, finds the temporary
 * folder, joins condition arguments and formats text from a format with Variant arguments.
 * Separator searches go through FindSeparator, which treats an empty separator as never found and
 * looks only up to the first zero byte, so GetField, FieldCount, CutField and one branch of
 * ReplaceText share that rule. FormatText walks the format once: ReadNumber parses indices, widths
 * and precisions, FormatOne renders one argument and Pad applies the width. Any malformed
 * directive ends in BadFormat's EConvertError.
 */
#include "env/StrUtils.h"

#include "env/AlertLog.h"
#include "platform/core/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdlib.h>

namespace qv {

namespace {

// The part of the text a search may look at: up to the first zero byte.
std::string_view Searchable(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::size_t FindSeparator(std::string_view text, std::string_view separator)
{
    // An empty separator would match at every position; treating it as absent makes the whole text
    // one field.
    if (separator.empty())
        return std::string_view::npos;
    return Searchable(text).find(separator);
}

} // namespace

std::string GetField(std::string_view text, std::string_view separator, int index)
{
    if (index < 1)
        return {};
    std::string_view rest = text;
    for (int current = 1; !rest.empty(); ++current) {
        const std::size_t at = FindSeparator(rest, separator);
        const std::string_view field = rest.substr(0, at);
        if (current == index)
            return std::string(field);
        if (at == std::string_view::npos)
            break;
        // Skips the separator itself; with "a,,b" and "," field 2 is the empty text between the
        // two commas.
        rest.remove_prefix(at + separator.size());
    }
    return {};
}

int FieldCount(std::string_view text, std::string_view separator)
{
    if (text.empty())
        return 0;
    int count = 1;
    std::string_view rest = Searchable(text);
    // "a,b," with "," counts 3, because the empty field after the last separator is counted.
    for (std::size_t at; (at = FindSeparator(rest, separator)) != std::string_view::npos;) {
        ++count;
        rest.remove_prefix(at + separator.size());
    }
    return count;
}

std::string CutField(std::string& text, std::string_view separator)
{
    const std::size_t at = FindSeparator(text, separator);
    if (at == std::string::npos) {
        // Moving out and then clearing leaves text defined as empty, since a moved-from string has
        // no guaranteed contents.
        std::string all = std::move(text);
        text.clear();
        return all;
    }
    std::string field = text.substr(0, at);
    text.erase(0, at + separator.size());
    return field;
}

std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText, bool trimResult)
{
    std::string result(text);
    // In this branch replacements are never searched again: "a" to "aa" in "aa" gives "aaaa", the
    // search jumping past each inserted "aa".
    if (!oldText.empty() && !SameTextAscii(oldText, newText) && newText.find(oldText) != std::string_view::npos) {
        // Searching from the start again would find the old text inside
        // every replacement and never end: replace each occurrence once.
        for (std::size_t at = 0; (at = result.find(oldText, at)) != std::string::npos; at += newText.size())
            result.replace(at, oldText.size(), newText);
    } else if (!oldText.empty() && !SameTextAscii(oldText, newText)) {
        // Searching from the start after each replacement also replaces an
        // occurrence that a replacement creates across its edges. Starting
        // the next search a little before the last replacement finds the
        // same occurrences without going over the whole text again.
        std::size_t from = 0;
        for (std::size_t at; (at = FindSeparator(std::string_view(result).substr(from), oldText)) != std::string::npos;) {
            at += from;
            result.replace(at, oldText.size(), newText);
            // Tracing "aab" with "ab" to "b": the first match at 1 gives "ab", from falls back to
            // 0, and the second match gives "b".
            from = at >= oldText.size() ? at - oldText.size() + 1 : 0;
        }
    }
    return trimResult ? TrimText(result) : result;
}

std::string TrimText(std::string_view text)
{
    // Every byte up to the space counts as blank, including tabs, line breaks and other control
    // bytes; bytes above 127 are kept.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return std::string(text);
}

bool IsLocalAddress(std::string_view text)
{
    return text == "127.0.0.1";
}

double StrToFloatOr(std::string_view text, double defaultValue)
{
    const std::string trimmed = TrimText(text);
    std::string_view digits = trimmed;
    // One leading '+' is dropped because from_chars accepts no plus sign; "+2.5" gives 2.5, while
    // "++1" and "+-1" give the default.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || (trimmed.front() == '+' && digits.front() == '-'))
        return defaultValue;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    // Trailing characters, range errors, and the infinities and NaN that from_chars can read all
    // fall back to the default.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return defaultValue;
    return value;
}

std::string GetLongTempPath()
{
    const char* configured = std::getenv("TMPDIR");
    const std::string folder = configured && *configured ? configured : "/tmp";
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and relative parts and fails when the folder does not
    // exist, which yields empty text.
    if (!realpath(folder.c_str(), resolved))
        return {};
    std::string path = resolved;
    if (path.back() != '/')
        path += '/';
    return path.size() <= 260 ? path : std::string();
}

std::string JoinConditionText(std::string_view head, const Variant& a)
{
    // The first element gives the count; elements 1 through that count follow it, so head "H" with
    // a count of 2 and elements "x" and "y" gives H, 2, x and y, each followed by the 0x03 byte.
    const int count = a[0].ToInt();
    std::string text = std::string(head) + '\x03' + a[0].ToString() + '\x03';
    for (int i = 1; i <= count; ++i)
        text += a[i].ToString() + '\x03';
    return text;
}

} // namespace qv

namespace qv {

namespace {

[[noreturn]] void BadFormat(std::string_view format)
{
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string Pad(std::string text, int width, bool left)
{
    // A width no longer than the text leaves it unchanged; nothing is truncated.
    if (width > 0 && int(text.size()) < width)
        text = left ? text + std::string(std::size_t(width) - text.size(), ' ')
                    : std::string(std::size_t(width) - text.size(), ' ') + text;
    return text;
}

int ReadNumber(std::string_view format, std::size_t& i)
{
    int n = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        n = n * 10 + (format[i] - '0');
        // Numbers above 100000 are rejected as their digits are read, so no width, precision or
        // index can overflow int.
        if (n > 100000)
            BadFormat(format);
        ++i;
    }
    return n;
}

std::string FormatOne(std::string_view format, char type, const Variant& arg, int precision)
{
    char buffer[512];
    switch (type) {
    case 's': {
        std::string text = arg.ToString();
        // For %s the precision is a maximum length: "%.3s" of "abcdef" gives "abc".
        if (precision >= 0 && int(text.size()) > precision)
            text.resize(std::size_t(precision));
        return text;
    }
    case 'd':
    case 'u':
    case 'x': {
        if (!arg.IsNumeric() && !arg.IsString())
            BadFormat(format);
        std::int64_t value = 0;
        try {
            // A floating-point argument is refused for the integer directives even when its value
            // is whole.
            if (arg.Type() == VarType::Float)
                BadFormat(format);
            value = arg.ToInt64();
        } catch (const EVariantError&) {
            BadFormat(format);
        }
        if (type == 'x')
            std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
        else
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        std::string digits = buffer;
        const bool negative = !digits.empty() && digits.front() == '-';
        // Precision pads with zeros after the sign: -5 with "%.3d" gives "-005".
        if (precision > 0 && int(digits.size()) - negative < precision)
            digits.insert(negative ? 1 : 0, std::size_t(precision - (int(digits.size()) - negative)), '0');
        return digits;
    }
    default: { // f g e n m
        double value = 0;
        try {
            value = arg.ToFloat();
        } catch (const EVariantError&) {
            BadFormat(format);
        }
        // Without a precision, %g and %e use 15 digits and the other forms 2; a given precision is
        // capped at 18.
        const int digits = precision >= 0 ? std::min(precision, 18) : (type == 'g' || type == 'e' ? 15 : 2);
        const char* directive = type == 'e' ? "%.*E" : type == 'g' ? "%.*G" : "%.*f";
        std::snprintf(buffer, sizeof buffer, directive, digits, value);
        return buffer;
    }
    }
}

} // namespace

std::string FormatText(std::string_view format, const std::vector<Variant>& args)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size())
            BadFormat(format);
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        std::size_t start = i;
        int number = ReadNumber(format, i);
        // Digits followed by ':' set the argument index; otherwise the scan goes back so the same
        // digits are read again as the width, as in "%5d".
        if (i < format.size() && format[i] == ':') {
            next = std::size_t(number);
            ++i;
        } else {
            i = start;
        }
        const bool left = i < format.size() && format[i] == '-';
        if (left)
            ++i;
        const int width = ReadNumber(format, i);
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            precision = ReadNumber(format, i);
        }
        if (i >= format.size())
            BadFormat(format);
        const char type = char(std::tolower(static_cast<unsigned char>(format[i])));
        // Also fails when the directive would use an argument past the end of the list.
        if (std::string_view("sduxfgenm").find(type) == std::string_view::npos || next >= args.size())
            BadFormat(format);
        // Each directive moves on to the next argument, so "%1:s %s" with "a", "b" and "c" gives
        // "b c".
        out += Pad(FormatOne(format, type, args[next++], precision), width, left);
    }
    return out;
}

} // namespace qv
