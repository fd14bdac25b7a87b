// The update library QVDownLoad.so behind the downloader, against a loopback
// HTTP server and a file:// folder: a report program's server library kept
// current and then run in process by the base form.
#include "env/NewFileDownloader.h"
#include "env/QVDownLoadNewFileU.h"
#include "outside/QVDownLoad/UpdateSource.h"
#include "platform/core/Library.h"

#include "tests/forms/base/BaseGeneFixture.h"
#include "tests/support/FakeHost.h"
#include "tests/update/PackageServer.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>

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
// in the folder "published", served also over HTTP.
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
        fs::copy_file(TEST_SERVER_PROGRAM, install.dir / "new/INSP12S.so");
        newLibrary = qvtest::TempFolder::Read(install.dir / "new/INSP12S.so");
    }

    void UseSource(bool http)
    {
        install.dir.Write("HalvexC.ini", "[Server Information]\nComputerName=127.0.0.1\n[Update]\nSource=" +
                                             (http ? server.Url() : "file://" + published.string()) + "\n");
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
    qvtest::ScopedEnv tmpdir{"TMPDIR", temp.c_str()};
    std::string newLibrary;
    updatetest::PackageServer server{published};
    std::shared_ptr<qv::ScriptedDialogService> dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    testhost::FakeHost host;
};

TEST(UpdateLibrary, CompareFileToDownAnswersFromTheStampAndTheLocalFile)
{
    qvtest::TempFolder dir;
    const std::string file = dir.Write("A.so", "x");
    const std::chrono::sys_seconds noon{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(12)};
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
    for (const char* unused : {"CompareFileToDownEx", "NeedDownLoad", "UnZipFilesList", "UnZipFilesXML", "GetFileList"})
        EXPECT_EQ(library->Function<int (*)(...)>(unused)(), 0) << unused;
}

TEST(UpdateLibrary, ErrorTextsFitTheCallersBufferWholeCharactersOnly)
{
    qvtest::TempFolder dir;
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", dir.Write("registry.ini", "").c_str());
    const auto library = qv::Library::Open(QVDOWNLOAD_PATH);
    const auto unzip = library->Function<int (*)(const char*, const char*, char*, std::int32_t*)>("UnZipFilesOrDir");
    std::string longName = dir / "";
    for (int i = 0; i < 100; ++i)
        longName += "库";
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    std::int32_t count = 0;
    EXPECT_EQ(unzip(longName.c_str(), dir.Path().c_str(), buffer, &count), 0);
    const std::string text(buffer);
    EXPECT_LT(text.size(), 256u);
    EXPECT_GT(text.size(), 200u);
    EXPECT_EQ(QString::fromUtf8(text.c_str()).toUtf8().toStdString(), text) << "no character cut in half";
    EXPECT_EQ(buffer[299], 'x') << "nothing written past the buffer";
}

TEST_F(UpdateLibraryTest, AStaleLibraryIsReplacedAndRunAndACurrentOneIsNotDownloadedAgain)
{
    for (const bool http : {true, false}) {
        SCOPED_TRACE(http ? "http" : "file");
        UseSource(http);
        WriteOldLibrary("an old library that does not load");
        PublishNew();
        const std::size_t asked = server.Asked().size();

        EXPECT_TRUE(RunServerProgram());
        EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
        EXPECT_EQ(server.Asked().size(), asked + (http ? 1 : 0));
        if (http) {
            EXPECT_EQ(server.Asked().back(), "/updates/s_pkg/insp12s.so.zip");
        }
        ExpectNoLeftovers("after the update");

        fs::remove(temp / "INSP12S.so.zip");
        EXPECT_TRUE(RunServerProgram());
        EXPECT_FALSE(fs::exists(temp / "INSP12S.so.zip")) << "a current library is not downloaded";
        EXPECT_EQ(server.Asked().size(), asked + (http ? 1 : 0));
        EXPECT_TRUE(dialogs->Shown().empty());
    }
}

TEST_F(UpdateLibraryTest, AFailedUpdateLeavesTheOldLibraryIntactAndNothingOutsideTheTarget)
{
    const std::string oldLibrary = newLibrary + "old";
    const fs::path package = published / "s_pkg/insp12s.so.zip";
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
        {"a corrupt zip", false, [&] { std::ofstream(package, std::ios::trunc) << "PK\3\4 not really"; },
         "Unzip new file[", ""},
        {"an entry that climbs out", false, [&] { WriteZip(package, {{"INSP12S.so", "new", ""}, {"../evil.so", "evil", ""}}); },
         "Unzip new file[", "leaves the target folder"},
        {"an absolute entry", false, [&] { WriteZip(package, {{(install.dir / "evil.so"), "evil", ""}}); },
         "Unzip new file[", "absolute path"},
        {"a link out of the target", false, [&] { WriteZip(package, {{"INSP12S.so", "", "../evil.so"}}); },
         "Unzip new file[", "outside the target folder"},
        // 17 MiB of zeros pack to a few KB: past both the floor and a
        // hundredfold growth, so the unpacking stops before the disk fills.
        {"a package that unpacks to far more than it holds", true,
         [&] { WriteZip(package, {{"INSP12S.so", std::string(17u << 20, '\0'), ""}}); }, "Unzip new file[",
         "unpacks to more than 16777216 bytes"},
        {"a package of too many entries", true,
         [&] {
             std::vector<ZipEntry> many;
             for (int i = 0; i <= 10000; ++i)
                 many.push_back({"f" + std::to_string(i), "", ""});
             WriteZip(package, many);
         },
         "Unzip new file[", "more than 10000 entries"},
    };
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
            EXPECT_EQ(error.rfind(std::string(c.Error) + library.string() + "] failed. ", 0), 0u) << what << ": " << error;
            EXPECT_NE(error.find(c.Detail), std::string::npos) << what << ": " << error;
            if (std::string(c.Case) == "not published") {
                EXPECT_NE(error.find(http ? "404" : "Couldn't"), std::string::npos) << what << ": " << error;
            }
            if (std::string(c.Error) == "DownLoad new file[") {
                EXPECT_FALSE(fs::exists(temp / "INSP12S.so.zip")) << what << ": no half package is kept";
            }
            EXPECT_EQ(qvtest::TempFolder::Read(library), oldLibrary) << what;
            EXPECT_EQ(FilesBelow(target), std::vector<std::string>{"INSP12S.so"}) << what;
            EXPECT_FALSE(fs::exists(install.dir / "evil.so")) << what;
            ExpectNoLeftovers(what);
            server.CutOff = false;
        }
    }
    // The old library is still whole and loads.
    EXPECT_NO_THROW(qv::Library::Open(library.string()));
}

TEST_F(UpdateLibraryTest, RetryDownloadsAgain)
{
    UseSource(true);
    WriteOldLibrary("an old library that does not load");
    PublishNew();
    server.UnavailableFirst = 1;
    dialogs->AnswerMessage(qv::mrRetry);

    EXPECT_TRUE(RunServerProgram());
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_TRUE(dialogs->Shown()[0].Message.Text.contains(QLatin1String("503")));
    EXPECT_EQ(server.Asked().size(), 2u);
    EXPECT_EQ(qvtest::TempFolder::Read(library), newLibrary);
}

} // namespace
