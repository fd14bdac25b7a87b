/*
 * Publishes files into an update source folder and offers the helpers around it: the configured
 * source and installation folder, remote-name checks, UTC stamps, and file replacement. Publish
 * stats the file, works out its index key, descriptor path, stamp and remote name, and packs it
 * into a one-entry zip. It then rewrites index.ini so the new section replaces any old one for
 * that name. Every write goes through ReplaceFile: a temporary file beside the target is written,
 * then renamed over it. Descriptor reads back what Publish recorded in the index.
 */
#include "outside/QVDownLoad/UpdateSource.h"

#include "env/HalvexIni.h"
#include "env/QVDownLoadNewFileU.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/IniFile.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::update {

namespace {

constexpr const char* kIndexFile = "index.ini";

bool StartsWith(std::string_view text, std::string_view head)
{
    // substr clamps to the text's length, so a text shorter than the head just compares unequal.
    return text.substr(0, head.size()) == head;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw UpdateError(file.string() + ": cannot be read: " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Writes the file whole: beside it first, then renamed over it, so a reader
// never sees half of it.
void ReplaceFile(const fs::path& file,
                 const std::function<void(const std::string& temporary)>& write)
{
    std::error_code error;
    // create_directories succeeds when the folder already exists, so only a real failure raises
    // here.
    fs::create_directories(file.parent_path(), error);
    if (error)
        throw UpdateError(file.parent_path().string() + ": cannot be created: " + error.message());
    // mkstemp replaces the six X's in place with a unique suffix, so the temporary sits in the
    // target's own folder and the later rename stays within one folder.
    std::string temporary = file.string() + ".new-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw UpdateError(file.string() + ": cannot be written: " + std::strerror(errno));
    ::fchmod(fd, 0644);
    ::close(fd);
    // When the writer throws, the temporary is removed and the error passes on, leaving any
    // existing target untouched.
    try {
        write(temporary);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // rename swaps the finished temporary in over the target in one step; on failure the reason is
    // kept before unlink can change errno.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw UpdateError(file.string() + ": cannot be written: " + reason);
    }
}

void WriteZip(const std::string& zipFile, const std::string& entryName, const std::string& content,
              std::time_t modified)
{
    // Both handles are freed by their deleters even when a later step throws.
    std::unique_ptr<archive, int (*)(archive*)> zip(archive_write_new(), archive_write_free);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), entryName.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
    archive_entry_set_mtime(entry.get(), modified, 0);
    // The chain stops at the first failing step, and libarchive's own error text goes into the
    // message; ReplaceFile then removes the half-written temporary.
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
        archive_write_open_filename(zip.get(), zipFile.c_str()) != ARCHIVE_OK ||
        archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(zip.get(), content.data(), content.size()) !=
            static_cast<la_ssize_t>(content.size()) ||
        archive_write_close(zip.get()) != ARCHIVE_OK)
        throw UpdateError(zipFile + ": cannot be packed: " + archive_error_string(zip.get()));
}

} // namespace

std::string ConfiguredValue(const char* key, const std::string& fallback)
{
    const THalvexIniC client;
    // Without a configuration file the fallback is returned without loading anything.
    return client.IniFileName.empty()
               ? fallback
               : IniFile::Load(client.IniFileName).ReadString("Update", key, fallback);
}

std::string InstallationFolder()
{
    const THalvexIniC client;
    return client.ClientPath;
}

std::string ConfiguredSource()
{
    const std::string source = ConfiguredValue("Source", "");
    const std::string installation = InstallationFolder();
    if (!source.empty() || installation.empty())
        return source;
    return "file://" + installation + "Update/";
}

std::string ReadWholeFile(const fs::path& file)
{
    return ReadFile(file);
}

void ReplaceFileWith(const fs::path& file, const std::string& content)
{
    ReplaceFile(file, [&](const std::string& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            throw UpdateError(temporary + ": cannot be written");
    });
}

std::string SourceFolder(std::string_view source)
{
    if (StartsWith(source, "file://"))
        source.remove_prefix(7);
    if (source.empty() || source.front() != '/')
        return {};
    std::string folder(source);
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string RelativePathOf(std::string_view remoteName)
{
    std::string path(remoteName);
    // Example: "\S_PKG\insp12s.so.zip" becomes "S_PKG/insp12s.so.zip" once the leading separator
    // is dropped.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    path.erase(0, path.find_first_not_of('/'));
    std::string_view rest = path;
    // Checks each '/' separated part; only a part that is exactly ".." raises, so a name like
    // "..x" passes.
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..")
            throw UpdateError("the remote name " + std::string(remoteName) +
                              " climbs out of the update source");
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // After the leading separators are stripped, an empty path or a trailing '/' leaves no file
    // name.
    if (path.empty() || path.back() == '/')
        throw UpdateError("the remote name \"" + std::string(remoteName) + "\" names no file");
    return path;
}

std::string FormatStamp(std::time_t moment)
{
    std::tm parts{};
    gmtime_r(&moment, &parts);
    // Fourteen digits and the terminator fit in sixteen bytes for a four-digit year.
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

std::optional<std::time_t> ParseStamp(std::string_view stamp)
{
    // Anything but exactly fourteen digits is refused before any field is read.
    if (stamp.size() != 14)
        return std::nullopt;
    for (char c : stamp)
        if (c < '0' || c > '9')
            return std::nullopt;
    auto number = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i)
            value = value * 10 + (stamp[i] - '0');
        return value;
    };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(8, 2);
    parts.tm_min = number(10, 2);
    parts.tm_sec = number(12, 2);
    // Each field is range-checked, with second 60 allowed; timegm then reads the fields as UTC.
    if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60)
        return std::nullopt;
    return timegm(&parts);
}

std::string StampOfFile(const fs::path& file)
{
    struct stat status
    {
    };
    if (::stat(file.c_str(), &status) != 0)
        throw UpdateError(file.string() + ": " + std::strerror(errno));
    return FormatStamp(status.st_mtime);
}

Published Publish(const fs::path& file, const fs::path& folder, const std::string& asPath)
{
    struct stat status
    {
    };
    // stat follows links, so a link to a regular file is published as that file.
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw UpdateError(file.string() + ": no such file");
    const std::string fileName = file.filename().string();
    Published published;
    // The key is lower case while Path keeps the given case, e.g. "INSP12S.so" is keyed
    // "insp12s.so".
    published.Name = LowerAscii(fileName);
    published.Path = asPath.empty() ? fileName : asPath;
    // A path ending in a separator names a folder, e.g. "S_PKG\" becomes "S_PKG\INSP12S.so".
    if (published.Path.back() == '/' || published.Path.back() == '\\')
        published.Path += fileName;
    published.Stamp = FormatStamp(status.st_mtime);
    published.RemoteName = RemoteName(FolderOf(published.Path), fileName);

    const std::string content = ReadFile(file);
    // The zip holds one entry under the bare file name with the original modification time, and it
    // is written before the index names it.
    ReplaceFile(folder / RelativePathOf(published.RemoteName), [&](const std::string& temporary) {
        WriteZip(temporary, fileName, content, status.st_mtime);
    });

    // The index keeps every other file as it was.
    const IniFile index = IniFile::Load((folder / kIndexFile).string());
    std::string text = "; What is published here, by file name: its stamp (UTC) and path.\n";
    // Sections are compared in lower case, so an old entry for this file under any casing is
    // dropped before the new one is appended at the end.
    for (const std::string& name : index.ReadSections()) {
        if (LowerAscii(name) == published.Name)
            continue;
        text += "[" + name + "]\n";
        for (const auto& [key, value] : index.ReadSectionValues(name))
            text += key + "=" + value + "\n";
    }
    text +=
        "[" + published.Name + "]\nModify=" + published.Stamp + "\nPath=" + published.Path + "\n";
    ReplaceFileWith(folder / kIndexFile, text);
    return published;
}

std::string Descriptor(const fs::path& folder, std::string_view fileName)
{
    const IniFile index = IniFile::Load((folder / kIndexFile).string());
    const std::string name = LowerAscii(fileName);
    // An empty name or an unlisted file gives an empty descriptor.
    if (name.empty() || !index.SectionExists(name))
        return {};
    return "<Modify>" + index.ReadString(name, "Modify", "") + "</Modify><Path>" +
           index.ReadString(name, "Path", "") + "</Path>";
}

} // namespace qv::update
