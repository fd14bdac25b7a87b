/*
 * Locates the registry ini file and opens keys under HKEY_LOCAL_MACHINE as sections of it; each
 * key keeps its own IniFile and section name, and reads go through them.
 */
#include "platform/core/Registry.h"

#include <cstdlib>

namespace qv {

std::string RegistryFilePath()
{
    const char* path = std::getenv("HALVEX_REGISTRY");
    // An unset or empty HALVEX_REGISTRY falls back to the default path.
    return path && *path ? path : "/etc/halvex/registry.ini";
}

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(std::string_view keyPath)
{
    return OpenLocalMachine(IniFile::Load(RegistryFilePath()), keyPath);
}

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(const IniFile& registry, std::string_view keyPath)
{
    // "Software\QVR\Halvex" becomes the section [HKEY_LOCAL_MACHINE\Software\QVR\Halvex]; when
    // that section is absent, no key is returned.
    std::string section = "HKEY_LOCAL_MACHINE\\" + std::string(keyPath);
    if (!registry.SectionExists(section))
        return std::nullopt;
    return RegistryKey(registry, std::move(section));
}

std::string RegistryKey::ReadString(std::string_view name) const
{
    return m_registry.ReadString(m_section, name, "");
}

bool RegistryKey::ValueExists(std::string_view name) const
{
    return m_registry.ValueExists(m_section, name);
}

} // namespace qv
