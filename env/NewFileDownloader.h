#pragma once

#include "platform/core/Variant.h"

#include <functional>
#include <string>

namespace qv {

// Brings a library up to date from the update server before it is loaded:
// descriptor is what the host's GetFileList answered for the file, fileName
// the full path of the local copy. True when the local file is current (or
// was brought up to date); interactive lets the downloader ask the user.
//
// Until the downloader joins the client, every local file counts as current.
bool UpdateFromDescriptor(const Variant& descriptor, const std::string& fileName, bool interactive);

// Replaces what UpdateFromDescriptor does (tests answer from a script);
// returns the updater it replaces. An empty function restores the default.
using FileUpdater = std::function<bool(const Variant& descriptor, const std::string& fileName, bool interactive)>;
FileUpdater SetFileUpdater(FileUpdater updater);

} // namespace qv
