// The update library QVDownLoad.so behind the downloader, against a loopback
// HTTP server and a file:// folder: a report program's server library kept
// current and then run in process by the base form.
#include "env/NewFileDownloader.h"
#include "env/QVDownLoadNewFileU.h"
#include "outside/QVDownLoad/UpdateList.h"
#include "outside/QVDownLoad/UpdateSource.h"
#include "platform/core/Library.h"

#include "tests/forms/base/BaseGeneFixture.h"
#include "tests/support/FakeHost.h"
#include "tests/update/PackageServer.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace fs = std::filesystem;
using qv::Variant;

namespace {

struct ZipEntry
{
    std::string Name;
    std::string Content;
    std::string LinkTo; // a symbolic link when not empty
};

void WriteZip(const fs::path& file, const std::vector<ZipEntry>& entries)
{
    fs::create_directories(file.parent_path());
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    ASSERT_EQ(archive_write_open_filename(zip, file.c_str()), ARCHIVE_OK);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.Name.c_str());
        archive_entry_set_filetype(entry, e.LinkTo.empty() ? AE_IFREG : AE_IFLNK);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, std::time(nullptr), 0);
        if (!e.LinkTo.empty())
            archive_entry_set_symlink(entry, e.LinkTo.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.Content.size()));
        archive_write_header(zip, entry);
        archive_write_data(zip, e.Content.data(), e.Content.size());
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// An installation whose client updates its server libraries from a source:
// the old INSP12S.so in S_PKG, the new one published (as TestServerProgram)
// in the folder "published", served also over HTTP, and signed with a key
// whose public half the client holds in its default place (update.pub in
// the installation's folder).
class UpdateLibraryTest : public ::testing::Test
{
protected:
    UpdateLibraryTest()
    {
        install.dir.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" +
                                              install.dir.Path() + "\nServerPath=" + install.dir.Path() +
                                              "\n[HKEY_LOCAL_MACHINE\\Software\\KELM\\Tarnwick]\nGoAhead=1\n");
        fs::create_directories(target);
        fs::create_directories(temp);
        fs::create_directories(install.dir / "new");
        fs::create_directories(install.dir / "admin");
        fs::copy_file(TEST_SERVER_PROGRAM, install.dir / "new/INSP12S.so");
        newLibrary = qvtest::TempFolder::Read(install.dir / "new/INSP12S.so");
        qv::update::GenerateKeyPair(signingKey, install.dir / "update.pub");
    }

    // A plain http source is allowed here (a mirror on the local network)
    // unless the test says otherwise.
    void UseSource(bool http, bool allowHttp = true, const std::string& more = "")
    {
        install.dir.Write("HalvexC.ini", "[Server Information]\nComputerName=127.0.0.1\n[Update]\nSource=" +
                                             (http ? server.Url() : "file://" + published.string()) +
                                             "\nAllowHttp=" + (allowHttp ? "1" : "0") + "\n" + more);
    }

    // Signs a list that names the package as it now is, and the given files
    // in it (with made-up sizes and hashes): what an administrator's mistake
    // or a stolen key could make the client accept up to the unpacking.
    void SignPackageNaming(const std::vector<std::string>& files)
    {
        qv::update::ListedPackage listed{"s_pkg/insp12s.so.zip", fs::file_size(package),
                                         qv::update::Sha256OfFile(package), {}};
        for (const std::string& file : files)
            listed.Files.push_back({file, 0, qv::update::Sha256Hex(""), "20261212000000"});
        qv::update::WriteSignedList(published, {{listed}}, signingKey);
    }

    // The local library, last modified in 2020.
    void WriteOldLibrary(const std::string& content)
    {
        std::ofstream(library, std::ios::binary | std::ios::trunc) << content;
        fs::last_write_time(library, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 5));
    }

    std::string PublishNew()
    {
        qv::update::Publish(install.dir / "new/INSP12S.so", published, "S_PKG\\INSP12S.so");
        qv::update::SignFolder(published, signingKey);
        const std::string descriptor = qv::update::Descriptor(published, "insp12s.so");
        host.Manager->Returns("GetFileList", Variant(descriptor));
        return descriptor;
    }

    bool RunServerProgram()
    {
        std::unique_ptr<formtest::TfrmInsTest> form(qv::CreateForm<formtest::TfrmInsTest>());
        form->Manager = host.ManagerVariant();
        return form->RunServerProgram("p1", "INSP12", "", "", "", "", "R", "", Variant(), 0, "");
    }

    // Nothing half-done is left behind: no staging folder beside the library,
    // no partial download in the temporary folder.
    void ExpectNoLeftovers(const std::string& what)
    {
        for (const std::string& name : FilesBelow(target))
            EXPECT_EQ(name.find(".unzip-"), std::string::npos) << what << ": " << name;
        for (const std::string& name : FilesBelow(temp))
            EXPECT_EQ(name.find(".part-"), std::string::npos) << what << ": " << name;
    }

    formtest::Installation install;
    fs::path target = install.dir / "S_PKG";
    fs::path library = target / "INSP12S.so";
    fs::path published = install.dir / "published";
    fs::path temp = install.dir / "tmp";
    fs::path signingKey = install.dir / "admin/signing.key";
    fs::path package = published / "s_pkg/insp12s.so.zip";
    qvtest::ScopedEnv tmpdir{"TMPDIR", temp.c_str()};
    std::string newLibrary;
    updatetest::PackageServer server{published};
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    testhost::FakeHost host;
};

// CompareFileToDown is checked against a file whose modification time is set to 2026-03-01
// 12:00:00 UTC. The expected rule is: answer 1 (download) only when the stamp is strictly later
// than the file, or when the file is missing; answer 0 for an equal or earlier stamp, an empty
// stamp or one it cannot read.
TEST(UpdateLibrary, CompareFileToDownAnswersFromTheStampAndTheLocalFile)
{
    qvtest::TempFolder dir;
    const std::string file = dir.Write("A.so", "x");
    const std::chrono::sys_seconds noon{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(12)};
    // from_sys turns the system-clock moment into the file clock, so the stamps compare to the
    // second: 20260301120001 is one second later and gives 1, while 20260301120000 is equal and
    // gives 0.
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(noon));
    const auto library = qv::Library::Open(QVDOWNLOAD_PATH);
    const auto compare = library->Function<int (*)(const char*, const char*)>("CompareFileToDown");
    const struct
    {
        const char* Stamp;
        const char* File;
        int Result;
    } cases[] = {
        {"20260301120001", file.c_str(), 1}, // published a second later
        {"20260301120000", file.c_str(), 0},
        {"20260301115959", file.c_str(), 0},
        {"", file.c_str(), 0},               // nothing published
        {"2026-03-01", file.c_str(), 0},     // unreadable: the file is kept
        {"", "/nonexistent/A.so", 1},
        {"20200101000000", "/nonexistent/A.so", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare(c.Stamp, c.File), c.Result) << c.Stamp << " " << c.File;
    // Each of these exports, called with no arguments, must answer 0.
    for (const char* unused : {"CompareFileToDownEx", "NeedDownLoad", "UnZipFilesList", "UnZipFilesXML", "GetFileList"})
        EXPECT_EQ(library->Function<int (*)(...)>(unused)(), 0) << unused;
}

// A path made of 100 "库" characters (three UTF-8 bytes each, so over 300 bytes) makes the error
// text longer than any buffer the library may fill. The text must stay under 256 bytes yet exceed
// 200, remain valid UTF-8 and leave the end of the caller's 300-byte buffer untouched.
TEST(UpdateLibrary, ErrorTextsFitTheCallersBufferWholeCharactersOnly)
{
    qvtest::TempFolder dir;
    // The library reads its settings from an empty registry file in the temporary folder for this
    // test.
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", dir.Write("registry.ini", "").c_str());
    const auto library = qv::Library::Open(QVDOWNLOAD_PATH);
    const auto unzip = library->Function<int (*)(const char*, const char*, char*, std::int32_t*)>("UnZipFilesOrDir");
    // dir / "" gives the folder path with a trailing separator, so the appended characters become
    // a file name directly inside dir.
    std::string longName = dir / "";
    for (int i = 0; i < 100; ++i)
        longName += "库";
    char buffer[300];
    // Filling with 'x' makes any write past the terminated text show up, which byte 299 is checked
    // for.
    std::memset(buffer, 'x', sizeof buffer);
    std::int32_t count = 0;
    // No archive exists under that name, so the unzip answers 0 and writes only its error text.
    EXPECT_EQ(unzip(longName.c_str(), dir.Path().c_str(), buffer, &count), 0);
    const std::string text(buffer);
    EXPECT_LT(text.size(), 256u);
    EXPECT_GT(text.size(), 200u);
    // A cut inside a three-byte character leaves invalid UTF-8, which fromUtf8 replaces, so the
    // round trip would no longer equal the text.
    EXPECT_EQ(QString::fromUtf8(text.c_str()).toUtf8().toStdString(), text) << "no character cut in half";
    EXPECT_EQ(buffer[299], 'x') << "nothing written past the buffer";
}

// For each kind of source, a stale library is replaced and the program runs. A second run finds it
// current, so HTTP asks for one package in all and the file source for none.
TEST_F(UpdateLibraryTest, AStaleLibraryIsReplacedAndRunAndACurrentOneIsNotDownloadedAgain)
{
    for (const bool http : {true, false}) {
        SCOPED_TRACE(http ? "http" : "file");
        UseSource(http);
        // Every pass rewrites the stale library, so the file pass updates again after the http
        // pass has already installed the new one.
        WriteOldLibrary("an old library that does not load");
        PublishNew();
        // The server counts requests across both passes, so each pass compares with the count
        // taken before it.
        const std::size_t asked = server.PackagesAsked().size();

        EXPECT_TRUE(RunServerProgram());
        EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
        EXPECT_EQ(server.PackagesAsked().size(), asked + (http ? 1 : 0));
        if (http) {
            EXPECT_EQ(server.PackagesAsked().back(), "/updates/s_pkg/insp12s.so.zip");
        }
        ExpectNoLeftovers("after the update");

        // The downloaded package is removed so the next check can tell whether the second run
        // fetched it again.
        fs::remove(temp / "INSP12S.so.zip");
        EXPECT_TRUE(RunServerProgram());
        EXPECT_FALSE(fs::exists(temp / "INSP12S.so.zip")) << "a current library is not downloaded";
        EXPECT_EQ(server.PackagesAsked().size(), asked + (http ? 1 : 0));
        // No dialog means no error or retry prompt appeared during either run.
        EXPECT_TRUE(dialogs->Shown().empty());
    }
}

// The host hands out descriptors only for a folder it can read; the signed
// list tells every kind of source what is published.
TEST_F(UpdateLibraryTest, AnHttpSourceRefreshesAPresentLibraryThatTheHostHasNoStampFor)
{
    UseSource(true);
    WriteOldLibrary("an old library that does not load");
    PublishNew();
    // The empty answer replaces the descriptor PublishNew set, so the client has no stamp from the
    // host and must decide from the signed list alone.
    host.Manager->Returns("GetFileList", Variant(""));

    EXPECT_TRUE(RunServerProgram());
    EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
    EXPECT_TRUE(RunServerProgram());
    // Only one package request across both runs: the first run updated, the second found the
    // library current.
    EXPECT_EQ(server.PackagesAsked().size(), 1u) << "then it is current";
    EXPECT_TRUE(dialogs->Shown().empty());
}

// The source's certificate is checked: against the system's authorities,
// or the one the administrator names for a private source.
TEST_F(UpdateLibraryTest, AnHttpsSourceIsUsedOnlyWithACertificateTheClientTrusts)
{
    const std::string certificate = install.dir / "tls.crt";
    const std::string key = install.dir / "tls.key";
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                "-keyout " + key + " -out " + certificate +
                                " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    // This needs openssl on the PATH; a failing command ends the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    server.UseTls(certificate, key);
    WriteOldLibrary("an old library that does not load");
    const std::string descriptor = PublishNew();

    // With AllowHttp=0 and no CaFile, the system's authorities do not know the self-signed
    // certificate, so the update fails before any package is requested.
    UseSource(true, false);
    std::string error;
    EXPECT_FALSE(qv::UpdateFromDescriptor(descriptor, library.string(), false, error));
    EXPECT_NE(error.find("SSL certificate problem"), std::string::npos) << error;
    EXPECT_EQ(qvtest::TempFolder::Read(library), "an old library that does not load");
    EXPECT_TRUE(server.PackagesAsked().empty());

    // CaFile names the server's own certificate, so the same source is now accepted.
    UseSource(true, false, "CaFile=" + certificate + "\n");
    EXPECT_TRUE(qv::UpdateFromDescriptor(descriptor, library.string(), false, error)) << error;
    EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
}

TEST_F(UpdateLibraryTest, AKeyFileWithTwoKeysAcceptsListsSignedWithEitherWhileTheKeyIsReplaced)
{
    // A second key pair is created; update.pub becomes both public keys one after the other.
    const fs::path newKey = install.dir / "admin/new.key";
    qv::update::GenerateKeyPair(newKey, install.dir / "admin/new.pub");
    install.dir.Write("update.pub", qvtest::TempFolder::Read(install.dir / "update.pub") +
                                        qvtest::TempFolder::Read(install.dir / "admin/new.pub"));
    UseSource(true);
    WriteOldLibrary("an old library that does not load");
    const std::string descriptor = PublishNew();
    // The published folder is signed again with the new key after PublishNew signed it with the
    // old one; the update must still succeed through the second key in update.pub.
    qv::update::SignFolder(published, newKey);

    std::string error;
    EXPECT_TRUE(qv::UpdateFromDescriptor(descriptor, library.string(), false, error)) << error;
    EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
}

// Each case publishes afresh, then damages the source through Prepare, and expects the update to
// fail. The error must start with the stage prefix, the library path and "] failed. ", and must
// contain Detail. The old library must stay byte for byte, the target must hold only INSP12S.so,
// and nothing may land beside the installation.
TEST_F(UpdateLibraryTest, AFailedUpdateLeavesTheOldLibraryIntactAndNothingOutsideTheTarget)
{
    // The new library with bytes appended differs from the new one, so any replacement shows.
    const std::string oldLibrary = newLibrary + "old";
    const fs::path otherKey = install.dir / "admin/other.key";
    qv::update::GenerateKeyPair(otherKey, install.dir / "admin/other.pub");
    // Flipping the lowest bit of the middle byte keeps the size but changes the SHA-256, so only
    // the hash check can catch it.
    auto flipAByte = [&] {
        std::string bytes = qvtest::TempFolder::Read(package);
        bytes[bytes.size() / 2] ^= 1;
        std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct
    {
        const char* Case;
        bool HttpOnly;
        std::function<void()> Prepare;
        const char* Error; // the start of the error text
        const char* Detail;
    } cases[] = {
        {"not published", false, [&] { fs::remove(package); }, "DownLoad new file[", ""},
        {"a download cut off half way", true, [&] { server.CutOff = true; }, "DownLoad new file[", "transfer closed"},
        {"a download that ends half way as if whole", true, [&] { server.HalfAsWhole = true; }, "DownLoad new file[",
         "the download ended after"},
        {"a package changed after signing", false, flipAByte, "DownLoad new file[",
         "differs from the signed update list"},
        {"a list edited after signing", false,
         [&] {
             // The signed hash in the list is swapped for the altered package's hash, so package
             // and list agree but the list no longer matches its signature.
             std::string list = qvtest::TempFolder::Read(published / "update.list");
             const std::string signedHash = qv::update::Sha256OfFile(package);
             flipAByte();
             list.replace(list.find(signedHash), signedHash.size(), qv::update::Sha256OfFile(package));
             std::ofstream(published / "update.list", std::ios::trunc) << list;
         },
         "DownLoad new file[", "not signed by a trusted key"},
        {"a list signed with a key the client does not trust", false,
         [&] { qv::update::SignFolder(published, otherKey); }, "DownLoad new file[", "not signed by a trusted key"},
        {"an unsigned list", false, [&] { fs::remove(published / "update.list.sig"); }, "DownLoad new file[",
         "the signed update list cannot be fetched"},
        {"plain http not allowed", true, [&] { UseSource(true, false); }, "DownLoad new file[",
         "plain http, which is refused"},
        // Signed packages that still must place nothing.
        {"a file the list does not name", false,
         [&] {
             // The extra entry is a file name the signed list leaves out.
             WriteZip(package, {{"INSP12S.so", "new", ""}, {"QVDownLoad.so", "evil", ""}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "\"QVDownLoad.so\", which the signed update list does not name"},
        {"a file that differs from the list", false,
         [&] {
             WriteZip(package, {{"INSP12S.so", "new", ""}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "differs from the signed update list"},
        {"a corrupt zip", false,
         [&] {
             // A few bytes that are no valid zip, signed as they are, so the failure comes from
             // unpacking and not from the download check.
             std::ofstream(package, std::ios::trunc) << "PK\3\4 not really";
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", ""},
        // Signed as it is, so that the unpacker meets the damage.
        {"a package cut short", false,
         [&] {
             std::string bytes = qvtest::TempFolder::Read(package);
             // The first half of the package, re-signed, so the download passes its checks and the
             // unpacker meets the truncation.
             std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", ""},
        {"an entry that climbs out", false,
         [&] {
             // The entry name climbs one folder above the target.
             WriteZip(package, {{"INSP12S.so", "new", ""}, {"../evil.so", "evil", ""}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "leaves the target folder"},
        {"an absolute entry", false,
         [&] {
             // The entry name is an absolute path into the installation folder.
             WriteZip(package, {{(install.dir / "evil.so"), "evil", ""}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "absolute path"},
        {"a link out of the target", false,
         [&] {
             // A symbolic link named like the library, pointing one folder above the target.
             WriteZip(package, {{"INSP12S.so", "", "../evil.so"}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "outside the target folder"},
        {"a link", false,
         [&] {
             // Even a link that stays inside the target is refused.
             WriteZip(package, {{"INSP12S.so", "", "INSP12S.old"}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "is a link"},
        // 17 MiB of zeros pack to a few KB: past both the floor and a
        // hundredfold growth, so the unpacking stops before the disk fills.
        {"a package that unpacks to far more than it holds", true,
         [&] {
             // 17 << 20 is 17,825,792 bytes, just above the 16,777,216-byte limit the error text
             // names.
             WriteZip(package, {{"INSP12S.so", std::string(17u << 20, '\0'), ""}});
             SignPackageNaming({"INSP12S.so"});
         },
         "Unzip new file[", "unpacks to more than 16777216 bytes"},
        {"a package of too many entries", true,
         [&] {
             std::vector<ZipEntry> many;
             std::vector<std::string> names;
             // i runs from 0 to 10000 inclusive, giving 10001 entries: one more than the limit.
             for (int i = 0; i <= 10000; ++i) {
                 many.push_back({"f" + std::to_string(i), "", ""});
                 names.push_back(many.back().Name);
             }
             WriteZip(package, many);
             SignPackageNaming(names);
         },
         "Unzip new file[", "more than 10000 entries"},
    };
    // The http pass runs first; cases marked HttpOnly are skipped in the file pass.
    for (const bool http : {true, false}) {
        for (const auto& c : cases) {
            if (c.HttpOnly && !http)
                continue;
            const std::string what = std::string(c.Case) + (http ? " (http)" : " (file)");
            UseSource(http);
            WriteOldLibrary(oldLibrary);
            const std::string descriptor = PublishNew();
            c.Prepare();
            fs::remove(temp / "INSP12S.so.zip");

            std::string error;
            EXPECT_FALSE(qv::UpdateFromDescriptor(descriptor, library.string(), false, error)) << what;
            // rfind with position 0 only matches at the start, so this checks that the error
            // begins with the prefix.
            EXPECT_EQ(error.rfind(std::string(c.Error) + library.string() + "] failed. ", 0), 0u) << what << ": " << error;
            EXPECT_NE(error.find(c.Detail), std::string::npos) << what << ": " << error;
            if (std::string(c.Case) == "not published") {
                // A missing package shows up as a 404 from the HTTP server and as a "Couldn't"
                // message from the file source.
                EXPECT_NE(error.find(http ? "404" : "Couldn't"), std::string::npos) << what << ": " << error;
            }
            // When the download stage fails, no half-received or unverified package may stay in
            // temp.
            if (std::string(c.Error) == "DownLoad new file[") {
                EXPECT_FALSE(fs::exists(temp / "INSP12S.so.zip")) << what << ": no half or unverified package is kept";
            }
            EXPECT_EQ(qvtest::TempFolder::Read(library), oldLibrary) << what;
            EXPECT_EQ(FilesBelow(target), std::vector<std::string>{"INSP12S.so"}) << what;
            EXPECT_FALSE(fs::exists(install.dir / "evil.so")) << what;
            ExpectNoLeftovers(what);
            // The server's faults are reset so the next case meets a normally answering server.
            server.CutOff = false;
            server.HalfAsWhole = false;
        }
    }
    // The old library is still whole and loads.
    EXPECT_NO_THROW(qv::Library::Open(library.string()));
}

// A package of two files whose second cannot be placed (a folder is in its
// way): the first, already renamed into place, gets its old content back.
TEST_F(UpdateLibraryTest, AFailureWhilePlacingPutsBackTheFilesAlreadyPlaced)
{
    // The fixture publishes the new library, then replaces the package with a two-file zip. A
    // non-empty folder named INSP12S.res blocks the second file, so placing fails after INSP12S.so
    // has been moved.
    const std::string oldLibrary = newLibrary + "old";
    UseSource(true);
    WriteOldLibrary(oldLibrary);
    const std::string descriptor = PublishNew();
    WriteZip(package, {{"INSP12S.so", newLibrary, ""}, {"INSP12S.res", "resources", ""}});
    // The folder is signed again so the signed list matches the rewritten package.
    qv::update::SignFolder(published, signingKey);
    fs::create_directories(target / "INSP12S.res");
    // The folder holds a file, so it cannot simply be replaced by a file.
    std::ofstream(target / "INSP12S.res/kept") << "kept";

    std::string error;
    EXPECT_FALSE(qv::UpdateFromDescriptor(descriptor, library.string(), false, error));
    EXPECT_EQ(error.rfind("Unzip new file[" + library.string() + "] failed. ", 0), 0u) << error;
    EXPECT_NE(error.find("INSP12S.res: cannot be replaced"), std::string::npos) << error;
    EXPECT_EQ(qvtest::TempFolder::Read(library), oldLibrary);
    // INSP12S.so is back to its old content, and the blocking folder and its file are untouched.
    EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"INSP12S.res", "INSP12S.res/kept", "INSP12S.so"}));
    ExpectNoLeftovers("after the failed placement");

    // Once the way is clear, both files are placed.
    fs::remove_all(target / "INSP12S.res");
    // The same descriptor now succeeds, placing both files.
    EXPECT_TRUE(qv::UpdateFromDescriptor(descriptor, library.string(), false, error)) << error;
    EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
    EXPECT_EQ(qvtest::TempFolder::Read(target / "INSP12S.res"), "resources");
}

TEST_F(UpdateLibraryTest, RetryDownloadsAgain)
{
    UseSource(true);
    WriteOldLibrary("an old library that does not load");
    PublishNew();
    // The server's first answer is a 503, and the scripted dialog answers Retry to the error
    // shown.
    server.UnavailableFirst = 1;
    dialogs->AnswerMessage(qv::mrRetry);

    EXPECT_TRUE(RunServerProgram());
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.contains(QLatin1String("503")));
    // One failed request and one successful one make two package requests, shown through a single
    // dialog.
    EXPECT_EQ(server.PackagesAsked().size(), 2u);
    EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
}

} // namespace
