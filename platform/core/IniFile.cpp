/*
 * Reads ini text into an ordered list of sections, each an ordered list of key/value pairs, and
 * answers lookups over it. Parse does all the trimming and unquoting, and drops comments, repeated
 * sections and lines outside a section, so the readers only search. Find scans in file order,
 * compares without case and returns the first match. ReadInteger and ReadBool interpret the value
 * text only when asked and fall back to the caller's default.
 */
#include "platform/core/IniFile.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace qv {

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    // Trimming '\r' as well handles CRLF files, which Load reads in binary mode.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view Unquote(std::string_view value)
{
    // Only a matching pair is removed: "'x'" gives x and "''" gives an empty value, while "'x"
    // stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

IniFile IniFile::Parse(std::string_view text, std::string fileName)
{
    IniFile ini;
    ini.m_fileName = std::move(fileName);
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Section* current = nullptr; // null outside a section, or in a repeated one
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, end));
        // The last line may lack '\n'; then the whole rest is consumed and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // Without ']' the name runs to the end of the line; "[ Main ]" gives "Main".
            const std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            // A section already seen leaves current null, so the lines of its repeat are dropped
            // and the first occurrence wins. Lines before any header are dropped the same way.
            current = nullptr;
            if (!ini.Find(name)) {
                ini.m_sections.push_back({std::string(name), {}});
                current = &ini.m_sections.back();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines without '=' are ignored, and so are lines with an empty key below.
        if (!current || equals == std::string_view::npos)
            continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        if (key.empty())
            continue;
        // Every line is kept; lookups by name take the first.
        current->Entries.emplace_back(std::string(key), std::string(Unquote(TrimBlanks(line.substr(equals + 1)))));
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // An unreadable file still yields an IniFile whose FileName is the path.
    if (!file)
        return Parse({}, path);
    std::ostringstream content;
    content << file.rdbuf();
    return Parse(content.str(), path);
}

const IniFile::Section* IniFile::Find(std::string_view section) const
{
    for (const Section& s : m_sections)
        if (SameTextAscii(s.Name, section))
            return &s;
    return nullptr;
}

const IniFile::Entry* IniFile::Find(std::string_view section, std::string_view key) const
{
    const Section* s = Find(section);
    if (!s)
        return nullptr;
    for (const Entry& e : s->Entries)
        if (SameTextAscii(e.first, key))
            return &e;
    return nullptr;
}

bool IniFile::SectionExists(std::string_view section) const
{
    return Find(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return Find(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const Entry* e = Find(section, key);
    return std::string(e ? std::string_view(e->second) : defaultValue);
}

long long IniFile::ReadInteger(std::string_view section, std::string_view key, long long defaultValue) const
{
    const Entry* e = Find(section, key);
    if (!e)
        return defaultValue;
    std::string_view text = e->second;
    bool negative = false;
    // The sign is removed here because from_chars accepts no '+'. A second sign left in the text
    // parses as negative and fails the value < 0 test. "-0x10" gives -16 and "$FF" gives 255,
    // while "12a", "0x" or a number beyond the long long range give the default.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
        return defaultValue;
    return negative ? -value : value;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Any readable non-zero number is true; text such as "yes" can't be read and gives the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const Section& s : m_sections)
        names.push_back(s.Name);
    return names;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    for (const Entry& e : ReadSectionValues(section))
        keys.push_back(e.first);
    return keys;
}

std::vector<IniFile::Entry> IniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<Entry> entries;
    for (const Entry& line : ReadSectionLines(section)) {
        bool known = false;
        // The first occurrence of each key wins, compared without case. Scanning the kept entries
        // makes this quadratic in the size of the section.
        for (const Entry& e : entries)
            known = known || SameTextAscii(e.first, line.first);
        if (!known)
            entries.push_back(line);
    }
    return entries;
}

std::vector<IniFile::Entry> IniFile::ReadSectionLines(std::string_view section) const
{
    const Section* s = Find(section);
    // Returns a copy, which is empty when the section is absent.
    return s ? s->Entries : std::vector<Entry>{};
}

} // namespace qv
