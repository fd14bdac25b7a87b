/*
 * Tests how the client and server configuration objects are built from a parsed registry, a login
 * name, a system code page and the ini files in the installation folder the registry names. Each
 * test writes files into a temporary installation folder, builds the object from ConfigSources and
 * checks its fields: defaults, rules for reading values, per-user profiles and the error keys of a
 * broken registry. A last test checks the password scrambling and path joining the server file
 * relies on.
 */
#include "env/HalvexIni.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using qv::ArrayBounds;
using qv::ConfigSources;
using qv::THalvexIniC;
using qv::THalvexIniS;
using qv::Variant;
using qvtest::TempFolder;

namespace {

class ConfigTest : public ::testing::Test
{
protected:
    // The lines are placed under the registry section the configuration reads; the login name is
    // fixed so per-user profile paths are predictable.
    ConfigSources Sources(const std::string& registryLines, const std::string& codePage = "936")
    {
        ConfigSources s;
        s.Registry = qv::IniFile::Parse("[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\n" + registryLines);
        s.LoginName = "user1";
        s.SystemCodePage = codePage;
        return s;
    }
    // The installation folder with the trailing slash the configuration adds to each folder it
    // reports.
    std::string Path() const { return m_install.Path() + "/"; }
    TempFolder m_install;
};

// Builds the expected server list as a two-row array, row 0 the host and row 1 the port, one
// column per host, columns 0 to n-1.
Variant Servers(std::vector<std::pair<std::string, int>> hosts)
{
    Variant v = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{0, static_cast<int>(hosts.size()) - 1});
    for (int k = 0; k < static_cast<int>(hosts.size()); ++k) {
        v.At(0, k) = hosts[k].first;
        v.At(1, k) = hosts[k].second;
    }
    return v;
}

} // namespace

// With no client file every value is a default: the user interface code page follows the system's
// and the only work folder is C_PKG under the installation.
TEST_F(ConfigTest, MissingClientFileGivesDefaults)
{
    const THalvexIniC ini(Sources("ClientPath=" + m_install.Path() + "\n"));
    EXPECT_EQ(ini.ErrorKey, "");
    EXPECT_EQ(ini.ClientPath, Path());
    EXPECT_EQ(ini.IniFileName, Path() + "HalvexC.ini");
    EXPECT_EQ(ini.LangType, "ENG");
    EXPECT_EQ(ini.Servers, Servers({{"127.0.0.1", 211}}));
    EXPECT_EQ(ini.UICodePage, "936");
    EXPECT_EQ(ini.SystemCodePage, "936");
    EXPECT_EQ(ini.UserName, "Default");
    EXPECT_EQ(ini.WorkDLLPaths, std::vector<std::string>{Path() + "C_PKG/"});
}

TEST_F(ConfigTest, ClientFileIsReadWithItsRules)
{
    // Relative work folders, with or without a leading backslash, are taken under the installation
    // folder; absolute and // paths stay as written, and each gets a trailing slash.
    m_install.Write("HalvexC.ini", "[Server Information]\nComputerName= srv1;srv2; \nServerPort=8000\n"
                                   "SupportCallBack=yes\n"
                                   "[CodePage]\nUICodePage=950\nDBCodePage=936\n"
                                   "[Client Components]\nLangType=CHT\n"
                                   "[WorkDLLPath]\nA=/opt/lib\nB=\\Sub\nC=Sub2/\nD=//host/share/x\nE=\nA=/opt/more\n");
    const THalvexIniC ini(Sources("ClientPath=" + m_install.Path() + "\nProfileType=0\n"));
    // Hosts are trimmed, a trailing semicolon adds no host and the one port applies to every host;
    // with UICodePage 950 on a 936 system UIKind is 2.
    EXPECT_EQ(ini.Servers, Servers({{"srv1", 8000}, {"srv2", 8000}}));
    EXPECT_TRUE(ini.SupportCallBack);
    EXPECT_EQ(ini.LangType, "CHT");
    EXPECT_EQ(ini.UIKind, 2);
    EXPECT_EQ(ini.DBKind, 2);
    // Every line gives a folder: an empty value is the installation folder,
    // a name used twice gives two folders.
    EXPECT_EQ(ini.WorkDLLPaths, (std::vector<std::string>{"/opt/lib/", Path() + "Sub/", Path() + "Sub2/",
                                                          "//host/share/x/", Path(), "/opt/more/"}));
}

TEST_F(ConfigTest, ServerListsAndCodePageKinds)
{
    struct Case
    {
        std::string Lines;
        std::string SystemCodePage;
        Variant ExpectedServers;
        std::string ErrorKey;
        int UIKind;
        int DBKind;
    } cases[] = {
        {"ComputerName=srv1;;srv2\n", "936", Servers({{"srv1", 211}, {"", 211}, {"srv2", 211}}), "", 0, 0},
        {"ComputerName=  \n", "936", Variant(), "E;000016", 0, 0},
        {"ComputerName=;\n", "936", Variant(), "E;000016", 0, 0},
        {"[CodePage]\nUICodePage=936\nDBCodePage=950\n", "950", Servers({{"127.0.0.1", 211}}), "", 4, 1},
        {"", "1252", Servers({{"127.0.0.1", 211}}), "", 0, 0},
    };
    // An empty name between two semicolons still gives a host, while a list that is blank or only
    // a separator gives no servers and error key E;000016.
    for (const Case& c : cases) {
        m_install.Write("HalvexC.ini", "[Server Information]\n" + c.Lines);
        const THalvexIniC ini(Sources("ClientPath=" + m_install.Path() + "\n", c.SystemCodePage));
        EXPECT_EQ(ini.Servers, c.ExpectedServers) << c.Lines;
        EXPECT_EQ(ini.ErrorKey, c.ErrorKey) << c.Lines;
        EXPECT_EQ(ini.UIKind, c.UIKind) << c.Lines;
        EXPECT_EQ(ini.DBKind, c.DBKind) << c.Lines;
    }
    // Without a client path, system code page 1252 is reported as 437.
    EXPECT_EQ(THalvexIniC(Sources("", "1252")).SystemCodePage, "437");
}

TEST_F(ConfigTest, PerUserProfiles)
{
    const std::string registry = "ClientPath=" + m_install.Path() + "\nProfileType=1\n";
    // With ProfileType=1 the login name is the user, but until that user's own file exists the
    // profile folder and file are the installation's.
    const THalvexIniC shared(Sources(registry));
    EXPECT_EQ(shared.UserName, "user1");
    EXPECT_EQ(shared.ProfileDir, Path());
    EXPECT_EQ(shared.IniFileName, Path() + "HalvexC.ini");

    m_install.Write("Profile/user1/HalvexC.ini", "[Client Components]\nLangType=CHS\n");
    const THalvexIniC own(Sources(registry));
    EXPECT_EQ(own.ProfileDir, Path() + "Profile/user1/");
    EXPECT_EQ(own.LangType, "CHS");
}

TEST_F(ConfigTest, RegistryFailures)
{
    // An empty registry lacks the section and sets E;000015, while a section with an empty
    // ClientPath sets no error key; neither fills servers or work folders.
    ConfigSources none = Sources("");
    none.Registry = qv::IniFile();
    const THalvexIniC missingKey(none);
    EXPECT_EQ(missingKey.ErrorKey, "E;000015");
    EXPECT_TRUE(missingKey.Servers.IsEmpty());
    EXPECT_TRUE(missingKey.WorkDLLPaths.empty());

    const THalvexIniC emptyPath(Sources("ClientPath=\n"));
    EXPECT_EQ(emptyPath.ErrorKey, "");
    EXPECT_TRUE(emptyPath.Servers.IsEmpty());
    EXPECT_TRUE(emptyPath.WorkDLLPaths.empty());
}

TEST_F(ConfigTest, ServerFileFillsDatabaseSettings)
{
    m_install.Write("HalvexS.ini", "[DBE Setting]\nMainDBType=oracle\nXXXXXX=" + qv::EncodePassword("s3cret") +
                                       "\nTempPassword=" + qv::EncodePassword("") +
                                       "\nEctPassword=raw\nMainServerName=dbhost\nMainCommandTimeOut=abc\n"
                                       "[DBPasswordCtrl]\nComputerName=  pw  \nSupportCallBack=on\n");
    // MainDBType oracle gives flavour 1; stored passwords are decoded except EctPassword, which is
    // kept as written; a non-numeric timeout falls back to 3000, the [DBPasswordCtrl] name is
    // trimmed, its row's other columns keep fixed values, and SupportCallBack=on there leaves
    // SupportCallBack false.
    const THalvexIniS ini(Sources("ServerPath=" + m_install.Path()));
    EXPECT_EQ(ini.DBFlavour, 1);
    EXPECT_EQ(ini.DBSettings.At(0, 2), Variant("s3cret"));
    EXPECT_EQ(ini.DBSettings.At(1, 2), Variant(""));
    EXPECT_EQ(ini.DBSettings.At(3, 2), Variant("raw"));
    EXPECT_EQ(ini.DBSettings.At(0, 0), Variant("Pelmar"));
    EXPECT_EQ(ini.DBSettings.At(0, 7), Variant(3000));
    EXPECT_EQ(ini.DBSettings.At(2, 0), Variant("pw"));
    EXPECT_EQ(ini.DBSettings.At(2, 2), Variant(1024));
    EXPECT_EQ(ini.DBSettings.At(2, 3), Variant("Chinese_Taiwan_Stroke_BIN"));
    EXPECT_TRUE(ini.DBSettings.At(2, 4).IsEmpty());
    EXPECT_EQ(ini.SystemControlAddress, "dbhost");
    EXPECT_FALSE(ini.SupportCallBack);
    EXPECT_EQ(ini.GetWorkDLLPaths(), std::vector<std::string>{Path() + "S_PKG/"});
    EXPECT_EQ(ini.Properties().front().first, "ServerPath");
}

TEST(Passwords, ScramblingRoundTrips)
{
    qvtest::TempFolder logs;
    // The registry is pointed at a missing file and the temporary folder at a fresh one, so
    // nothing of the machine's own setup is used.
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", "/nonexistent/registry.ini");
    qvtest::ScopedEnv tmp("TMPDIR", logs.Path().c_str());
    EXPECT_EQ(qv::EncodePassword("A"), "A0"); // 0x41 rotated right by one bit
    for (const std::string plain : {"", "sa", "pass word 123", "密码"})
        EXPECT_EQ(qv::DecodePassword(qv::EncodePassword(plain)), plain) << plain;
    // Hex digits decode in either case, an odd last digit is dropped, and a non-hex pair gives the
    // fixed error text instead of a password.
    EXPECT_EQ(qv::DecodePassword("a0"), "A");
    EXPECT_EQ(qv::DecodePassword("A0F"), "A");
    EXPECT_EQ(qv::DecodePassword("A0ZZ"), "QV_Say_Password_Error");
    // An absolute path stays; a leading backslash is dropped and the rest joined to the base, as a
    // plain name is.
    EXPECT_EQ(qv::ResolvePath("/abs", "/base/"), "/abs");
    EXPECT_EQ(qv::ResolvePath("\\rel", "/base/"), "/base/rel");
    EXPECT_EQ(qv::ResolvePath("rel", "/base/"), "/base/rel");
}
