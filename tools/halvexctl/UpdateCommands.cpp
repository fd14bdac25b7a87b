// Publishing server libraries on an update source: the packed file under its
// lower-case remote name and the index of stamps, the descriptor the host
// hands the downloader for a file, and the signed list that clients check
// every package against (made with the administrator's private key).
#include "tools/halvexctl/Command.h"

#include "outside/QVDownLoad/UpdateList.h"
#include "outside/QVDownLoad/UpdateSource.h"

#include <ostream>

namespace halvexctl {

namespace {

// The value after an option word at args[at], which must be that word.
const std::string& OptionValue(const Args& args, std::size_t at, const char* option)
{
    if (args.size() <= at + 1 || args[at] != option)
        throw UsageError(std::string("expected ") + option + " and its value");
    return args[at + 1];
}

} // namespace

std::vector<Command> UpdateCommands()
{
    return {
        {{"update", "publish"},
         "FILE --to DIR [--as] [PATH]",
         [](const Args& a, std::ostream& out) {
             const std::string& folder = OptionValue(a, 1, "--to");
             // "--as" and its path come together or not at all.
             const std::string asPath = a.size() > 3 ? OptionValue(a, 3, "--as") : std::string();
             const qv::update::Published published = qv::update::Publish(a.at(0), folder, asPath);
             out << qv::update::RelativePathOf(published.RemoteName) << "\n"
                 << published.Stamp << "\n";
         }},
        {{"update", "descriptor"},
         "NAME --from DIR",
         [](const Args& a, std::ostream& out) {
             const std::string descriptor =
                 qv::update::Descriptor(OptionValue(a, 1, "--from"), a.at(0));
             if (descriptor.empty())
                 throw std::runtime_error(a.at(0) + " is not published in " + a.at(2));
             out << descriptor << "\n";
         }},
        {{"update", "keygen"},
         "--private KEYFILE --public PUBFILE",
         [](const Args& a, std::ostream& out) {
             const std::string& privateKey = OptionValue(a, 0, "--private");
             const std::string& publicKey = OptionValue(a, 2, "--public");
             qv::update::GenerateKeyPair(privateKey, publicKey);
             out << publicKey << "\n";
         }},
        {{"update", "sign"},
         "DIR --key KEYFILE",
         [](const Args& a, std::ostream& out) {
             const std::string& privateKey = OptionValue(a, 1, "--key");
             const qv::update::UpdateList list = qv::update::SignFolder(a.at(0), privateKey);
             for (const qv::update::ListedPackage& package : list.Packages)
                 out << package.RemotePath << "\n";
         }},
    };
}

} // namespace halvexctl
