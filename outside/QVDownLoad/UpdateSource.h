#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The update source: a folder (or web address) holding the packed server
// libraries under their lower-case remote names, with an index of what was
// published:
//
//   index.ini          [insp12s.so]  Modify=20261212221500  Path=S_PKG\INSP12S.so
//   s_pkg/insp12s.so.zip
//
// The client finds it in HalvexC.ini, [Update] Source= an http(s) address or
// a file:// folder; without one, the installation's own "Update" folder.
namespace qv::update {

// Raised for what cannot be published or read; the text says why.
class UpdateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The configured source of this client, or empty when there is none.
std::string ConfiguredSource();
// A value of the client's [Update] section, or the fallback.
std::string ConfiguredValue(const char* key, const std::string& fallback);
// The installation's folder (registry ClientPath, with its separator), or
// empty when there is none.
std::string InstallationFolder();

// The folder of a file:// address or of an absolute path; empty for others.
std::string SourceFolder(std::string_view source);

// A remote name as a path below the source: every '\' read as '/', leading
// separators dropped. Raises for a name that is empty or climbs out ("..").
std::string RelativePathOf(std::string_view remoteName);

// The whole content of a file; raises when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);
// Replaces the file whole with the content (beside it first, then renamed).
void ReplaceFileWith(const std::filesystem::path& file, const std::string& content);

// Stamps are "YYYYMMDDHHNNSS" in UTC.
std::string FormatStamp(std::time_t moment);
std::optional<std::time_t> ParseStamp(std::string_view stamp);
// The modification time of a file (following links), as a stamp.
std::string StampOfFile(const std::filesystem::path& file);

struct Published
{
    std::string Name;       // the index key: the file name in lower case
    std::string Path;       // the descriptor's path
    std::string Stamp;      // the file's modification time
    std::string RemoteName; // where the package lies below the source
};

// Packs the file into its zip below the folder and records it in the index;
// asPath is the path the descriptor names (its folder decides the remote
// name; one ending in a separator gets the file's name), by default the
// file's name. Both the package and the index are replaced whole.
Published Publish(const std::filesystem::path& file, const std::filesystem::path& folder,
                  const std::string& asPath = {});

// What the host hands out for a file published in the folder:
// "<Modify>stamp</Modify><Path>path</Path>"; empty when it is not there.
std::string Descriptor(const std::filesystem::path& folder, std::string_view fileName);

} // namespace qv::update
