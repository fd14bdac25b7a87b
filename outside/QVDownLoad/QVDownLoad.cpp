// QVDownLoad.so: keeps a client's server libraries current from the update
// source of its configuration (UpdateSource.h).
//
//   int CompareFileToDown(stamp, localFile)
//       1 when the local file is missing or older than the stamp; 0 when it
//       is current, or nothing is published (empty stamp) for a file that
//       exists.
//   int QVDownLoadFileEx(0, "", vendor, timeoutSeconds, remoteName,
//                        localPackage, &size, errorText[256], &code, false)
//       Downloads the remote name below the source into the local package:
//       into a temporary name beside it first, renamed into place only when
//       complete. size gets the bytes received, code the HTTP status.
//   int UnZipFilesOrDir(package, targetFolder, errorText[256], &count)
//       Unpacks into a temporary folder inside the target, then renames each
//       file into place, so a running program never sees half a library.
//       Entries with absolute paths, "..", or links that point outside the
//       target are refused, and so is a package that unpacks to far more
//       than it holds or holds too many entries; then nothing is written.
//
// Every entry point answers 1 for success and 0 for failure, with a text of
// at most 255 bytes in errorText. CompareFileToDownEx, NeedDownLoad,
// UnZipFilesList, UnZipFilesXML and GetFileList exist for callers that bind
// all eight; they answer failure.
#include "outside/QVDownLoad/UpdateSource.h"

#include "platform/core/AsciiCase.h"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The address of a remote name below the source, each path segment escaped.
std::string AddressOf(const std::string& source, const std::string& remoteName, CURL* curl)
{
    const std::string relative = qv::update::RelativePathOf(remoteName);
    std::string base;
    const std::string lower = qv::LowerAscii(source);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0)
        base = source;
    else if (const std::string folder = qv::update::SourceFolder(source); !folder.empty())
        base = "file://" + folder;
    else
        throw Failure("the update source \"" + source +
                      "\" is neither an http(s) address nor a file:// folder");
    if (base.back() != '/')
        base += '/';
    std::string address = base;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string segment = relative.substr(start, slash - start);
        std::unique_ptr<char, void (*)(void*)> escaped(
            curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size())), curl_free);
        address += escaped ? escaped.get() : segment;
        if (slash < relative.size())
            address += '/';
        start = slash + 1;
    }
    return address;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

void Download(const char* timeoutText, const char* remoteName, const char* localPackage,
              std::int32_t* size, std::int32_t* code)
{
    if (!remoteName || !localPackage || !*localPackage)
        throw Failure("no remote name or no local package name");
    const std::string source = qv::update::ConfiguredSource();
    if (source.empty())
        throw Failure("no update source is configured ([Update] Source in HalvexC.ini)");
    long timeout = timeoutText ? std::strtol(timeoutText, nullptr, 10) : 0;
    if (timeout <= 0)
        timeout = 60;

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw Failure("the download cannot be started");
    const std::string address = AddressOf(source, remoteName, curl.get());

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
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file);
    const CURLcode result = curl_easy_perform(curl.get());
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;

    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t received = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (size)
        *size = static_cast<std::int32_t>(std::min<curl_off_t>(received, INT32_MAX));
    if (code)
        *code = static_cast<std::int32_t>(status);
    if (result != CURLE_OK || !flushed || !closed) {
        ::unlink(temporary.c_str());
        const std::string reason = result != CURLE_OK
                                       ? (*curlError ? curlError : curl_easy_strerror(result))
                                       : "the package could not be written to disk";
        throw Failure(address + ": " + reason);
    }
    if (::rename(temporary.c_str(), localPackage) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw Failure(std::string(localPackage) + ": cannot be written: " + reason);
    }
}

// The archive entry's path inside the target, with '\' read as '/'; raises
// for one that is absolute or climbs out.
fs::path EntryPath(const char* name)
{
    std::string path = name ? name : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const bool drive = path.size() >= 2 && path[1] == ':';
    if (path.empty() || path.front() == '/' || drive)
        throw Failure("the archive entry \"" + path +
                      "\" has an absolute path; nothing was unpacked");
    for (const fs::path& part : fs::path(path))
        if (part == "..")
            throw Failure("the archive entry \"" + path +
                          "\" leaves the target folder; nothing was unpacked");
    return fs::path(path).lexically_normal();
}

// Refuses a link that could lead outside the folder it is unpacked into: a
// link's target must be relative and never climb (".."). Links then only
// lead downwards, and so does any path through them.
void CheckLink(const fs::path& entry, const char* target)
{
    std::string to = target ? target : "";
    for (char& c : to)
        if (c == '\\')
            c = '/';
    bool outside = to.empty() || to.front() == '/' || (to.size() >= 2 && to[1] == ':');
    for (const fs::path& part : fs::path(to))
        outside = outside || part == "..";
    if (outside)
        throw Failure("the archive entry \"" + entry.string() + "\" links to \"" + to +
                      "\" outside the target folder; nothing was unpacked");
}

// What one package may unpack to. A server library packs to a third or so
// of its size; a package that grows a hundredfold is hostile (a few bytes
// that would fill the client's disk), unless it is small anyway.
constexpr std::uint64_t kUnpackedFloor = 16u << 20;
constexpr std::uint64_t kMaxGrowth = 100;
constexpr int kMaxEntries = 10000;

class UnpackBudget
{
public:
    explicit UnpackBudget(const char* packageName)
    {
        struct stat status
        {
        };
        m_packed = ::stat(packageName, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
        m_limit = std::max(kUnpackedFloor, m_packed * kMaxGrowth);
    }

    void CountEntry()
    {
        if (++m_entries > kMaxEntries)
            throw Failure("the package holds more than " + std::to_string(kMaxEntries) +
                          " entries; nothing was unpacked");
    }
    // Raises when the bytes would take the package past its limit: the size
    // an entry declares before it is written, the bytes it really holds as
    // they come.
    void CheckDeclared(la_int64_t size) const
    {
        if (size > 0 && static_cast<std::uint64_t>(size) > m_limit - m_unpacked)
            Refuse();
    }
    void Count(std::uint64_t bytes)
    {
        if (bytes > m_limit - m_unpacked)
            Refuse();
        m_unpacked += bytes;
    }

private:
    [[noreturn]] void Refuse() const
    {
        throw Failure("the package unpacks to more than " + std::to_string(m_limit) +
                      " bytes from " + std::to_string(m_packed) +
                      " packed; nothing was unpacked");
    }

    std::uint64_t m_packed = 0;
    std::uint64_t m_limit = 0;
    std::uint64_t m_unpacked = 0;
    int m_entries = 0;
};

// A temporary folder inside the target, removed with what is left in it.
class Staging
{
public:
    explicit Staging(const fs::path& target)
    {
        std::string pattern = (target / ".unzip-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw Failure(target.string() + ": cannot be written: " + std::strerror(errno));
        m_path = pattern;
    }
    ~Staging()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

int Unpack(const char* packageName, const char* targetName)
{
    const fs::path target = targetName && *targetName ? fs::path(targetName) : fs::path(".");
    std::error_code error;
    if (!fs::is_directory(target, error))
        throw Failure(target.string() + ": is no folder");
    std::unique_ptr<archive, int (*)(archive*)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_filename(zip.get(), packageName, 64 * 1024) != ARCHIVE_OK)
        throw Failure(std::string(packageName) + ": " + archive_error_string(zip.get()));
    std::unique_ptr<archive, int (*)(archive*)> disk(archive_write_disk_new(), archive_write_free);
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    // Everything is unpacked into the staging folder first: a corrupt or
    // hostile archive leaves the target as it was.
    const Staging staging(target);
    struct Placed
    {
        fs::path Path;
        bool Folder;
    };
    std::vector<Placed> entries;
    UnpackBudget budget(packageName);
    while (true) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(zip.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            throw Failure(std::string(packageName) + ": " + archive_error_string(zip.get()));
        budget.CountEntry();
        const fs::path path = EntryPath(archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK)
            CheckLink(path, archive_entry_symlink(entry));
        else if (archive_entry_hardlink(entry))
            CheckLink(path, archive_entry_hardlink(entry));
        else if (type != AE_IFREG && type != AE_IFDIR)
            throw Failure("the archive entry \"" + path.string() +
                          "\" is no file, folder or link; nothing was unpacked");
        if (path == ".")
            continue;
        if (archive_entry_size_is_set(entry))
            budget.CheckDeclared(archive_entry_size(entry));
        archive_entry_set_pathname(entry, (staging.Path() / path).c_str());
        if (const char* hard = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, (staging.Path() / EntryPath(hard)).c_str());
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
            throw Failure(path.string() + ": " + archive_error_string(disk.get()));
        for (const void* block = nullptr;;) {
            size_t length = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(zip.get(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                throw Failure(std::string(packageName) + ": " + archive_error_string(zip.get()));
            budget.Count(length);
            if (archive_write_data_block(disk.get(), block, length, offset) != ARCHIVE_OK)
                throw Failure(path.string() + ": " + archive_error_string(disk.get()));
        }
        if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK)
            throw Failure(path.string() + ": " + archive_error_string(disk.get()));
        entries.push_back({path, type == AE_IFDIR});
    }

    int placed = 0;
    for (const Placed& entry : entries) {
        const fs::path to = target / entry.Path;
        if (entry.Folder) {
            fs::create_directories(to, error);
            if (error)
                throw Failure(to.string() + ": cannot be created: " + error.message());
            continue;
        }
        fs::create_directories(to.parent_path(), error);
        if (::rename((staging.Path() / entry.Path).c_str(), to.c_str()) != 0)
            throw Failure(to.string() + ": cannot be replaced: " + std::strerror(errno));
        ++placed;
    }
    return placed;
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
        struct stat status
        {
        };
        if (!localFile || ::stat(localFile, &status) != 0)
            return 1;
        // A stamp that cannot be read says nothing: the file is kept.
        const auto published = qv::update::ParseStamp(stamp ? stamp : "");
        return published && status.st_mtime < *published ? 1 : 0;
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
        const int placed = Unpack(package, targetFolder);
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
