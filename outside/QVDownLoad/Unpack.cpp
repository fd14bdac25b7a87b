#include "outside/QVDownLoad/Unpack.h"

#include "outside/QVDownLoad/UpdateSource.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qv::update {

namespace {

// libarchive may have no text for an error.
std::string ArchiveError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? text : "the archive is damaged (no further detail)";
}

// The archive entry's path inside the target, with '\' read as '/'; raises
// for one that is absolute or climbs out.
fs::path EntryPath(const char* name)
{
    std::string path = name ? name : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const bool drive = path.size() >= 2 && path[1] == ':';
    if (path.empty() || path.front() == '/' || drive)
        throw UpdateError("the archive entry \"" + path +
                          "\" has an absolute path; nothing was unpacked");
    for (const fs::path& part : fs::path(path))
        if (part == "..")
            throw UpdateError("the archive entry \"" + path +
                              "\" leaves the target folder; nothing was unpacked");
    return fs::path(path).lexically_normal();
}

// A link's target must be relative and never climb (".."): the message
// says so for one that would lead outside the folder.
void CheckLink(const fs::path& entry, const char* target)
{
    std::string to = target ? target : "";
    std::replace(to.begin(), to.end(), '\\', '/');
    bool outside = to.empty() || to.front() == '/' || (to.size() >= 2 && to[1] == ':');
    for (const fs::path& part : fs::path(to))
        outside = outside || part == "..";
    if (outside)
        throw UpdateError("the archive entry \"" + entry.string() + "\" links to \"" + to +
                          "\" outside the target folder; nothing was unpacked");
}

// What one package may unpack to. A server library packs to a third or so
// of its size; a package that grows a hundredfold is hostile (a few bytes
// that would fill the client's disk), unless it is small anyway.
constexpr std::uint64_t kUnpackedFloor = 16u << 20;
constexpr std::uint64_t kMaxGrowth = 100;
constexpr int kMaxEntries = 10000;
// A package is read whole, so that what is checked is what is unpacked.
constexpr std::uint64_t kMaxPackage = 1ull << 30;

class UnpackBudget
{
public:
    explicit UnpackBudget(std::uint64_t packed)
        : m_packed(packed), m_limit(std::max(kUnpackedFloor, packed * kMaxGrowth))
    {
    }

    void CountEntry()
    {
        if (++m_entries > kMaxEntries)
            throw UpdateError("the package holds more than " + std::to_string(kMaxEntries) +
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
        throw UpdateError("the package unpacks to more than " + std::to_string(m_limit) +
                          " bytes from " + std::to_string(m_packed) +
                          " packed; nothing was unpacked");
    }

    std::uint64_t m_packed = 0;
    std::uint64_t m_limit = 0;
    std::uint64_t m_unpacked = 0;
    int m_entries = 0;
};

// A temporary folder inside the target (so on its file system), removed
// with what is left in it.
class Staging
{
public:
    explicit Staging(const fs::path& target)
    {
        std::string pattern = (target / ".unzip-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw UpdateError(target.string() + ": cannot be written: " + std::strerror(errno));
        m_path = pattern;
    }
    ~Staging()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

const ListedFile* Listed(const ListedPackage& package, const fs::path& path)
{
    const std::string name = path.generic_string();
    for (const ListedFile& file : package.Files)
        if (file.Path == name)
            return &file;
    return nullptr;
}

const ListedPackage& PackageInList(const std::string& packageFile, const std::string& content,
                                   const UpdateList& list)
{
    const ListedPackage* package = list.FindPackage(content.size(), Sha256Hex(content));
    if (!package)
        throw UpdateError(packageFile +
                          ": is no package of the signed update list (its size or SHA-256 "
                          "differs); nothing was unpacked");
    return *package;
}

// Unpacks every entry into the staging folder; returns the files, in the
// order of the package.
std::vector<fs::path> UnpackToStaging(const std::string& packageFile, const std::string& content,
                                      const ListedPackage& package, const fs::path& staging)
{
    std::unique_ptr<archive, int (*)(archive*)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_memory(zip.get(), content.data(), content.size()) != ARCHIVE_OK)
        throw UpdateError(packageFile + ": " + ArchiveError(zip.get()));
    std::unique_ptr<archive, int (*)(archive*)> disk(archive_write_disk_new(), archive_write_free);
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    std::vector<fs::path> files;
    UnpackBudget budget(content.size());
    while (true) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(zip.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            throw UpdateError(packageFile + ": " + ArchiveError(zip.get()));
        budget.CountEntry();
        const fs::path path = EntryPath(archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK || archive_entry_hardlink(entry)) {
            const char* to =
                type == AE_IFLNK ? archive_entry_symlink(entry) : archive_entry_hardlink(entry);
            CheckLink(path, to);
            throw UpdateError("the archive entry \"" + path.string() +
                              "\" is a link; only the files the signed update list names are "
                              "placed; nothing was unpacked");
        }
        if (type != AE_IFREG && type != AE_IFDIR)
            throw UpdateError("the archive entry \"" + path.string() +
                              "\" is no file or folder; nothing was unpacked");
        if (path == ".")
            continue;
        if (archive_entry_size_is_set(entry))
            budget.CheckDeclared(archive_entry_size(entry));
        if (type == AE_IFREG && !Listed(package, path))
            throw UpdateError("the package holds \"" + path.string() +
                              "\", which the signed update list does not name; nothing was "
                              "unpacked");
        archive_entry_set_pathname(entry, (staging / path).c_str());
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
            throw UpdateError(path.string() + ": " + ArchiveError(disk.get()));
        for (const void* block = nullptr;;) {
            size_t length = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(zip.get(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                throw UpdateError(packageFile + ": " + ArchiveError(zip.get()));
            budget.Count(length);
            if (archive_write_data_block(disk.get(), block, length, offset) != ARCHIVE_OK)
                throw UpdateError(path.string() + ": " + ArchiveError(disk.get()));
        }
        if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK)
            throw UpdateError(path.string() + ": " + ArchiveError(disk.get()));
        if (type == AE_IFREG && std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    }
    return files;
}

// Every file the list names is there, whole: its size and SHA-256 as listed.
void Verify(const ListedPackage& package, const std::vector<fs::path>& files,
            const fs::path& staging)
{
    for (const ListedFile& listed : package.Files)
        if (std::find(files.begin(), files.end(), fs::path(listed.Path)) == files.end())
            throw UpdateError("the package lacks \"" + listed.Path +
                              "\", which the signed update list names; nothing was unpacked");
    for (const fs::path& path : files) {
        const ListedFile& listed = *Listed(package, path);
        std::error_code error;
        const std::uintmax_t size = fs::file_size(staging / path, error);
        if (error || size != listed.Size || Sha256OfFile(staging / path) != listed.Sha256)
            throw UpdateError("\"" + path.string() +
                              "\" differs from the signed update list (size or SHA-256); "
                              "nothing was unpacked");
    }
}

// Renames each staged file over its place; when one fails, the files placed
// before it get their old content back (or are removed when they are new).
int Place(const std::vector<fs::path>& files, const fs::path& staged, const fs::path& kept,
          const fs::path& target)
{
    struct Replaced
    {
        fs::path To;
        fs::path Kept; // the old file, linked aside; empty when there was none
    };
    std::vector<Replaced> done;
    std::error_code error;
    try {
        for (const fs::path& path : files) {
            const fs::path to = target / path;
            fs::create_directories(to.parent_path(), error);
            Replaced replaced{to, kept / std::to_string(done.size())};
            if (::link(to.c_str(), replaced.Kept.c_str()) != 0) {
                if (errno != ENOENT)
                    throw UpdateError(to.string() +
                                      ": cannot be replaced: " + std::strerror(errno));
                replaced.Kept.clear();
            }
            if (::rename((staged / path).c_str(), to.c_str()) != 0)
                throw UpdateError(to.string() + ": cannot be replaced: " + std::strerror(errno));
            done.push_back(replaced);
        }
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (it->Kept.empty())
                ::unlink(it->To.c_str());
            else
                ::rename(it->Kept.c_str(), it->To.c_str());
        }
        throw;
    }
    return static_cast<int>(done.size());
}

std::string ReadPackage(const std::string& packageFile)
{
    struct stat status
    {
    };
    if (::stat(packageFile.c_str(), &status) != 0)
        throw UpdateError(packageFile + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kMaxPackage)
        throw UpdateError(packageFile + ": is no package or larger than " +
                          std::to_string(kMaxPackage) + " bytes");
    return ReadWholeFile(packageFile);
}

} // namespace

int UnpackListed(const std::string& packageFile, const std::string& targetFolder,
                 const UpdateList& list)
{
    const fs::path target = targetFolder.empty() ? fs::path(".") : fs::path(targetFolder);
    std::error_code error;
    if (!fs::is_directory(target, error))
        throw UpdateError(target.string() + ": is no folder");
    const std::string content = ReadPackage(packageFile);
    const ListedPackage& package = PackageInList(packageFile, content, list);
    const Staging staging(target);
    // The new files, and links to the old ones they replace.
    const fs::path staged = staging.Path() / "new";
    const fs::path kept = staging.Path() / "old";
    if (!fs::create_directory(staged, error) || !fs::create_directory(kept, error))
        throw UpdateError(staging.Path().string() + ": cannot be written: " + error.message());
    const std::vector<fs::path> files = UnpackToStaging(packageFile, content, package, staged);
    Verify(package, files, staged);
    return Place(files, staged, kept, target);
}

} // namespace qv::update
