// Any bytes as an ini file or a registry file: reading never fails or
// crashes, whatever the file holds, and a section read as settings agrees
// with the same section read line by line.
#include "platform/core/AsciiCase.h"
#include "platform/core/IniFile.h"
#include "platform/core/Registry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::IniFile ini = qv::IniFile::Parse(text);
    for (const std::string& section : ini.ReadSections()) {
        const auto lines = ini.ReadSectionLines(section);
        for (const auto& [key, value] : ini.ReadSectionValues(section)) {
            // A setting is the first line of its name.
            auto first = lines.begin();
            while (first != lines.end() && !qv::SameTextAscii(first->first, key))
                ++first;
            if (first == lines.end() || first->second != value)
                __builtin_trap();
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            if (ini.ReadString(section, key, "") != value)
                __builtin_trap();
        }
    }
    if (const auto key = qv::RegistryKey::OpenLocalMachine(ini, "Software\\QVR\\Halvex"))
        key->ReadString("ClientPath");
    return 0;
}
