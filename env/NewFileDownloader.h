#pragma once

#include "platform/core/Variant.h"

#include <functional>
#include <string>

namespace qv {

// Brings a library up to date from the update server before it is loaded:
// descriptor is what the host's GetFileList answered for the file, fileName
// the full path of the local copy. True when the local file is current (or
// was brought up to date, or updating is switched off); interactive lets the
// downloader ask the user whether to retry. What failed is in the local
// alert log (and was shown when interactive).
bool UpdateFromDescriptor(const Variant& descriptor, const std::string& fileName, bool interactive);

// Makes interactive updates ask in an error box with Abort and Retry, through
// the dialog service. UpdateFromDescriptor does it on its own.
void InstallRetryDialog();

// Replaces what UpdateFromDescriptor does (tests answer from a script);
// returns the updater it replaces. An empty function restores the default.
using FileUpdater = std::function<bool(const Variant& descriptor, const std::string& fileName, bool interactive)>;
FileUpdater SetFileUpdater(FileUpdater updater);

} // namespace qv
