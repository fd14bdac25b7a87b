/*
 * Checks how IniFile parses text and answers lookups, and how the RegistryKey view built on it
 * reads keys. The first test parses one text full of edge cases and reads it back through each
 * accessor. The second loads a file that does not exist and parses byte noise. The third opens a
 * registry key whose full path is a section name. Sections and keys match without regard to case,
 * and single-value reads take the first occurrence of a name.
 */
#include "platform/core/IniFile.h"
#include "platform/core/Registry.h"

#include <gtest/gtest.h>

using qv::IniFile;

TEST(IniFile, ReadsAsTheProfileFunctionsDo)
{
    // The text mixes CRLF and LF line endings and holds a line before any header, a repeated key
    // and a repeated section. It also has quoted values, lines lacking '=' or a key, numbers in
    // three notations and non-ASCII names.
    const IniFile ini = IniFile::Parse("\xEF\xBB\xBF; comment\r\n"
                                       "ignored=before any section\n"
                                       "[Server]\r\n"
                                       "  Address = 127.0.0.1  \r\n"
                                       "PORT=211\n"
                                       "address=second value loses\n"
                                       "Name=\"  quoted  \"\n"
                                       "Half=\"open\n"
                                       "no equals sign\n"
                                       "=no key\n"
                                       "Hex=0x1F\n"
                                       "Dollar=$10\n"
                                       "Bad=12a\n"
                                       "[ server ]\n"
                                       "Port=999\n"
                                       "Extra=from a repeated section\n"
                                       "[中文]\n"
                                       "键=值\n"
                                       "[Empty]\n");
    // Section and key match case-insensitively, and the spaces around key and value are trimmed.
    EXPECT_EQ(ini.ReadString("SERVER", "address", "x"), "127.0.0.1");
    // 211 comes from PORT in the first section; the Port=999 under the repeated [ server ] header
    // is not read.
    EXPECT_EQ(ini.ReadInteger("server", "Port", 0), 211);
    EXPECT_EQ(ini.ReadString("Server", "Name", ""), "  quoted  ");
    // A quote with no closing partner stays part of the value.
    EXPECT_EQ(ini.ReadString("Server", "Half", ""), "\"open");
    EXPECT_EQ(ini.ReadInteger("Server", "Hex", 0), 31);
    // A $ prefix reads as hex as well: $10 is 16, just as 0x1F is 31.
    EXPECT_EQ(ini.ReadInteger("Server", "Dollar", 0), 16);
    // Text that is not wholly a number gives the default, not a partial 12.
    EXPECT_EQ(ini.ReadInteger("Server", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Server", "Missing", 5), 5);
    // Port holds 211, and a nonzero number reads as true.
    EXPECT_TRUE(ini.ReadBool("Server", "Port", false));
    EXPECT_FALSE(ini.ValueExists("Server", "Extra"));
    // Lines before the first header belong to no section, not even one with an empty name.
    EXPECT_FALSE(ini.ValueExists("", "ignored"));
    EXPECT_EQ(ini.ReadString("中文", "键", ""), "值");
    // A header with no lines under it still counts as a section.
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_FALSE(ini.SectionExists("Absent"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Server", "中文", "Empty"}));
    // Names keep their spelling from the text. Lines without '=' or with an empty key are dropped,
    // and the duplicate address is listed once.
    EXPECT_EQ(ini.ReadSection("Server"),
              (std::vector<std::string>{"Address", "PORT", "Name", "Half", "Hex", "Dollar", "Bad"}));
    EXPECT_EQ(ini.ReadSectionValues("中文"), (std::vector<IniFile::Entry>{{"键", "值"}}));
    // Read as a list, a section keeps every line, a repeated name included.
    const auto lines = ini.ReadSectionLines("server");
    // The eight lines are Address, PORT, address, Name, Half, Hex, Dollar and Bad, all under the
    // first header.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], (IniFile::Entry{"address", "second value loses"}));
}

TEST(IniFile, UnreadableInputGivesDefaults)
{
    const IniFile missing = IniFile::Load("/nonexistent/halvex.ini");
    EXPECT_EQ(missing.ReadString("A", "B", "default"), "default");
    EXPECT_TRUE(missing.ReadSections().empty());

    // An unclosed header, NUL and high bytes, an empty header and a bare '=' must not stop the
    // later [B] from being read.
    const char raw[] = "[A\n\x00\xff=\x01\n[]\n=\n[B]\nk=v";
    const std::string garbage(raw, sizeof raw - 1);
    const IniFile odd = IniFile::Parse(garbage);
    EXPECT_EQ(odd.ReadString("B", "k", ""), "v");
    // "v" is not a number, so the default 3 comes back.
    EXPECT_EQ(odd.ReadInteger("B", "k", 3), 3);
}

TEST(Registry, KeysAreSectionsOfTheRegistryFile)
{
    const IniFile registry = IniFile::Parse("[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\n"
                                            "ClientPath=/opt/halvex/client\n"
                                            "ProfileType=\n");
    // The path after the local-machine prefix is matched without regard to case.
    const auto key = qv::RegistryKey::OpenLocalMachine(registry, "software\\qvr\\halvex");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("CLIENTPATH"), "/opt/halvex/client");
    // An empty value still exists, which sets it apart from ServerPath below; that one also reads
    // as an empty string.
    EXPECT_TRUE(key->ValueExists("ProfileType"));
    EXPECT_EQ(key->ReadString("ServerPath"), "");
    EXPECT_FALSE(key->ValueExists("ServerPath"));
    EXPECT_FALSE(qv::RegistryKey::OpenLocalMachine(registry, "Software\\KELM\\Tarnwick"));
}
