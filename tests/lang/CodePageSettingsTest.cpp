/*
 * Checks that ReadCodePageSettings(0) reads the code pages from the client's HalvexC.ini and
 * ReadCodePageSettings(1) from the server's HalvexS.ini. Both files are found through the
 * registry.ini named by HALVEX_REGISTRY, and the system code page comes from HALVEX_ACP. The kinds
 * are worked out from the three pages. SetCodePageSettingsReader replaces the reader until it is
 * reset with nullptr.
 */
#include "lang/CodePageSettings.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

TEST(CodePageSettings, ComeFromTheClientOrServerConfiguration)
{
    qvtest::TempFolder install;
    // The registry points the client and server paths at subfolders of this temporary folder.
    install.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" + install.Path() +
                                      "/client\nServerPath=" + install.Path() + "/server\n");
    install.Write("client/HalvexC.ini", "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
    install.Write("server/HalvexS.ini", "[CodePage]\nUICodePage=936\nDBCodePage=950\n");
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", (install / "registry.ini").c_str());
    qvtest::ScopedEnv acp("HALVEX_ACP", "950");

    // The client has system 950, UI 950 and DB 936, which gives UI kind 2 and DB kind 2. The
    // server has system 950, UI 936 and DB 950, which gives kinds 4 and 1.
    const qv::CodePageSettings client = qv::ReadCodePageSettings(0);
    EXPECT_EQ(client.UICodePage, "950");
    EXPECT_EQ(client.UIKind, 2);
    EXPECT_EQ(client.DBKind, 2);
    const qv::CodePageSettings server = qv::ReadCodePageSettings(1);
    EXPECT_EQ(server.SystemCodePage, "950");
    EXPECT_EQ(server.UIKind, 4);
    EXPECT_EQ(server.DBKind, 1);

    // The installed reader returns fixed settings whatever the argument. Passing nullptr goes back
    // to reading the files.
    qv::SetCodePageSettingsReader([](int) { return qv::CodePageSettings{"437", "437", "936", 0, 0}; });
    EXPECT_EQ(qv::ReadCodePageSettings(0).UICodePage, "437");
    qv::SetCodePageSettingsReader(nullptr);
    EXPECT_EQ(qv::ReadCodePageSettings(0).UICodePage, "950");
}
