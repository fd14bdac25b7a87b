/*
 * Tests the automation layer: dispatch objects look up methods and properties regardless of case
 * and write by-reference arguments back to the caller, and failures produce fixed messages. Class
 * creation looks first at classes registered in the process, then at an INI registry whose path
 * comes from an environment variable. Each registry section names a library and, optionally, a
 * factory export. Library names ending in .dll map to .so, and loading failures are reported both
 * as return values and as exceptions.
 */
#include "platform/core/Library.h"
#include "platform/core/OleObjects.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using qv::Variant;
using qvtest::ScopedEnv;

namespace {

// Records calls and writes back into its by-reference argument.
class Counter final : public qv::DispatchObject
{
public:
    // GetSysInfo accepts exactly one argument, counts each call in Calls and overwrites args[0],
    // so the caller's vector shows the change after Invoke returns.
    Counter()
    {
        AddMethod("GetSysInfo", [this](std::vector<Variant>& args) {
            CheckArgCount("GetSysInfo", args, 1, 1);
            ++Calls;
            args[0] = "written back";
            return Variant(Calls);
        });
        AddPropertySetter("BaseLimited", [this](const Variant& v) { Limited = v.ToString(); });
    }
    std::string ClassName() const override { return "Counter"; }
    int Calls = 0;
    std::string Limited;
};

// Returns the what() text of any std::exception the call throws, or an empty string when nothing
// throws, so tests can compare whole messages or search them.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class ClassRegistryFile : public ::testing::Test
{
protected:
    void Write(const std::string& text)
    {
        // The stream truncates the file on every call and is closed at the end of the statement,
        // so the registry always holds only the latest text.
        std::ofstream(m_path) << text;
    }
    // The process id in the name keeps concurrent test processes apart. m_path is declared before
    // m_env, so the path is built before m_env is constructed from it.
    std::string m_path = (std::filesystem::temp_directory_path() /
                          ("halvex-classes-" + std::to_string(::getpid()) + ".ini")).string();
    ScopedEnv m_env{"HALVEX_CLASSES", m_path.c_str()};
    ~ClassRegistryFile() override { std::filesystem::remove(m_path); }
};

} // namespace

TEST(Automation, MethodsAreFoundWithoutRegardToCaseAndWriteBack)
{
    auto counter = std::make_shared<Counter>();
    std::vector<Variant> args{"company"};
    EXPECT_EQ(counter->Invoke("getsysinfo", args), Variant(1));
    EXPECT_EQ(args[0], Variant("written back"));
    // Calls persists on the object, so the second call returns 2 even though the name differs only
    // in case.
    EXPECT_EQ(counter->Invoke("GETSYSINFO", args), Variant(2));
    counter->PutProperty("baselimited", "Y");
    EXPECT_EQ(counter->Limited, "Y");

    EXPECT_EQ(ErrorOf([&] { counter->Call("GetMessage"); }),
              "Method 'GetMessage' not supported by automation object Counter");
    // Call with no arguments falls below the one-argument minimum set in the constructor, which
    // produces the count message.
    EXPECT_EQ(ErrorOf([&] { counter->Call("GetSysInfo"); }),
              "Invalid number of parameters for 'GetSysInfo': 0 given, 1 expected");
    EXPECT_NE(ErrorOf([&] { counter->PutProperty("Nothing", 1); }).find("'Nothing'"), std::string::npos);
}

TEST(Automation, InProcessClassesComeFirst)
{
    qv::RegisterOleClass("Halvex.TestCounter", [] { return std::make_shared<Counter>(); });
    // The class is registered under one case and created under another, so prog ids match
    // regardless of case too.
    const qv::DispatchPtr object = qv::CreateOleObject("halvex.testcounter");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->ClassName(), "Counter");
    const Variant asVariant(object);
    EXPECT_EQ(asVariant.ToDispatch(), object);
    // A Variant holding a dispatch object serializes to JSON as its class name only.
    EXPECT_EQ(asVariant.ToJson(), "{\"dispatch\":\"Counter\"}");
    qv::UnregisterOleClass("Halvex.TestCounter");
    EXPECT_THROW(qv::CreateOleObject("Halvex.TestCounter"), qv::EOleError);
}

TEST_F(ClassRegistryFile, LibrariesAreLoadedByProgId)
{
    // Keys match regardless of case and may have spaces around '='. Without a Factory key the
    // library's default export is used. Test.Refused loads a library that declines that prog id.
    Write("[Test.Echo]\nLibrary=QvTestClasses.so\n"
          "[Test.Other]\nlibrary = QvTestClasses.so\nFactory=CreateOther\n"
          "[Test.NoExport]\nLibrary=QvTestClasses.so\nFactory=Missing\n"
          "[Test.NoLibrary]\nLibrary=NoSuchLibrary.dll\n"
          "[Test.Refused]\nLibrary=QvTestClasses.so\n");
    const qv::DispatchPtr echo = qv::CreateOleObject("TEST.ECHO");
    EXPECT_EQ(echo->Call("echo", {Variant("中文")}), Variant("中文"));
    // The ClassName shows that CreateOther was handed the prog id it was asked for.
    EXPECT_EQ(qv::CreateOleObject("Test.Other")->ClassName(), "other:Test.Other");

    // The library's own file name, found from an address inside it.
    const std::string where = echo->Call("Where").ToString();
    EXPECT_EQ(std::filesystem::path(where).filename(), "QvTestClasses.so");
    EXPECT_TRUE(std::filesystem::path(where).is_absolute());

    EXPECT_NE(ErrorOf([] { qv::CreateOleObject("Test.NoExport"); }).find("no export Missing"), std::string::npos);
    // The error names the mapped .so file, not the .dll name written in the registry.
    EXPECT_NE(ErrorOf([] { qv::CreateOleObject("Test.NoLibrary"); }).find("NoSuchLibrary.so"), std::string::npos);
    EXPECT_NE(ErrorOf([] { qv::CreateOleObject("Test.Refused"); }).find("does not serve it"), std::string::npos);
    EXPECT_NE(ErrorOf([] { qv::CreateOleObject("Test.Unknown"); }).find("'Test.Unknown' is not registered"),
              std::string::npos);
}

TEST_F(ClassRegistryFile, MissingRegistryFileMeansNoClasses)
{
    // With the file gone, every prog id is simply unregistered rather than a registry error.
    std::filesystem::remove(m_path);
    EXPECT_NE(ErrorOf([] { qv::CreateOleObject("Test.Echo"); }).find("not registered"), std::string::npos);
}

TEST(Libraries, NamesMapAndFailuresAreReported)
{
    // Only a trailing .dll in any case becomes .so. A name that already ends in .so, or is just
    // "dll" with no dot, stays as it is.
    EXPECT_EQ(qv::MapLibraryName("Qvlanguage.dll"), "Qvlanguage.so");
    EXPECT_EQ(qv::MapLibraryName("INSP12S.DLL"), "INSP12S.so");
    EXPECT_EQ(qv::MapLibraryName("/opt/x/PmResD5.so"), "/opt/x/PmResD5.so");
    EXPECT_EQ(qv::MapLibraryName("dll"), "dll");

    // LoadLibrary reports failure as nullptr and keeps the message for LastLibraryError, while
    // Library::Open throws instead.
    EXPECT_EQ(qv::LoadLibrary("NoSuchLibrary.dll"), nullptr);
    EXPECT_NE(qv::LastLibraryError().find("NoSuchLibrary.so"), std::string::npos);
    EXPECT_THROW(qv::Library::Open("NoSuchLibrary.dll"), std::runtime_error);

    const auto library = qv::Library::Open("QvTestClasses.dll");
    EXPECT_NE(library->Symbol("HalvexCreateObject"), nullptr);
    EXPECT_EQ(library->Symbol("NoSuchExport"), nullptr);
    // Null handles are tolerated and give nullptr or false rather than crashing.
    EXPECT_EQ(qv::GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(qv::FreeLibrary(nullptr));

    // An address in this program names the program itself.
    EXPECT_EQ(qv::ModuleFileName(reinterpret_cast<const void*>(&ErrorOf)),
              std::filesystem::canonical("/proc/self/exe").string());
}
