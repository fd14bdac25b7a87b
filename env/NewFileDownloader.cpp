#include "env/NewFileDownloader.h"

#include <utility>

namespace qv {

namespace {

FileUpdater& InstalledUpdater()
{
    static FileUpdater updater;
    return updater;
}

} // namespace

bool UpdateFromDescriptor(const Variant& descriptor, const std::string& fileName, bool interactive)
{
    if (const FileUpdater& updater = InstalledUpdater())
        return updater(descriptor, fileName, interactive);
    return true;
}

FileUpdater SetFileUpdater(FileUpdater updater)
{
    return std::exchange(InstalledUpdater(), std::move(updater));
}

} // namespace qv
