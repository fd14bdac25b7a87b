// Any bytes as an ini file or a registry file: reading never fails or
// crashes, whatever the file holds.
#include "platform/core/IniFile.h"
#include "platform/core/Registry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::IniFile ini = qv::IniFile::Parse(text);
    for (const std::string& section : ini.ReadSections()) {
        for (const auto& [key, value] : ini.ReadSectionValues(section)) {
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
