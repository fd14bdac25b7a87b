/*
 * Creates automation objects by ProgID. It first looks in factories registered in this process,
 * held in one mutex-guarded map keyed by lower-cased ProgID. Failing that, CreateFromClassRegistry
 * reads the registry file on every call, loads the named library and calls its factory export. The
 * result is wrapped so the library outlives the object. Each failure is raised as EOleError naming
 * the ProgID.
 */
#include "platform/core/OleObjects.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/IniFile.h"
#include "platform/core/Library.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace qv {

namespace {

struct Registry
{
    std::mutex Lock;
    std::map<std::string, OleFactory> Factories; // by lower-case ProgID
};

Registry& InProcess()
{
    // A function-local static is built on first use, so it exists whenever RegisterOleClass is
    // first called.
    static Registry registry;
    return registry;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // A path without a folder counts as the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

DispatchPtr CreateFromClassRegistry(std::string_view progId)
{
    const std::string registryPath = ClassRegistryPath();
    const IniFile classes = IniFile::Load(registryPath);
    std::string libraryName = classes.ReadString(progId, "Library", "");
    if (libraryName.empty())
        throw EOleError("Invalid class string: ProgID '" + std::string(progId) +
                        "' is not registered (class registry " + registryPath + ")");
    // Absolute names are kept, and names without '/' are left to the loader's search. Only
    // relative names with a folder are joined to the registry's folder: Library=lib/X.so beside
    // /etc/halvex/classes.ini becomes /etc/halvex/lib/X.so.
    if (libraryName.front() != '/' && libraryName.find('/') != std::string::npos)
        libraryName = FolderOf(registryPath) + "/" + libraryName;
    const std::string factoryName = classes.ReadString(progId, "Factory", kDefaultFactoryExport);
    // The factory is asked for the ProgID as the registry spells it.
    std::string registeredId(progId);
    // Parse keeps only one section per name regardless of case, so at most one section matches
    // here.
    for (const std::string& section : classes.ReadSections())
        if (SameTextAscii(section, progId))
            registeredId = section;

    std::shared_ptr<Library> library;
    try {
        library = Library::Open(libraryName);
    } catch (const std::exception& error) {
        throw EOleError("Cannot create '" + std::string(progId) + "': " + error.what());
    }
    const auto factory = library->Function<OleFactoryExport>(factoryName.c_str());
    if (!factory)
        throw EOleError("Cannot create '" + std::string(progId) + "': " + library->Name() + " has no export " +
                        factoryName);
    Dispatch* object = factory(registeredId.c_str());
    if (!object) {
        const auto lastError = library->Function<OleLastErrorExport>(kLastErrorExport);
        const char* reason = lastError ? lastError() : nullptr;
        throw EOleError("Cannot create '" + std::string(progId) + "': " +
                        (reason && *reason ? std::string(reason)
                                           : "the factory of " + library->Name() + " does not serve it"));
    }
    // The library stays loaded for as long as the object lives.
    return DispatchPtr(object, [library](Dispatch* p) { delete p; });
}

} // namespace

void RegisterOleClass(std::string_view progId, OleFactory factory)
{
    Registry& r = InProcess();
    std::lock_guard lock(r.Lock);
    // A later registration of the same ProgID, in any case, replaces the earlier one.
    r.Factories[LowerAscii(progId)] = std::move(factory);
}

void UnregisterOleClass(std::string_view progId)
{
    Registry& r = InProcess();
    std::lock_guard lock(r.Lock);
    r.Factories.erase(LowerAscii(progId));
}

std::string ClassRegistryPath()
{
    const char* path = std::getenv("HALVEX_CLASSES");
    // An empty HALVEX_CLASSES counts as unset.
    return path && *path ? path : "/etc/halvex/classes.ini";
}

DispatchPtr CreateOleObject(std::string_view progId)
{
    // The factory is copied out under the lock and called after the lock is released. A factory
    // that itself registers classes therefore does not block on the non-recursive mutex.
    OleFactory factory;
    {
        Registry& r = InProcess();
        std::lock_guard lock(r.Lock);
        const auto it = r.Factories.find(LowerAscii(progId));
        if (it != r.Factories.end())
            factory = it->second;
    }
    // Classes registered in this process take precedence over entries in the registry file.
    if (!factory)
        return CreateFromClassRegistry(progId);
    DispatchPtr object = factory();
    if (!object)
        throw EOleError("Cannot create '" + std::string(progId) + "': its factory returned no object");
    return object;
}

} // namespace qv
