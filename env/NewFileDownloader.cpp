/*
 * Updates a file from a descriptor the host hands in. An installed updater takes the whole call
 * when there is one; otherwise the built-in update runs, with an Abort/Retry error dialog.
 */
#include "env/NewFileDownloader.h"

#include "env/QVDownLoadNewFileU.h"
#include "platform/vcl/DialogService.h"

#include <utility>

namespace qv {

namespace {

FileUpdater& InstalledUpdater()
{
    // Created on first use; it stays empty until SetFileUpdater installs one.
    static FileUpdater updater;
    return updater;
}

} // namespace

void InstallRetryDialog()
{
    // Retry answers yes and Abort answers no.
    SetRetryQuestion([](const std::string& message) {
        return MessageDlg(QString::fromStdString(message), mtError, Buttons({mbAbort, mbRetry})) ==
               mrRetry;
    });
}

bool UpdateFromDescriptor(const Variant& descriptor, const std::string& fileName, bool interactive)
{
    if (const FileUpdater& updater = InstalledUpdater())
        return updater(descriptor, fileName, interactive);
    // A descriptor that is no text (the host had none) describes nothing.
    std::string text;
    try {
        text = descriptor.ToString();
    } catch (const std::exception&) {
    }
    // Installed on each fallback call so that the built-in update asks through the dialog; the
    // error text it fills is discarded.
    InstallRetryDialog();
    std::string errorText;
    return UpdateFromDescriptor(text, fileName, interactive, errorText);
}

FileUpdater SetFileUpdater(FileUpdater updater)
{
    // Returns the previous updater, so a caller can restore it.
    return std::exchange(InstalledUpdater(), std::move(updater));
}

} // namespace qv
