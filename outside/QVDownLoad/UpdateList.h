#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The signed update list: what an update source publishes, signed with the
// administrator's Ed25519 key. It names every package below the source with
// its size and SHA-256, and every file a package may place with its size,
// SHA-256 and stamp. A client places nothing the list does not name.
//
//   update.list       halvex-update-list 1
//                     package 1234 <sha256> s_pkg/insp12s.so.zip
//                     file 5678 <sha256> 20261212221500 INSP12S.so
//   update.list.sig   the signature of update.list's bytes, in hex
//
// The client finds the public key(s) it trusts in HalvexC.ini, [Update]
// PublicKey=, by default update.pub in the installation's folder; a key file
// may hold several keys while one is being replaced. The private key stays
// on the administrator's machine.
namespace qv::update {

inline constexpr const char* kListFile = "update.list";
inline constexpr const char* kSignatureFile = "update.list.sig";

struct ListedFile
{
    std::string Path; // inside the package, '/' separated
    std::uint64_t Size = 0;
    std::string Sha256; // lower-case hex
    std::string Stamp;  // the file's modification time, "YYYYMMDDHHNNSS" UTC
};

struct ListedPackage
{
    std::string RemotePath; // below the source, as RelativePathOf gives it
    std::uint64_t Size = 0;
    std::string Sha256;
    std::vector<ListedFile> Files;
};

struct UpdateList
{
    std::vector<ListedPackage> Packages;

    const ListedPackage* FindPackage(std::string_view remotePath) const;
    const ListedPackage* FindPackage(std::uint64_t size, std::string_view sha256) const;
    // The one package whose last path part is this name; null when there
    // is none or more than one.
    const ListedPackage* FindPackageNamed(std::string_view packageName) const;
    // The newest file of this name (its last path part, compared without
    // regard to ASCII case) in any package; null when none is listed.
    const ListedFile* NewestFileNamed(std::string_view fileName) const;
};

std::string FormatList(const UpdateList& list);
// Raises UpdateError for a text that is not a well-formed list.
UpdateList ParseList(std::string_view text);

std::string Sha256Hex(std::string_view bytes);
// Raises UpdateError when the file cannot be read.
std::string Sha256OfFile(const std::filesystem::path& file);

// Makes a new key pair: the private key readable by its owner only. Raises
// when either file exists already.
void GenerateKeyPair(const std::filesystem::path& privateKey,
                     const std::filesystem::path& publicKey);
// The signature of the text, in hex.
std::string SignText(std::string_view text, const std::filesystem::path& privateKey);
// Raises UpdateError unless one of the keys in the file signed the text.
void VerifyText(std::string_view text, std::string_view signatureHex,
                const std::filesystem::path& publicKeys);

// Describes every package (*.zip) below the folder. Raises for a package
// holding anything but files and folders, or a name that leaves it.
UpdateList DescribeFolder(const std::filesystem::path& folder);
// Writes the list and its signature into the folder, each replaced whole.
void WriteSignedList(const std::filesystem::path& folder, const UpdateList& list,
                     const std::filesystem::path& privateKey);
// DescribeFolder, then WriteSignedList.
UpdateList SignFolder(const std::filesystem::path& folder, const std::filesystem::path& privateKey);

// The client's trusted key file ([Update] PublicKey, else update.pub in the
// installation's folder), and whether the administrator allows a plain
// http source ([Update] AllowHttp=1, meant for a mirror on the local
// network).
std::string ConfiguredPublicKey();
bool PlainHttpAllowed();

} // namespace qv::update
