#pragma once

#include "platform/core/Library.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The new-file downloader: before a report program's server library is loaded,
// the update library QVDownLoad.so is asked whether the local copy is older
// than the one published; if so the packed new version is downloaded into the
// temporary folder and unpacked over the local file's folder. Updating is
// switched on per workstation by the registry value GoAhead of
// HKEY_LOCAL_MACHINE\Software\KELM\Tarnwick.

// ---- the file descriptor the host hands out ------------------------------------------------

// The value between "<Name>" and the next "</Name>", else between
// "Name = '" and the next "'". The first notation present wins; an opening
// marker without its closing one gives the empty text.
std::string DescriptorValue(std::string_view descriptor, std::string_view name);
// The modification stamp ("Modify").
std::string DescriptorStamp(std::string_view descriptor);
// The folder of the descriptor's path ("Path"): everything up to and
// including its last '/' or '\'; empty when it has neither.
std::string DescriptorPathFolder(std::string_view descriptor);

// ---- the names of one update ----------------------------------------------------------------

// The file-name part of a path (after its last '/' or '\').
std::string FileNameOf(std::string_view path);
// The folder part of a path, with its last separator; empty when it has none.
std::string FolderOf(std::string_view path);
// The package's name on the update source: the trimmed folder (given a '\'
// when it ends in neither separator and is not empty) and the file name, in
// lower case, with ".zip": "D:\Prog\Lib\" and "X.so" give "d:\prog\lib\x.so.zip".
std::string RemoteName(std::string_view pathFolder, std::string_view fileName);
// Where the package is downloaded to: the temporary folder + file name + ".zip".
std::string LocalPackageName(std::string_view fileName);
// A path on a network share: one that begins with two separators
// ("//host/share", "\\host\share") or holds two consecutive backslashes.
bool IsNetworkPath(std::string_view path);

// ---- the update library ----------------------------------------------------------------------

// QVDownLoad.so bound by entry-point name; an entry point the library lacks,
// or all of them when it cannot be loaded, stays null. The library is
// released with the object.
class TQVDownLoad
{
public:
    using CompareFileToDownFn = int (*)(const char* stamp, const char* localFile);
    using QVDownLoadFileExFn = int (*)(int zero, const char* emptyText, const char* vendor,
                                       const char* timeoutSeconds, const char* remoteName,
                                       const char* localPackage, std::int32_t* size,
                                       char* errorText, std::int32_t* code, bool flag);
    using UnZipFilesOrDirFn = int (*)(const char* package, const char* targetFolder,
                                      char* errorText, std::int32_t* count);
    using UnusedFn = int (*)(...);

    TQVDownLoad();
    ~TQVDownLoad();
    TQVDownLoad(const TQVDownLoad&) = delete;
    TQVDownLoad& operator=(const TQVDownLoad&) = delete;

    QVDownLoadFileExFn QVDownLoadFileEx = nullptr;
    UnZipFilesOrDirFn UnZipFilesOrDir = nullptr;
    CompareFileToDownFn CompareFileToDown = nullptr;
    UnusedFn CompareFileToDownEx = nullptr;
    UnusedFn NeedDownLoad = nullptr;
    UnusedFn UnZipFilesList = nullptr;
    UnusedFn UnZipFilesXML = nullptr;
    UnusedFn GetFileList = nullptr;
    // Passed as the download's second argument; always empty.
    std::string EmptyText;

private:
    LibHandle m_library = nullptr;
};

// The library TQVDownLoad loads ("QVDownLoad.dll", found as QVDownLoad.so);
// tests name their own. Returns the name it replaces; empty restores the
// default.
std::string SetDownLoadLibraryName(std::string name);

// ---- the downloader --------------------------------------------------------------------------

// How an interactive update asks whether to try a failed step again: true
// for Retry. The client installs its error box with Abort and Retry
// (InstallRetryDialog, NewFileDownloader.h); without a question a failure is
// final. Returns the question it replaces.
using RetryQuestion = std::function<bool(const std::string& message)>;
RetryQuestion SetRetryQuestion(RetryQuestion question);

// The registry switch: GoAhead, trimmed, is exactly "1". A registry without
// the key writes a line to the alert log. The downloader's lines go where
// the installation's other alert logs go (WriteLog): an installed program's
// own folder is not writable.
bool UpdateAllowed();

// True when the local file is current, was brought up to date, or updating
// is switched off; false with errorText set (and logged) after a failure.
// Interactive lets the user retry a failed download or unpack.
bool UpdateFile(const std::string& stamp, const std::string& pathFolder,
                const std::string& localFile, bool interactive, std::string& errorText);

// UpdateFile with the stamp and the path folder read from a descriptor.
bool UpdateFromDescriptor(std::string_view descriptor, const std::string& localFile,
                          bool interactive, std::string& errorText);

} // namespace qv
