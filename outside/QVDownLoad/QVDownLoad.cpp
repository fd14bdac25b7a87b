// QVDownLoad.so: keeps a client's server libraries current from the update
// source of its configuration (UpdateSource.h), placing only what the
// source's signed update list names (UpdateList.h).
//
//   int CompareFileToDown(stamp, localFile)
//       1 when the local file is missing or older than the stamp that the
//       signed list gives for its name (the stamp passed in when the list
//       cannot be had or does not name it), and its content differs from
//       the listed one; 0 when it is current, or nothing is published
//       (empty stamp) for a file that exists.
//   int QVDownLoadFileEx(0, "", vendor, timeoutSeconds, remoteName,
//                        localPackage, &size, errorText[256], &code, false)
//       Downloads the remote name below the source into the local package,
//       when the signed list names it (a bare package name is looked for in
//       every folder of the list): into a temporary name beside it
//       first, renamed into place only when its size and SHA-256 are the
//       listed ones. size gets the bytes received, code the HTTP status.
//   int UnZipFilesOrDir(package, targetFolder, errorText[256], &count)
//       Unpacks a package of the signed list into the target (Unpack.h):
//       staged and checked beside the old files, then renamed into place,
//       all or nothing.
//
// Every entry point answers 1 for success and 0 for failure, with a text of
// at most 255 bytes in errorText. CompareFileToDownEx, NeedDownLoad,
// UnZipFilesList, UnZipFilesXML and GetFileList exist for callers that bind
// all eight; they answer failure.
#include "outside/QVDownLoad/SourceFetch.h"
#include "outside/QVDownLoad/Unpack.h"
#include "outside/QVDownLoad/UpdateSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorBufferSize = 256;

// Copies the text into the caller's buffer, cut at a character boundary.
void SetError(char* buffer, const std::string& text)
{
    if (!buffer)
        return;
    std::size_t length = std::min(text.size(), kErrorBufferSize - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How long fetching the list may take where the caller gives no time.
constexpr long kListTimeout = 20;

void Download(const char* timeoutText, const char* remoteName, const char* localPackage,
              std::int32_t* size, std::int32_t* code)
{
    if (!remoteName || !localPackage || !*localPackage)
        throw Failure("no remote name or no local package name");
    long timeout = timeoutText ? std::strtol(timeoutText, nullptr, 10) : 0;
    if (timeout <= 0)
        timeout = 60;
    const std::string base = qv::update::SourceAddress();
    const std::string relative = qv::update::RelativePathOf(remoteName);
    const qv::update::UpdateList list = qv::update::FetchSignedList(base, timeout);
    // A descriptor without a path (the host has none for a web source)
    // names the package alone; the list knows where it lies.
    const qv::update::ListedPackage* listed = list.FindPackage(relative);
    if (!listed && relative.find('/') == std::string::npos)
        listed = list.FindPackageNamed(relative);
    if (!listed)
        throw Failure(relative + " is not in the signed update list of " + base);
    const std::string address = qv::update::AddressBelow(base, listed->RemotePath);

    std::string temporary = std::string(localPackage) + ".part-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw Failure(std::string(localPackage) + ": cannot be written: " + std::strerror(errno));
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw Failure(std::string(localPackage) + ": cannot be written");
    }
    // Nothing half-downloaded or unverified keeps the package's name.
    try {
        qv::update::Transfer transfer;
        try {
            transfer = qv::update::FetchToFile(address, file, listed->Size, timeout);
        } catch (...) {
            std::fclose(file);
            file = nullptr;
            throw;
        }
        if (size)
            *size =
                static_cast<std::int32_t>(std::min<std::uint64_t>(transfer.Received, INT32_MAX));
        if (code)
            *code = static_cast<std::int32_t>(transfer.Status);
        const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed || !closed)
            throw Failure(std::string(localPackage) + ": the package could not be written to disk");
        if (transfer.Received != listed->Size)
            throw Failure(address + ": the download ended after " +
                          std::to_string(transfer.Received) + " of the " +
                          std::to_string(listed->Size) + " bytes the signed update list names");
        if (qv::update::Sha256OfFile(temporary) != listed->Sha256)
            throw Failure(address + ": the package differs from the signed update list "
                                    "(SHA-256); it was not kept");
        if (::rename(temporary.c_str(), localPackage) != 0)
            throw Failure(std::string(localPackage) +
                          ": cannot be written: " + std::strerror(errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// Whether the local file must be replaced (see CompareFileToDown).
bool MustReplace(const char* stamp, const char* localFile)
{
    struct stat status
    {
    };
    if (!localFile || ::stat(localFile, &status) != 0)
        return true;
    std::string published = stamp ? stamp : "";
    // The signed list says what is published for every kind of source; the
    // stamp the caller got stands in when the list cannot be had.
    try {
        const qv::update::UpdateList list =
            qv::update::FetchSignedList(qv::update::SourceAddress(), kListTimeout);
        const std::string name = fs::path(localFile).filename().string();
        if (const qv::update::ListedFile* listed = list.NewestFileNamed(name)) {
            if (static_cast<std::uint64_t>(status.st_size) == listed->Size &&
                qv::update::Sha256OfFile(localFile) == listed->Sha256)
                return false;
            published = listed->Stamp;
        }
    } catch (const std::exception&) {
    }
    // A stamp that cannot be read says nothing: the file is kept.
    const auto moment = qv::update::ParseStamp(published);
    return moment && status.st_mtime < *moment;
}

// Runs an entry point's work: nothing escapes into the caller.
template <typename Work> int Guarded(char* errorText, Work work)
{
    try {
        work();
        SetError(errorText, "");
        return 1;
    } catch (const std::exception& e) {
        SetError(errorText, e.what());
    } catch (...) {
        SetError(errorText, "an unknown error");
    }
    return 0;
}

} // namespace

#define QVDOWNLOAD_EXPORT __attribute__((visibility("default")))

extern "C" {

QVDOWNLOAD_EXPORT int CompareFileToDown(const char* stamp, const char* localFile)
{
    try {
        return MustReplace(stamp, localFile) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QVDOWNLOAD_EXPORT int QVDownLoadFileEx(int, const char*, const char*, const char* timeoutSeconds,
                                       const char* remoteName, const char* localPackage,
                                       std::int32_t* size, char* errorText, std::int32_t* code,
                                       bool)
{
    return Guarded(errorText,
                   [&] { Download(timeoutSeconds, remoteName, localPackage, size, code); });
}

QVDOWNLOAD_EXPORT int UnZipFilesOrDir(const char* package, const char* targetFolder,
                                      char* errorText, std::int32_t* count)
{
    return Guarded(errorText, [&] {
        if (!package || !*package)
            throw Failure("no package name");
        if (::access(package, R_OK) != 0)
            throw Failure(std::string(package) + ": " + std::strerror(errno));
        // The list is fetched again: the package is checked against what the
        // source signed, not against what the download left behind.
        const qv::update::UpdateList list =
            qv::update::FetchSignedList(qv::update::SourceAddress(), kListTimeout);
        const int placed =
            qv::update::UnpackListed(package, targetFolder ? targetFolder : "", list);
        if (count)
            *count = placed;
    });
}

QVDOWNLOAD_EXPORT int CompareFileToDownEx(...)
{
    return 0;
}
QVDOWNLOAD_EXPORT int NeedDownLoad(...)
{
    return 0;
}
QVDOWNLOAD_EXPORT int UnZipFilesList(...)
{
    return 0;
}
QVDOWNLOAD_EXPORT int UnZipFilesXML(...)
{
    return 0;
}
QVDOWNLOAD_EXPORT int GetFileList(...)
{
    return 0;
}
}
