#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/IniFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The read-only registry of the installation: an ini file with one section
// per key under HKEY_LOCAL_MACHINE, named with the root,
//
//   [HKEY_LOCAL_MACHINE\Software\QVR\Halvex]
//   ClientPath=/opt/halvex/client
//
// found through HALVEX_REGISTRY, else /etc/halvex/registry.ini.

QV_CORE_EXPORT std::string RegistryFilePath();

class QV_CORE_EXPORT RegistryKey
{
public:
    // The key under HKEY_LOCAL_MACHINE ("Software\QVR\Halvex"), or nothing
    // when the registry has no such key.
    static std::optional<RegistryKey> OpenLocalMachine(std::string_view keyPath);
    static std::optional<RegistryKey> OpenLocalMachine(const IniFile& registry, std::string_view keyPath);

    // A missing value reads as the empty text.
    std::string ReadString(std::string_view name) const;
    bool ValueExists(std::string_view name) const;

private:
    RegistryKey(IniFile registry, std::string section) : m_registry(std::move(registry)), m_section(std::move(section)) {}
    IniFile m_registry;
    std::string m_section;
};

} // namespace qv
