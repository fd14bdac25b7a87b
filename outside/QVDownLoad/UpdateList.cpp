/*
 * Builds, signs, reads and checks the update list: a header line, then each "package" line
 * followed by the "file" lines of that package. On the publishing side, SignFolder has
 * DescribeFolder hash every .zip below a folder and each file inside it, FormatList turn that into
 * text, SignText sign it with an Ed25519 private key, and WriteSignedList write the list and then
 * the signature. On the client side, VerifyText checks the text against every key in the public
 * key file before ParseList turns it back into an UpdateList, whose Find methods locate packages
 * and files. GenerateKeyPair makes the key pair once and refuses to overwrite an existing key
 * file.
 */
#include "outside/QVDownLoad/UpdateList.h"

#include "outside/QVDownLoad/UpdateSource.h"
#include "platform/core/AsciiCase.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::update {

namespace {

// FormatList writes this as the first line, and ParseList rejects any text whose first line
// differs from it by even one character.
constexpr std::string_view kHeader = "halvex-update-list 1";

using PKey = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// Each byte becomes two lowercase digits, high nibble first; for example 0x3F gives '3' then 'f'.
// The lowercase output is what IsHex accepts later.
std::string Hex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

// Needs exactly the given length and lowercase digits only, so an uppercase "A" is rejected.
// Callers pass 64 for a SHA-256 and 128 for a 64-byte Ed25519 signature.
bool IsHex(std::string_view text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Assumes IsHex has passed: it reads digit pairs, and a trailing odd digit is dropped. For
// example, "3f" gives ('3' - '0') << 4 | ('f' - 'a' + 10) = 0x3F.
std::string Unhex(std::string_view text)
{
    std::string bytes;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(value(text[i]) << 4 | value(text[i + 1]));
    return bytes;
}

// A path inside a package: relative, '/' separated, never climbing out.
std::string PackagePath(std::string_view name)
{
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    // A leading '/' or a drive letter such as "C:" counts as absolute, including after '\' has
    // become '/'.
    const bool absolute =
        !path.empty() && (path.front() == '/' || (path.size() >= 2 && path[1] == ':'));
    if (absolute)
        throw UpdateError("the package entry \"" + path + "\" has an absolute path");
    // Normalising folds inner climbs: "a/../b" becomes "b" and is accepted, but "a/../../b"
    // becomes "../b" and is rejected, as are an empty name and one that normalises to ".".
    const std::string normal = fs::path(path).lexically_normal().generic_string();
    if (normal.empty() || normal == "." || normal == ".." || normal.rfind("../", 0) == 0)
        throw UpdateError("the package entry \"" + path + "\" leaves the package");
    return normal;
}

std::uint64_t ParseSize(std::string_view text)
{
    // At most 15 decimal digits with no sign, so stoull can never overflow or read a negative
    // value.
    if (text.empty() || text.size() > 15 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw UpdateError("the update list has an unreadable size \"" + std::string(text) + "\"");
    return std::stoull(std::string(text));
}

// The next blank-separated word of the line, removed from it.
std::string_view NextWord(std::string_view& line)
{
    // When no blank follows, find gives npos, so the whole rest is the word and the line becomes
    // empty. For example, "package 12 ab" yields "package" and leaves "12 ab".
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(std::min(end + 1, line.size()));
    return word;
}

PKey ReadPrivateKey(const fs::path& file)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in)
        throw UpdateError(file.string() + ": cannot be read: " + std::strerror(errno));
    PKey key(PEM_read_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The error queue is cleared whether or not a key was read, so no OpenSSL error stays queued
    // for later calls.
    ERR_clear_error();
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        throw UpdateError(file.string() + ": holds no Ed25519 private key");
    return key;
}

// Every Ed25519 key in the file; raises when it holds none.
std::vector<PKey> ReadPublicKeys(const fs::path& file)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in)
        throw UpdateError("the update signing key " + file.string() +
                          " cannot be read: " + std::strerror(errno));
    std::vector<PKey> keys;
    // Reads PEM public keys one after another until a read fails. Keys of another type are freed
    // and skipped, and every Ed25519 key found may vouch for the list in VerifyText.
    while (EVP_PKEY* key = PEM_read_PUBKEY(in.get(), nullptr, nullptr, nullptr)) {
        PKey owned(key, EVP_PKEY_free);
        if (EVP_PKEY_id(key) == EVP_PKEY_ED25519)
            keys.push_back(std::move(owned));
    }
    ERR_clear_error(); // the end of the file is queued as an error

    if (keys.empty())
        throw UpdateError("the update signing key " + file.string() + " holds no Ed25519 key");
    return keys;
}

// Writes a new file that must not exist yet, with the given permissions.
void WriteNewFile(const fs::path& file, mode_t mode, int (*write)(std::FILE*, EVP_PKEY*),
                  EVP_PKEY* key)
{
    // O_EXCL makes the open fail when the file already exists, so an existing key is not
    // overwritten even if it appears after GenerateKeyPair's exists check.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0)
        throw UpdateError(file.string() + ": cannot be created: " + std::strerror(errno));
    std::FILE* out = ::fdopen(fd, "wb");
    // The PEM writers return 1 on success. If fdopen fails, the descriptor is closed directly, and
    // on any failure the partial file is unlinked.
    const bool written = out && write(out, key) == 1;
    const bool closed = out ? std::fclose(out) == 0 : ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(file.c_str());
        throw UpdateError(file.string() + ": cannot be written");
    }
}

// The package's own size and SHA-256 cover the whole zip file as read into memory. Each regular
// entry is then streamed in 64 KiB blocks into its own digest, with its modification time kept as
// the file's stamp.
ListedPackage DescribePackage(const fs::path& zipFile, const std::string& remotePath)
{
    const std::string content = ReadWholeFile(zipFile);
    ListedPackage package{remotePath, content.size(), Sha256Hex(content), {}};
    std::unique_ptr<archive, int (*)(archive*)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    auto failed = [&](const std::string& what) {
        const char* reason = archive_error_string(zip.get());
        return UpdateError(zipFile.string() + ": " + what +
                           (reason ? ": " + std::string(reason) : ""));
    };
    if (archive_read_open_memory(zip.get(), content.data(), content.size()) != ARCHIVE_OK)
        throw failed("is no readable package");
    archive_entry* entry = nullptr;
    // Any status other than ARCHIVE_OK or ARCHIVE_EOF, warnings included, raises.
    for (int next; (next = archive_read_next_header(zip.get(), &entry)) != ARCHIVE_EOF;) {
        if (next != ARCHIVE_OK)
            throw failed("is damaged");
        const char* name = archive_entry_pathname(entry);
        const std::string path = PackagePath(name ? name : "");
        const mode_t type = archive_entry_filetype(entry);
        // Folders are left out of the list: only files are described and later placed.
        if (type == AE_IFDIR)
            continue;
        if (type != AE_IFREG || archive_entry_hardlink(entry))
            throw UpdateError(zipFile.string() + ": the entry \"" + path +
                              "\" is no file or folder; only files are placed");
        DigestContext digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
        std::uint64_t size = 0;
        char buffer[64 * 1024];
        // archive_read_data returns 0 at the end of the entry and a negative value on a read
        // error.
        for (la_ssize_t read; (read = archive_read_data(zip.get(), buffer, sizeof buffer)) != 0;) {
            if (read < 0)
                throw failed("is damaged");
            EVP_DigestUpdate(digest.get(), buffer, static_cast<std::size_t>(read));
            size += static_cast<std::uint64_t>(read);
        }
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(digest.get(), md, &length);
        package.Files.push_back(
            {path, size, Hex(md, length), FormatStamp(archive_entry_mtime(entry))});
    }
    return package;
}

} // namespace

const ListedPackage* UpdateList::FindPackage(std::string_view remotePath) const
{
    for (const ListedPackage& package : Packages)
        if (package.RemotePath == remotePath)
            return &package;
    return nullptr;
}

// Finds a package by content rather than by name; UnpackListed's PackageInList uses this to tie a
// local file to the signed list.
const ListedPackage* UpdateList::FindPackage(std::uint64_t size, std::string_view sha256) const
{
    for (const ListedPackage& package : Packages)
        if (package.Size == size && package.Sha256 == sha256)
            return &package;
    return nullptr;
}

// Compares only the last path segment. It returns null both when nothing matches and when the name
// is ambiguous; for example, "a/x.zip" and "b/x.zip" both match "x.zip".
const ListedPackage* UpdateList::FindPackageNamed(std::string_view packageName) const
{
    const ListedPackage* found = nullptr;
    for (const ListedPackage& package : Packages) {
        const std::string_view path = package.RemotePath;
        const std::size_t slash = path.rfind('/');
        if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) != packageName)
            continue;
        if (found)
            return nullptr;
        found = &package;
    }
    return found;
}

const ListedFile* UpdateList::NewestFileNamed(std::string_view fileName) const
{
    // The file name is compared without its folder and without ASCII case. Among matches in any
    // package, the greatest Stamp wins, and on a tie the first one found stays.
    const std::string wanted = LowerAscii(fileName);
    const ListedFile* newest = nullptr;
    for (const ListedPackage& package : Packages)
        for (const ListedFile& file : package.Files)
            if (LowerAscii(fs::path(file.Path).filename().string()) == wanted &&
                (!newest || file.Stamp > newest->Stamp))
                newest = &file;
    return newest;
}

std::string FormatList(const UpdateList& list)
{
    std::string text = std::string(kHeader) + "\n";
    for (const ListedPackage& package : list.Packages) {
        // The fields come in the order ParseList reads them. The path comes last, so ParseList
        // takes the rest of the line as the path and a path may contain blanks.
        text += "package " + std::to_string(package.Size) + " " + package.Sha256 + " " +
                package.RemotePath + "\n";
        for (const ListedFile& file : package.Files)
            text += "file " + std::to_string(file.Size) + " " + file.Sha256 + " " + file.Stamp +
                    " " + file.Path + "\n";
    }
    return text;
}

UpdateList ParseList(std::string_view text)
{
    UpdateList list;
    bool headed = false;
    // The loop stops once the text is used up, so a final '\n' adds no empty line. An empty line
    // in the middle fails in ParseSize.
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!headed) {
            if (line != kHeader)
                throw UpdateError("the update list does not begin with \"" + std::string(kHeader) +
                                  "\"");
            headed = true;
            continue;
        }
        // Every line after the header must give kind, size and SHA-256 first, so an unknown kind
        // is reported only after its size and hash have parsed.
        const std::string_view kind = NextWord(line);
        const std::uint64_t size = ParseSize(NextWord(line));
        const std::string_view sha256 = NextWord(line);
        if (!IsHex(sha256, 64))
            throw UpdateError("the update list has an unreadable SHA-256 \"" + std::string(sha256) +
                              "\"");
        if (kind == "package") {
            list.Packages.push_back({RelativePathOf(line), size, std::string(sha256), {}});
        } else if (kind == "file" && !list.Packages.empty()) {
            const std::string_view stamp = NextWord(line);
            if (!ParseStamp(stamp))
                throw UpdateError("the update list has an unreadable stamp \"" +
                                  std::string(stamp) + "\"");
            list.Packages.back().Files.push_back(
                {PackagePath(line), size, std::string(sha256), std::string(stamp)});
        } else {
            throw UpdateError("the update list has an unreadable line \"" + std::string(kind) +
                              " ...\"");
        }
    }
    // Empty text never reaches the header check, so it is refused here.
    if (!headed)
        throw UpdateError("the update list is empty");
    return list;
}

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha256(), nullptr);
    return Hex(md, length);
}

std::string Sha256OfFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw UpdateError(file.string() + ": cannot be read: " + std::strerror(errno));
    DigestContext digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    char buffer[64 * 1024];
    // The last read comes up short and fails, but its gcount is still above zero, so those bytes
    // are hashed too. The loop ends when a read yields nothing, and bad() then separates an I/O
    // error from the normal end of file.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(digest.get(), buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw UpdateError(file.string() + ": cannot be read");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), md, &length);
    return Hex(md, length);
}

void GenerateKeyPair(const fs::path& privateKey, const fs::path& publicKey)
{
    std::error_code error;
    // Checking both files first keeps a half-existing pair from being completed with a mismatched
    // key.
    if (fs::exists(privateKey, error) || fs::exists(publicKey, error))
        throw UpdateError("a key file exists already; a key is never overwritten");
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    if (!key)
        throw UpdateError("no Ed25519 key could be made");
    WriteNewFile(
        privateKey, 0600,
        [](std::FILE* out, EVP_PKEY* k) {
            return PEM_write_PrivateKey(out, k, nullptr, nullptr, 0, nullptr, nullptr);
        },
        key.get());
    // If the public key cannot be written, the private key just written is removed, so no
    // unmatched private key stays behind.
    try {
        WriteNewFile(
            publicKey, 0644, [](std::FILE* out, EVP_PKEY* k) { return PEM_write_PUBKEY(out, k); },
            key.get());
    } catch (...) {
        ::unlink(privateKey.c_str());
        throw;
    }
}

std::string SignText(std::string_view text, const fs::path& privateKey)
{
    const PKey key = ReadPrivateKey(privateKey);
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes. length goes in as the buffer size and comes back as the
    // bytes written.
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // Ed25519 signs the message itself, so no digest is named and the one-shot EVP_DigestSign is
    // used.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
        throw UpdateError("the update list could not be signed");
    return Hex(signature, length);
}

void VerifyText(std::string_view text, std::string_view signatureHex, const fs::path& publicKeys)
{
    // Strips the "\n" that WriteSignedList appends, and any '\r' as well.
    while (!signatureHex.empty() && (signatureHex.back() == '\n' || signatureHex.back() == '\r'))
        signatureHex.remove_suffix(1);
    if (!IsHex(signatureHex, 128))
        throw UpdateError("the signature of the update list is unreadable");
    const std::string signature = Unhex(signatureHex);
    // The first key that verifies ends the check. The signature must match the text exactly, so
    // any byte changed in the list fails every key.
    for (const PKey& key : ReadPublicKeys(publicKeys)) {
        DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (context &&
            EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(context.get(),
                             reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(text.data()),
                             text.size()) == 1)
            return;
    }
    // Clears errors queued by the failed verifications before raising.
    ERR_clear_error();
    throw UpdateError("the update list is not signed by a trusted key (" + publicKeys.string() +
                      ")");
}

UpdateList DescribeFolder(const fs::path& folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw UpdateError(folder.string() + ": is no folder");
    UpdateList list;
    // Without an error_code, the iterator throws filesystem_error when a folder cannot be read.
    // The ".zip" extension match is case-sensitive.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".zip")
            continue;
        const std::string remotePath = fs::relative(entry.path(), folder).generic_string();
        list.Packages.push_back(DescribePackage(entry.path(), remotePath));
    }
    // Sorting by remote path makes the text independent of the order in which folders are
    // iterated, so an unchanged folder signs to the same list.
    std::sort(
        list.Packages.begin(), list.Packages.end(),
        [](const ListedPackage& a, const ListedPackage& b) { return a.RemotePath < b.RemotePath; });
    return list;
}

void WriteSignedList(const fs::path& folder, const UpdateList& list, const fs::path& privateKey)
{
    const std::string text = FormatList(list);
    const std::string signature = SignText(text, privateKey);
    // The signature goes last: a client that reads the list between the two
    // writes finds them mismatched and places nothing.
    ReplaceFileWith(folder / kListFile, text);
    ReplaceFileWith(folder / kSignatureFile, signature + "\n");
}

UpdateList SignFolder(const fs::path& folder, const fs::path& privateKey)
{
    UpdateList list = DescribeFolder(folder);
    WriteSignedList(folder, list, privateKey);
    return list;
}

std::string ConfiguredPublicKey()
{
    // The configured value wins. Otherwise "update.pub" is appended directly to the installation
    // folder, and an empty result fails when ReadPublicKeys opens it.
    const std::string configured = ConfiguredValue("PublicKey", "");
    if (!configured.empty())
        return configured;
    const std::string installation = InstallationFolder();
    return installation.empty() ? std::string() : installation + "update.pub";
}

bool PlainHttpAllowed()
{
    // Only the exact value "1" allows plain http; an absent setting reads as "0".
    return ConfiguredValue("AllowHttp", "0") == "1";
}

} // namespace qv::update
