#pragma once

#include "platform/core/CoreExport.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Libraries loaded by file name at run time. A name the original system gave
// as "X.dll" is looked up as "X.so". A name without a folder is looked for in
// the folder of libqvplatform.so first (where the project installs the
// libraries it loads by name), then by the platform's search order
// (LD_LIBRARY_PATH, run paths, the system folders); a name with a folder is
// loaded from there.

using LibHandle = void*;

// "Qvlanguage.dll" -> "Qvlanguage.so"; other names are kept.
QV_CORE_EXPORT std::string MapLibraryName(std::string_view name);

// The original calls: a null handle on failure, LastLibraryError() says why.
QV_CORE_EXPORT LibHandle LoadLibrary(std::string_view name);
QV_CORE_EXPORT void* GetProcAddress(LibHandle library, const char* exportName);
QV_CORE_EXPORT bool FreeLibrary(LibHandle library);
QV_CORE_EXPORT std::string LastLibraryError();

// The full path of the library (or program) that contains the address.
QV_CORE_EXPORT std::string ModuleFileName(const void* addressInside);

// A loaded library that is unloaded when the last reference goes.
class QV_CORE_EXPORT Library
{
public:
    // Raises std::runtime_error with the name and the loader's reason.
    static std::shared_ptr<Library> Open(std::string_view name);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Null when the library has no such export.
    void* Symbol(const char* exportName) const;
    template <typename Fn>
    Fn Function(const char* exportName) const
    {
        return reinterpret_cast<Fn>(Symbol(exportName));
    }
    const std::string& Name() const { return m_name; }

private:
    Library(LibHandle handle, std::string name) : m_handle(handle), m_name(std::move(name)) {}
    LibHandle m_handle;
    std::string m_name;
};

} // namespace qv
