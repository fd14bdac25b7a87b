#pragma once

#include "platform/core/AsciiCase.h"
#include "platform/core/CoreExport.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// An ini file read as the original platform's profile functions read one:
// section and key names compared without regard to case, names and values
// trimmed, a value wrapped in matching quotes unwrapped, lines starting with
// ';' ignored, and the first occurrence winning, both of a key within its
// section and of a section within the file. A file that cannot be read is an
// empty file; nothing is ever written back.
class QV_CORE_EXPORT IniFile
{
public:
    using Entry = std::pair<std::string, std::string>;

    IniFile() = default;
    static IniFile Parse(std::string_view text, std::string fileName = {});
    static IniFile Load(const std::string& path);

    const std::string& FileName() const { return m_fileName; }
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; the default when unreadable.
    long long ReadInteger(std::string_view section, std::string_view key, long long defaultValue) const;
    // ReadInteger(...) != 0, the default when unreadable.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // The names of the sections, and of the keys of one section, in file order.
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    // The keys of one section with their values, in file order.
    std::vector<Entry> ReadSectionValues(std::string_view section) const;
    // Every Name=Value line of one section in file order, names that repeat
    // included: for sections that are lists rather than settings.
    std::vector<Entry> ReadSectionLines(std::string_view section) const;

private:
    struct Section
    {
        std::string Name;
        std::vector<Entry> Entries;
    };
    const Section* Find(std::string_view section) const;
    const Entry* Find(std::string_view section, std::string_view key) const;

    std::string m_fileName;
    std::vector<Section> m_sections;
};

} // namespace qv
