/*
 * Checks a local library against the published copy and, when it is out of date, downloads and
 * unpacks the new package over it. UpdateFile drives the work: it consults the registry switch,
 * loads the update library through TQVDownLoad, asks it to compare stamps, then runs the download
 * and the unpack as two Repeat steps, each retried only while the installed RetryQuestion says so.
 * The library name and the retry question are process-wide settings that tests and the client
 * replace. Every failure ends as an exception caught in UpdateFile, logged and handed back as
 * text.
 */
#include "env/QVDownLoadNewFileU.h"

#include "env/AlertLog.h"
#include "env/StrUtils.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/Registry.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace qv {

namespace {

constexpr const char* kLogName = "QVDownLoadNewFileU";
constexpr const char* kDefaultLibrary = "QVDownLoad.dll";

// Held in a function-local static so SetDownLoadLibraryName can swap it before a TQVDownLoad is
// built; each constructor reads the current value.
std::string& LibraryName()
{
    static std::string name = kDefaultLibrary;
    return name;
}

// Empty until SetRetryQuestion installs one; Repeat treats an empty question as "do not retry".
RetryQuestion& InstalledQuestion()
{
    static RetryQuestion question;
    return question;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A failure of one update step; its text is what the caller and the log get.
class UpdateFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs one step until it succeeds; a failure ends the update unless the user
// asks to retry (interactive only).
template <typename Step> void Repeat(bool interactive, const std::string& failureText, Step step)
{
    while (true) {
        // A fresh zeroed buffer for each attempt, so text left by a failed attempt never leaks
        // into the next message; the steps write at most its 256 bytes.
        std::array<char, 256> errorText{};
        if (step(errorText.data()))
            return;
        errorText.back() = '\0'; // a library that fills the whole buffer
        const std::string message = failureText + errorText.data();
        const RetryQuestion& askRetry = InstalledQuestion();
        // The question is asked only when interactive and installed; declining, or having no
        // question, turns the step's text into the exception that ends the update.
        if (!interactive || !askRetry || !askRetry(message))
            throw UpdateFailure(message);
    }
}

} // namespace

std::string DescriptorValue(std::string_view descriptor, std::string_view name)
{
    // The tag notation is tried first; for the name "Path", "<Path>D:\Lib\X.so</Path>" gives
    // "D:\Lib\X.so".
    const std::pair<std::string, std::string> notations[] = {
        {"<" + std::string(name) + ">", "</" + std::string(name) + ">"},
        {std::string(name) + " = '", "'"},
    };
    for (const auto& [open, close] : notations) {
        const std::size_t start = descriptor.find(open);
        if (start == std::string_view::npos)
            continue;
        const std::size_t from = start + open.size();
        const std::size_t end = descriptor.find(close, from);
        // An opening marker found without its closing marker stops the search here instead of
        // trying the other notation.
        return end == std::string_view::npos ? std::string()
                                             : std::string(descriptor.substr(from, end - from));
    }
    return {};
}

std::string DescriptorStamp(std::string_view descriptor)
{
    return DescriptorValue(descriptor, "Modify");
}

std::string DescriptorPathFolder(std::string_view descriptor)
{
    return FolderOf(DescriptorValue(descriptor, "Path"));
}

std::string FileNameOf(std::string_view path)
{
    // The file name is whatever follows the folder part: "/opt/lib/x.so" has the folder
    // "/opt/lib/" of 9 characters, leaving "x.so"; a path without a separator is returned whole.
    return std::string(path.substr(FolderOf(path).size()));
}

std::string FolderOf(std::string_view path)
{
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string RemoteName(std::string_view pathFolder, std::string_view fileName)
{
    std::string folder = TrimText(pathFolder);
    // An empty folder gets no separator, so the remote name is then just the lower-case file name
    // with ".zip".
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '\\';
    return LowerAscii(folder + std::string(fileName)) + ".zip";
}

std::string LocalPackageName(std::string_view fileName)
{
    // An unresolvable temporary folder must not put the package at the root.
    std::string folder = TrimText(GetLongTempPath());
    // GetLongTempPath gives empty text both when the folder cannot be resolved and when it is too
    // long.
    if (folder.empty())
        folder = "/tmp/";
    // Keeps exactly one separator between the folder and the file name.
    if (folder.back() != '/')
        folder += '/';
    return folder + std::string(fileName) + ".zip";
}

bool IsNetworkPath(std::string_view path)
{
    // "\\srv\share\x.so" matches on its first two characters, "D:\a\\b" on the doubled backslash
    // inside it.
    return (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) ||
           path.find("\\\\") != std::string_view::npos;
}

RetryQuestion SetRetryQuestion(RetryQuestion question)
{
    // Returns the previous question so a caller can put it back later.
    return std::exchange(InstalledQuestion(), std::move(question));
}

std::string SetDownLoadLibraryName(std::string name)
{
    return std::exchange(LibraryName(), name.empty() ? kDefaultLibrary : std::move(name));
}

TQVDownLoad::TQVDownLoad()
{
    // With no library every entry point stays null, and UpdateFile reports the missing
    // CompareFileToDown as its failure.
    m_library = LoadLibrary(MapLibraryName(LibraryName()));
    if (!m_library)
        return;
    // Casts each exported symbol to the exact pointer type of the member it fills; a symbol the
    // library lacks leaves that member null.
    auto bind = [this](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            GetProcAddress(m_library, name));
    };
    bind(QVDownLoadFileEx, "QVDownLoadFileEx");
    bind(UnZipFilesOrDir, "UnZipFilesOrDir");
    bind(CompareFileToDown, "CompareFileToDown");
    bind(CompareFileToDownEx, "CompareFileToDownEx");
    bind(NeedDownLoad, "NeedDownLoad");
    bind(UnZipFilesList, "UnZipFilesList");
    bind(UnZipFilesXML, "UnZipFilesXML");
    bind(GetFileList, "GetFileList");
}

TQVDownLoad::~TQVDownLoad()
{
    // Copying is deleted, so each loaded handle is released by exactly one object.
    if (m_library)
        FreeLibrary(m_library);
}

bool UpdateAllowed()
{
    const auto key = RegistryKey::OpenLocalMachine("Software\\KELM\\Tarnwick");
    // A missing key counts as updating switched off, after one alert-log line.
    if (!key) {
        WriteLog(kLogName, "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH", "D");
        return false;
    }
    return TrimText(key->ReadString("GoAhead")) == "1";
}

bool UpdateFile(const std::string& stamp, const std::string& pathFolder,
                const std::string& localFile, bool interactive, std::string& errorText)
{
    try {
        // Updating switched off counts as success: the caller loads the local file as it is.
        if (!UpdateAllowed())
            return true;
        // Lives until UpdateFile returns or throws, keeping the library loaded through both steps;
        // its destructor then frees it.
        const TQVDownLoad library;
        if (!library.CompareFileToDown)
            throw UpdateFailure("function QvDownLoad.CompareFileToDown not found!");
        // Only the low byte of the result is tested; zero means the local copy needs no update.
        if ((library.CompareFileToDown(stamp.c_str(), localFile.c_str()) & 0xFF) == 0)
            return true;
        // A file on a network share is never replaced: an out-of-date one ends the update as a
        // failure before anything is downloaded.
        if (IsNetworkPath(localFile))
            throw UpdateFailure("Net File can't update![" + localFile + "]");

        const std::string fileName = FileNameOf(localFile);
        const std::string remoteName = RemoteName(pathFolder, fileName);
        const std::string package = LocalPackageName(fileName);
        const std::string target = FolderOf(localFile);
        // The unpack needs the package this step leaves in the temporary folder, so it runs only
        // after the download has succeeded.
        Repeat(interactive, "DownLoad new file[" + localFile + "] failed. ", [&](char* error) {
            if (!library.QVDownLoadFileEx) {
                // Writes into the 256-byte buffer Repeat hands in, so a missing function is
                // reported like a library error and can be retried.
                std::snprintf(error, 256, "function QvDownLoad.QVDownLoadFile not found!");
                return false;
            }
            std::int32_t size = 0, code = 0;
            // Only the low byte of the result decides success; the size and code the library
            // returns are not read.
            return (library.QVDownLoadFileEx(0, library.EmptyText.c_str(), "KELM", "60",
                                             remoteName.c_str(), package.c_str(), &size, error,
                                             &code, false) &
                    0xFF) != 0;
        });
        Repeat(interactive, "Unzip new file[" + localFile + "] failed. ", [&](char* error) {
            if (!library.UnZipFilesOrDir) {
                std::snprintf(error, 256, "function QvDownLoad.UnZipFilesOrDir not found!");
                return false;
            }
            std::int32_t count = 0;
            // Unpacks into the local file's own folder, so the packed copy replaces the
            // out-of-date file there.
            return (library.UnZipFilesOrDir(package.c_str(), target.c_str(), error, &count) &
                    0xFF) != 0;
        });
        return true;
    } catch (const std::exception& e) {
        // Every failure ends here: the exception's text becomes errorText, and only this path
        // writes to the alert log.
        errorText = e.what();
    } catch (...) {
        errorText = "Update of " + localFile + " failed with an unknown error.";
    }
    WriteLog(kLogName, errorText, "D");
    return false;
}

bool UpdateFromDescriptor(std::string_view descriptor, const std::string& localFile,
                          bool interactive, std::string& errorText)
{
    // A descriptor lacking either value passes empty text on for it.
    return UpdateFile(DescriptorStamp(descriptor), DescriptorPathFolder(descriptor), localFile,
                      interactive, errorText);
}

} // namespace qv
