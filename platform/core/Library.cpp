#include "platform/core/Library.h"

#include "platform/core/AsciiCase.h"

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
        if (SameTextAscii(mapped.substr(mapped.size() - 4), ".dll"))
            mapped = mapped.substr(0, mapped.size() - 4) + ".so";
    }
    return mapped;
}

namespace {

// The folder of this run-time library: the project installs the libraries it
// loads by name beside it.
const std::string& RuntimeFolder()
{
    static const std::string folder = [] {
        std::string path = ModuleFileName(reinterpret_cast<const void*>(&MapLibraryName));
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }();
    return folder;
}

} // namespace

LibHandle LoadLibrary(std::string_view name)
{
    const std::string mapped = MapLibraryName(name);
    dlerror();
    // A bare name is looked for beside the run-time first, then through the
    // platform's search order.
    std::string path = mapped;
    if (mapped.find('/') == std::string::npos && !RuntimeFolder().empty()) {
        const std::string beside = RuntimeFolder() + "/" + mapped;
        if (access(beside.c_str(), F_OK) == 0)
            path = beside;
    }
    LibHandle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
