// Publishing server libraries: halvexctl's update commands, and the workspace
// that publishes what it installs and hands the descriptors out through the
// host's Manager, so that the embedded default updates for real.
#include "env/QVDownLoadNewFileU.h"
#include "host/HostServices.h"
#include "host/Workspace.h"
#include "outside/QVDownLoad/UpdateList.h"
#include "outside/QVDownLoad/UpdateSource.h"
#include "platform/core/Registry.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sys/wait.h>

namespace fs = std::filesystem;
using qv::Variant;

namespace {

struct Outcome
{
    int Status;
    std::string Output;
};

// Arguments go to /bin/sh as written, so callers must quote any that hold backslashes. Standard
// error is dropped, and a failed popen or an abnormal end gives Status -1.
Outcome Halvexctl(const std::string& arguments)
{
    FILE* pipe = popen((std::string(HALVEXCTL_PATH) + " " + arguments + " 2>/dev/null").c_str(), "r");
    std::string output;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Publishing, HalvexctlPublishesUnderTheRemoteNameAndPrintsTheDescriptor)
{
    qvtest::TempFolder dir;
    const std::string file = dir.Write("build/INSP12S.so", "library");
    const std::string other = dir.Write("build/ABCR07S.so", "other");
    const std::string to = dir / "updates";

    // --as sets the folder of the package; the output gives its path, lowercased and with forward
    // slashes, then a 14-digit stamp.
    const Outcome published = Halvexctl("update publish " + file + " --to " + to + " --as 'Lib\\Sub\\'");
    EXPECT_EQ(published.Status, 0);
    EXPECT_TRUE(std::regex_match(published.Output, std::regex("lib/sub/insp12s\\.so\\.zip\n[0-9]{14}\n")))
        << published.Output;
    // The stamp starts after the first newline and is 14 characters long.
    const std::string stamp = published.Output.substr(published.Output.find('\n') + 1, 14);
    // It must equal the stamp the update library computes for the source file.
    EXPECT_EQ(stamp, qv::update::StampOfFile(file));
    EXPECT_TRUE(fs::is_regular_file(dir / "updates/lib/sub/insp12s.so.zip"));
    // A second file published without --as lands at the top of the same folder.
    EXPECT_EQ(Halvexctl("update publish " + other + " --to " + to).Status, 0);

    // The descriptor names what the downloader needs; publishing one file
    // keeps the others in the index.
    const Outcome descriptor = Halvexctl("update descriptor INSP12S.so --from " + to);
    // The descriptor keeps the --as folder and the file name as the source spelled them, with
    // backslashes; RemoteName of its folder gives the package path back.
    EXPECT_EQ(descriptor.Status, 0);
    EXPECT_EQ(descriptor.Output, "<Modify>" + stamp + "</Modify><Path>Lib\\Sub\\INSP12S.so</Path>\n");
    EXPECT_EQ(qv::RemoteName(qv::DescriptorPathFolder(descriptor.Output), "INSP12S.so"), "lib\\sub\\insp12s.so.zip");
    // The lookup ignores case, so abcr07s.so finds ABCR07S.so.
    EXPECT_EQ(Halvexctl("update descriptor abcr07s.so --from " + to).Output,
              "<Modify>" + qv::update::StampOfFile(other) + "</Modify><Path>ABCR07S.so</Path>\n");

    const struct
    {
        const char* Arguments;
        int Status;
    } failures[] = {
        {"update descriptor NOSUCH.so --from ", 1},
        {"update publish /nonexistent/X.so --to ", 1},
        {"update publish X.so --as ", 2},
    };
    // to is appended to each argument string: a missing library and a missing file exit 1, while
    // --as given the folder with no --to exits 2.
    for (const auto& f : failures)
        EXPECT_EQ(Halvexctl(f.Arguments + to).Status, f.Status) << f.Arguments;
    EXPECT_EQ(Halvexctl("update publish " + file + " --to " + to + " --as '..\\..\\'").Status, 1)
        << "a path that climbs out of the source";
}

TEST(Publishing, HalvexctlMakesAKeyPairAndSignsWhatTheFolderPublishes)
{
    qvtest::TempFolder dir;
    const std::string key = dir / "admin/signing.key";
    const std::string publicKey = dir / "update.pub";
    fs::create_directories(dir / "admin");
    EXPECT_EQ(Halvexctl("update keygen --private " + key + " --public " + publicKey).Status, 0);
    // The private key file must grant nothing to group or others.
    EXPECT_EQ(fs::status(key).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    const std::string keyText = qvtest::TempFolder::Read(key);
    // keygen exits 1 when the private key already exists.
    EXPECT_EQ(Halvexctl("update keygen --private " + key + " --public " + publicKey).Status, 1);
    EXPECT_EQ(qvtest::TempFolder::Read(key), keyText) << "a key is never overwritten";

    const std::string file = dir.Write("build/INSP12S.so", "library");
    const std::string to = dir / "updates";
    ASSERT_EQ(Halvexctl("update publish " + file + " --to " + to + " --as 'Lib\\Sub\\'").Status, 0);
    ASSERT_EQ(Halvexctl("update publish " + dir.Write("build/ABCR07S.so", "other") + " --to " + to).Status, 0);
    const Outcome signedFolder = Halvexctl("update sign " + to + " --key " + key);
    EXPECT_EQ(signedFolder.Status, 0);
    // sign prints each package it put in the list, one per line, as paths relative to the folder.
    EXPECT_EQ(signedFolder.Output, "abcr07s.so.zip\nlib/sub/insp12s.so.zip\n");

    const std::string list = qvtest::TempFolder::Read(dir / "updates/update.list");
    // update.list.sig must verify against the public key; VerifyText throws otherwise.
    EXPECT_NO_THROW(qv::update::VerifyText(list, qvtest::TempFolder::Read(dir / "updates/update.list.sig"), publicKey));
    const qv::update::UpdateList parsed = qv::update::ParseList(list);
    const qv::update::ListedPackage* package = parsed.FindPackage("lib/sub/insp12s.so.zip");
    ASSERT_TRUE(package);
    // The entry holds the package's hash and, for its one file, the name without the --as folder,
    // size 7 (the length of "library"), the content hash and the stamp.
    EXPECT_EQ(package->Sha256, qv::update::Sha256OfFile(dir / "updates/lib/sub/insp12s.so.zip"));
    ASSERT_EQ(package->Files.size(), 1u);
    EXPECT_EQ(package->Files[0].Path, "INSP12S.so");
    EXPECT_EQ(package->Files[0].Size, 7u);
    EXPECT_EQ(package->Files[0].Sha256, qv::update::Sha256Hex("library"));
    EXPECT_EQ(package->Files[0].Stamp, qv::update::StampOfFile(file));

    // A folder holding what is no package, or a key that is no private key,
    // is not signed; the signed list stays as it was.
    EXPECT_EQ(Halvexctl("update sign " + to + " --key " + publicKey).Status, 1);
    dir.Write("updates/broken.zip", "not a package");
    // A zip that is no package makes signing exit 1 and leaves update.list unchanged; leaving out
    // --key exits 2.
    EXPECT_EQ(Halvexctl("update sign " + to + " --key " + key).Status, 1);
    EXPECT_EQ(qvtest::TempFolder::Read(dir / "updates/update.list"), list);
    EXPECT_EQ(Halvexctl("update sign " + to).Status, 2);
}

TEST(Publishing, TheWorkspacePublishesItsServerLibrariesAndTheHostHandsOutTheirDescriptors)
{
    qvtest::TempFolder dir;
    const fs::path libraries = dir / "lib";
    const std::string installed = dir.Write("lib/INSP12S.so", "the installed server library");
    halvex::host::Workspace workspace(dir / "home");
    workspace.Init({false, "936", libraries});
    const auto session = workspace.Use();

    // After Init, the registry's GoAhead is 1 and the update source is a file URL for
    // home/Update/.
    const auto key = qv::RegistryKey::OpenLocalMachine("Software\\KELM\\Tarnwick");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("GoAhead"), "1");
    EXPECT_EQ(qv::update::ConfiguredSource(), "file://" + (dir / "home/Update/"));

    halvex::host::HostContext context;
    const qv::DispatchPtr manager = halvex::host::CreateManager(context);
    // GetFileList takes an array of library names; the lowercase name finds INSP12S.so, whose
    // descriptor path lies under S_PKG, and an unknown name gives an empty string.
    const std::string descriptor = manager->Call("GetFileList", {Variant::ArrayOf({"insp12s.so"})}).ToString();
    EXPECT_EQ(descriptor, "<Modify>" + qv::update::StampOfFile(installed) + "</Modify><Path>S_PKG/INSP12S.so</Path>");
    EXPECT_EQ(manager->Call("GetFileList", {Variant::ArrayOf({"nosuch.so"})}), Variant(""));

    // The first use brings the library into S_PKG; then it is current.
    qvtest::TempFolder temp;
    // TMPDIR points at an empty folder, so a download would leave INSP12S.so.zip where the test
    // can look for it.
    qvtest::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    const std::string local = (workspace.ServerLibraryFolder() / "INSP12S.so").string();
    std::string error;
    // The first update copies the installed library into the server library folder.
    EXPECT_TRUE(qv::UpdateFromDescriptor(descriptor, local, false, error)) << error;
    EXPECT_EQ(qvtest::TempFolder::Read(local), "the installed server library");
    // Removing the zip before the second update makes any new download show up.
    fs::remove(temp / "INSP12S.so.zip");
    EXPECT_TRUE(qv::UpdateFromDescriptor(descriptor, local, false, error)) << error;
    EXPECT_FALSE(fs::exists(temp / "INSP12S.so.zip")) << "a current library is not downloaded again";

    // A run in another language reads a private copy of the registry, which
    // keeps the workspace's switch.
    const auto otherLanguage = workspace.Use("437");
    const auto overlaid = qv::RegistryKey::OpenLocalMachine("Software\\KELM\\Tarnwick");
    ASSERT_TRUE(overlaid);
    EXPECT_EQ(overlaid->ReadString("GoAhead"), "1");
}

} // namespace
