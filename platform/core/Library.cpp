#include "platform/core/Library.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>
#include <stdlib.h>

#include <stdexcept>

namespace qv {

namespace {
thread_local std::string t_lastError;
}

std::string MapLibraryName(std::string_view name)
{
    std::string mapped(name);
    if (mapped.size() >= 4) {
        std::string ext = mapped.substr(mapped.size() - 4);
        for (char& c : ext)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".dll")
            mapped = mapped.substr(0, mapped.size() - 4) + ".so";
    }
    return mapped;
}

LibHandle LoadLibrary(std::string_view name)
{
    const std::string mapped = MapLibraryName(name);
    dlerror();
    LibHandle handle = dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && mapped.find('/') == std::string::npos) {
        // The loader's search order uses the run path of the caller; a
        // sanitizer that intercepts dlopen becomes that caller, so the folder
        // of this library, where the project's libraries live, is tried too.
        const std::string self = ModuleFileName(reinterpret_cast<const void*>(&LoadLibrary));
        const std::size_t slash = self.rfind('/');
        if (slash != std::string::npos)
            handle = dlopen((self.substr(0, slash + 1) + mapped).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL); // the first reason is the one to report
    }
    if (!handle) {
        const char* reason = dlerror();
        t_lastError = reason ? reason : ("cannot load " + mapped);
    }
    return handle;
}

void* GetProcAddress(LibHandle library, const char* exportName)
{
    if (!library || !exportName)
        return nullptr;
    dlerror();
    void* address = dlsym(library, exportName);
    if (!address) {
        const char* reason = dlerror();
        t_lastError = reason ? reason : (std::string("no export ") + exportName);
    }
    return address;
}

bool FreeLibrary(LibHandle library)
{
    return library && dlclose(library) == 0;
}

std::string LastLibraryError()
{
    return t_lastError;
}

std::string ModuleFileName(const void* addressInside)
{
    Dl_info info{};
    if (!dladdr(addressInside, &info) || !info.dli_fname)
        return {};
    // The loader names the main program by the text it was started with,
    // which may be relative to a folder we have left since.
    const void* mainBase = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* phdr, size_t, void* data) {
            *static_cast<const void**>(data) = reinterpret_cast<const void*>(phdr->dlpi_addr);
            return 1; // the first entry is the main program
        },
        &mainBase);
    char resolved[PATH_MAX];
    if (info.dli_fbase == mainBase || info.dli_fname[0] == '\0') {
        const ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (length > 0)
            return std::string(resolved, static_cast<std::size_t>(length));
    }
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

std::shared_ptr<Library> Library::Open(std::string_view name)
{
    LibHandle handle = LoadLibrary(name);
    if (!handle)
        throw std::runtime_error("Cannot load library " + MapLibraryName(name) + ": " + LastLibraryError());
    return std::shared_ptr<Library>(new Library(handle, MapLibraryName(name)));
}

Library::~Library()
{
    FreeLibrary(m_handle);
}

void* Library::Symbol(const char* exportName) const
{
    return GetProcAddress(m_handle, exportName);
}

} // namespace qv
