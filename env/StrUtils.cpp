#include "env/StrUtils.h"

#include "env/AlertLog.h"
#include "platform/core/AsciiCase.h"

#include <charconv>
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
            from = at >= oldText.size() ? at - oldText.size() + 1 : 0;
        }
    }
    return trimResult ? TrimText(result) : result;
}

std::string TrimText(std::string_view text)
{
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
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || (trimmed.front() == '+' && digits.front() == '-'))
        return defaultValue;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return defaultValue;
    return value;
}

std::string GetLongTempPath()
{
    const char* configured = std::getenv("TMPDIR");
    const std::string folder = configured && *configured ? configured : "/tmp";
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return {};
    std::string path = resolved;
    if (path.back() != '/')
        path += '/';
    return path.size() <= 260 ? path : std::string();
}

std::string JoinConditionText(std::string_view head, const Variant& a)
{
    const int count = a[0].ToInt();
    std::string text = std::string(head) + '\x03' + a[0].ToString() + '\x03';
    for (int i = 1; i <= count; ++i)
        text += a[i].ToString() + '\x03';
    return text;
}

} // namespace qv
