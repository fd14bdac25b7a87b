/*
 * Tests the routines that bring a local library file up to date: reading the stamp and path folder
 * from a descriptor, naming the remote package, and the chain of comparing through the update
 * library, downloading into the temporary folder and unpacking over the file's folder. The fixture
 * points the registry at a temporary file, swaps in the recording double as the update library and
 * scripts the dialog service. A test sets the double's answers through Answer, runs an update,
 * then compares the double's recorded calls, the alert log lines added and the dialogs shown.
 */
#include "env/NewFileDownloader.h"
#include "env/QVDownLoadNewFileU.h"

#include "env/AlertLog.h"
#include "platform/core/DateTime.h"
#include "platform/core/Library.h"
#include "platform/vcl/DialogService.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using qv::Variant;

namespace {

// Today's alert log of the downloader in the installation's folder (never the
// program's, which an installed program cannot write); tests look at what was
// added since a point.
class LocalLog
{
public:
    // The log's size is taken when the object is made, so Added sees only later lines.
    explicit LocalLog(std::string installation)
        : m_installation(std::move(installation)), m_start(Content().size())
    {
    }

    // The texts of the lines added since the object was made.
    std::vector<std::string> Added() const
    {
        // Only lines ended by CRLF are taken; each keeps the text after its first "] ", or the
        // whole line when there is none.
        std::vector<std::string> texts;
        const std::string added = Content().substr(m_start);
        for (std::size_t at = 0, end; (end = added.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = added.substr(at, end - at);
            const std::size_t text = line.find("] ");
            texts.push_back(text == std::string::npos ? line : line.substr(text + 2));
        }
        return texts;
    }
    bool Holds(const std::string& text) const
    {
        const auto added = Added();
        return std::find(added.begin(), added.end(), text) != added.end();
    }

private:
    std::string Content() const
    {
        // The file name holds today's date as YYYYMMDD, read at each call.
        const qv::DateParts d = qv::DecodeDate(qv::Now());
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", d.Year, d.Month, d.Day);
        return qvtest::TempFolder::Read(m_installation + "/Log/Alert_QVDownLoadNewFileU_" + stamp + ".log");
    }
    std::string m_installation;
    std::size_t m_start;
};

// Each search restarts one character after the last match, so overlapping occurrences count too.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A workstation whose registry allows updating (unless a test writes its
// own), the update library replaced by the recording double, and a dialog
// service that answers from a script.
class NewFileDownloaderTest : public ::testing::Test
{
protected:
    NewFileDownloaderTest()
    {
        // The switch is on by default; a test that writes its own registry replaces the whole
        // file.
        WriteRegistry("[HKEY_LOCAL_MACHINE\\Software\\KELM\\Tarnwick]\nGoAhead=1\n");
        qv::InstallRetryDialog();
    }
    // Clears the library name Answer sets, so later tests do not load the double.
    ~NewFileDownloaderTest() override { qv::SetDownLoadLibraryName({}); }

    // The installation's folder, then the text.
    void WriteRegistry(const std::string& text)
    {
        // ClientPath comes first so every registry a test writes still names the installation
        // folder, where the downloader's log is read.
        m_registry.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" +
                                             m_install.Path() + "\n" + text);
    }

    // The double stays loaded for the test, so what it records survives the
    // downloader's own load and release.
    void Answer(int compare, const char* downloads = "", const char* unzips = "",
                const char* library = DOWNLOAD_DOUBLE)
    {
        // DoubleAnswer also clears the calls recorded so far, so Calls shows only what follows.
        m_double = qv::Library::Open(library);
        qv::SetDownLoadLibraryName(library);
        m_double->Function<void (*)(int, const char*, const char*)>("DoubleAnswer")(
            compare, downloads, unzips);
    }
    std::string Calls() const { return m_double->Function<const char* (*)()>("DoubleCalls")(); }

    qvtest::TempFolder m_install;
    qvtest::TempFolder m_registry;
    // Members are made in this order because each environment entry needs its folder first and the
    // dialog scope needs the scripted service; they are undone in reverse.
    qvtest::ScopedEnv m_env{"HALVEX_REGISTRY", (m_registry / "registry.ini").c_str()};
    qvtest::TempFolder m_temp;
    qvtest::ScopedEnv m_tmpdir{"TMPDIR", m_temp.Path().c_str()};
    std::shared_ptr<qv::ScriptedDialogService> m_dialogs = std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService m_dialogScope{m_dialogs};
    std::shared_ptr<qv::Library> m_double;
};

TEST(DescriptorTest, ReadsTheStampAndThePathFolderInEitherNotation)
{
    const struct
    {
        const char* Descriptor;
        const char* Stamp;
        const char* PathFolder;
    } cases[] = {
        {"<Modify>20260101120000</Modify><Path>D:\\Prog\\Lib\\x.dll</Path>", "20260101120000", "D:\\Prog\\Lib\\"},
        {"Modify = '20260101' Path = 'S_PKG/insp12s.so'", "20260101", "S_PKG/"},
        {"Modify = 'second' <Modify>first</Modify>", "first", ""},
        {"<Modify>20260101 Modify = '20270101'", "", ""}, // no closing marker: empty, no fall-back
        {"<Path>insp12s.so</Path>", "", ""},
        {"<Path>/opt/a\\b/c.so</Path>", "", "/opt/a\\b/"},
        {"", "", ""},
    };
    // The tag form wins over the quoted form, an unclosed tag gives empty text without trying the
    // other form, and the folder runs to the last slash or backslash, so a bare name has none.
    for (const auto& c : cases) {
        EXPECT_EQ(qv::DescriptorStamp(c.Descriptor), c.Stamp) << c.Descriptor;
        EXPECT_EQ(qv::DescriptorPathFolder(c.Descriptor), c.PathFolder) << c.Descriptor;
    }
}

TEST(DescriptorTest, NamesTheRemotePackageAndTellsNetworkPaths)
{
    const struct
    {
        const char* Folder;
        const char* File;
        const char* Remote;
    } names[] = {
        {"D:\\Prog\\Lib\\", "X.dll", "d:\\prog\\lib\\x.dll.zip"},
        {"/opt/Lib/", "INSP12S.so", "/opt/lib/insp12s.so.zip"},
        {" S_PKG ", "A.so", "s_pkg\\a.so.zip"},
        {"", "A.so", "a.so.zip"},
    };
    // The folder is trimmed and lower-cased, joined to the lower-cased file name by a backslash
    // unless it already ends in a separator, and .zip is added; an empty folder gives only the
    // file name.
    for (const auto& n : names)
        EXPECT_EQ(qv::RemoteName(n.Folder, n.File), n.Remote) << n.Folder;

    // A path is on the network when it starts with two slashes or two backslashes or holds two
    // backslashes anywhere; two forward slashes inside a path do not count.
    for (const char* network : {"//host/share/a.so", "\\\\host\\share\\a.so", "/mnt\\\\host\\a.so"})
        EXPECT_TRUE(qv::IsNetworkPath(network)) << network;
    for (const char* local : {"/opt//lib/a.so", "/opt/lib/a.so", "C:\\lib\\a.so"})
        EXPECT_FALSE(qv::IsNetworkPath(local)) << local;
}

TEST_F(NewFileDownloaderTest, TheRegistrySwitchDecidesWhetherTheLibraryIsAsked)
{
    const struct
    {
        const char* Registry;
        bool Asked;
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\Software\\KELM\\Tarnwick]\nGoAhead=\"1 \"\n", true},
        {"[HKEY_LOCAL_MACHINE\\Software\\KELM\\Tarnwick]\nGoAhead=2\n", false},
        {"[HKEY_LOCAL_MACHINE\\Software\\KELM\\Tarnwick]\nOther=1\n", false},
        {"", false},
    };
    const LocalLog log(m_install.Path());
    // A quoted value with a trailing blank still counts as 1; any other value, a missing name or a
    // missing section skips the comparison, and the call still succeeds.
    for (const auto& c : cases) {
        WriteRegistry(c.Registry);
        Answer(0);
        EXPECT_TRUE(qv::UpdateFromDescriptor(Variant("<Modify>1</Modify>"), "/opt/A.so", false)) << c.Registry;
        EXPECT_EQ(Calls(), c.Asked ? "Compare(1|/opt/A.so)" : "") << c.Registry;
    }
    EXPECT_TRUE(log.Holds("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH"))
        << "a missing key is logged";
    EXPECT_TRUE(m_dialogs->Shown().empty());
}

TEST_F(NewFileDownloaderTest, AnOutdatedFileIsDownloadedAndUnpackedOverItsFolder)
{
    // Compare answers 1, so the file is fetched: the remote name is the descriptor's path folder
    // plus the local file name, lower-cased; the package goes to the temporary folder as the file
    // name plus .zip and is unpacked into the local file's folder.
    Answer(1);
    std::string error;
    EXPECT_TRUE(qv::UpdateFromDescriptor("<Modify>20260102030405</Modify><Path>S_PKG\\Lib\\x</Path>",
                                         "/opt/halvex/S_PKG/INSP12S.so", true, error));
    const std::string package = m_temp.Path() + "/INSP12S.so.zip";
    EXPECT_EQ(Calls(), "Compare(20260102030405|/opt/halvex/S_PKG/INSP12S.so)"
                       "Download(0||KELM|60|s_pkg\\lib\\insp12s.so.zip|" + package + "|false)"
                       "Unzip(" + package + "|/opt/halvex/S_PKG/)");
    EXPECT_EQ(error, "");

    // A stamp without its closing marker is empty, and still asked about;
    // a descriptor that is no text describes nothing.
    Answer(0);
    EXPECT_TRUE(qv::UpdateFromDescriptor("<Modify>2026", "/opt/A.so", true, error));
    EXPECT_TRUE(qv::UpdateFromDescriptor(Variant::ArrayOf({1, 2}), "/opt/A.so", true));
    EXPECT_EQ(Calls(), "Compare(|/opt/A.so)Compare(|/opt/A.so)");
    EXPECT_TRUE(m_dialogs->Shown().empty());
}

TEST_F(NewFileDownloaderTest, FailuresAreReportedLoggedAndRetriedOnlyWhenInteractive)
{
    const struct
    {
        const char* Case;
        const char* Library;
        int Compare;
        const char* Downloads;
        const char* Unzips;
        const char* File;
        bool Interactive;
        std::vector<int> Answers;
        bool Result;
        const char* Error;
        int DownloadCalls;
    } cases[] = {
        {"no update library", "/nonexistent/QVDownLoad.so", 1, "", "", "/opt/A.so", true, {}, false,
         "function QvDownLoad.CompareFileToDown not found!", 0},
        {"a network file that needs an update", DOWNLOAD_DOUBLE, 1, "", "", "\\\\srv\\share\\A.so", true, {},
         false, "Net File can't update![\\\\srv\\share\\A.so]", 0},
        {"a network file that is current", DOWNLOAD_DOUBLE, 0, "", "", "//srv/share/A.so", true, {}, true, "", 0},
        {"a failed download, not interactive", DOWNLOAD_DOUBLE, 1, "n", "", "/opt/A.so", false, {}, false,
         "DownLoad new file[/opt/A.so] failed. no route to host", 1},
        {"a failed unpack, not interactive", DOWNLOAD_DOUBLE, 1, "", "n", "/opt/A.so", false, {}, false,
         "Unzip new file[/opt/A.so] failed. bad archive", 1},
        {"a download retried", DOWNLOAD_DOUBLE, 1, "nny", "", "/opt/A.so", true, {qv::mrRetry, qv::mrRetry},
         true, "", 3},
        {"a download given up", DOWNLOAD_DOUBLE, 1, "n", "", "/opt/A.so", true, {qv::mrAbort}, false,
         "DownLoad new file[/opt/A.so] failed. no route to host", 1},
        {"an unpack retried", DOWNLOAD_DOUBLE, 1, "", "ny", "/opt/A.so", true, {qv::mrRetry}, true, "", 1},
        {"no download entry point", DOWNLOAD_DOUBLE_COMPARE_ONLY, 1, "", "", "/opt/A.so", false, {}, false,
         "DownLoad new file[/opt/A.so] failed. function QvDownLoad.QVDownLoadFile not found!", 0},
    };
    for (const auto& c : cases) {
        // The double is loaded even for the missing-library row, so Calls can be read; the next
        // line then gives the downloader the row's own library name.
        Answer(c.Compare, c.Downloads, c.Unzips,
               c.Library == std::string("/nonexistent/QVDownLoad.so") ? DOWNLOAD_DOUBLE : c.Library);
        qv::SetDownLoadLibraryName(c.Library);
        auto dialogs = std::make_shared<qv::ScriptedDialogService>();
        for (int answer : c.Answers)
            dialogs->AnswerMessage(answer);
        qv::ScopedDialogService scope(dialogs);

        const LocalLog log(m_install.Path());
        std::string error;
        // Across the rows: a network path is compared but never downloaded, a non-interactive
        // failure shows no dialog, Retry repeats only the failed step (an unpack retry downloads
        // once, two download retries download three times) and Abort gives up with the error.
        EXPECT_EQ(qv::UpdateFile("20260101000000", "", c.File, c.Interactive, error), c.Result) << c.Case;
        EXPECT_EQ(error, c.Error) << c.Case;
        if (!c.Result) {
            // Each failure is also written to the alert log with the same text.
            EXPECT_TRUE(log.Holds(c.Error)) << c.Case;
        }
        EXPECT_EQ(Count(Calls(), "Download("), c.DownloadCalls) << c.Case;
        // One dialog per scripted answer: the table gives answers only for interactive failures,
        // each reply taken in turn.
        ASSERT_EQ(dialogs->Shown().size(), c.Answers.size()) << c.Case;
        for (const auto& shown : dialogs->Shown()) {
            EXPECT_EQ(shown.Message.Type, qv::mtError) << c.Case;
            // Each dialog is an error with Abort and Retry whose text ends with the double's
            // error.
            EXPECT_EQ(shown.Message.ButtonSet, qv::Buttons({qv::mbAbort, qv::mbRetry})) << c.Case;
            EXPECT_TRUE(shown.Message.Text.endsWith(QLatin1String("failed. no route to host")) ||
                        shown.Message.Text.endsWith(QLatin1String("failed. bad archive")))
                << c.Case;
        }
    }
}

} // namespace
