/*
 * Tests the XML helpers: completing a text with the GB2312 declaration and the document type,
 * loading and querying documents by path, decoding declared Chinese encodings, and CallWebService.
 * That call sends the request in the declared encoding through an outside library, which writes
 * the answer to a file in the temporary folder; the call then reads the file and removes it.
 * Loopback servers and temporary folders set through TMPDIR keep each call local, and the last
 * tests check that an answer file is never written through an existing file or link.
 */
#include "env/XmlKit.h"

#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Library.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
const std::string kDeclaration = R"(<?xml version="1.0" encoding="GB2312"?>)";
// The document type declares stdd as &amp;stdd;, so &stdd; in a text reads back as the literal
// characters &stdd;.
const std::string kDocumentType = R"(<!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]>)";

// The answer file's name for a call made at the moment.
std::string AnswerFileNameAt(double moment)
{
    // Seventeen digits, year down to milliseconds, go between the prefix and .tmp.
    const qv::DateParts d = qv::DecodeDate(moment);
    const qv::TimeParts t = qv::DecodeTime(moment);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", d.Year, d.Month, d.Day, t.Hour, t.Minute,
                  t.Second, t.Millisecond);
    return std::string("~Zarvo_") + stamp + ".tmp";
}

std::size_t EntryCount(const std::string& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}
} // namespace

TEST(XmlKit, CompleteXmlText)
{
    struct Case
    {
        std::string Text;
        std::string Expected;
    } cases[] = {
        {"<Request/>", kDeclaration + kDocumentType + "<Request/>"},
        {R"(<?xml version="1.0"?><Request/>)", kDeclaration + kDocumentType + "<Request/>"},
        {kDeclaration + kDocumentType + "<R/>", kDeclaration + kDocumentType + "<R/>"},
        {kDocumentType + "<R/>", kDeclaration + kDocumentType + "<R/>"},
        {R"(<?xml version="1.0" encoding="UTF-8"?><R/>)", R"(<?xml version="1.0" encoding="UTF-8"?>)" + kDocumentType + "<R/>"},
        // Blanks before the declaration do not move the insertions.
        {"\r\n <?xml version=\"1.0\"?><R/>", "\r\n " + kDeclaration + kDocumentType + "<R/>"},
    };
    // A declaration without an encoding is replaced by the GB2312 one, a declaration with its own
    // encoding is kept, and the document type is added only where missing.
    for (const Case& c : cases)
        EXPECT_EQ(qv::CompleteXmlText(c.Text), c.Expected) << c.Text;
}

TEST(XmlKit, DocumentsElementsAndAttributes)
{
    auto document = qv::LoadCompletedXml("<Reply><Record><Field name=\"Id\" value=\"甲&stdd;\"/></Record>"
                                         "<Status code=\"0\">完成</Status></Reply>");
    const qv::XmlNode root = document->document_element();
    // Paths are XPath-like; with false a missing element gives a null node.
    const qv::XmlNode field = qv::GetChildElement(root, "Record/Field[@name='Id']", false);
    ASSERT_TRUE(field);
    EXPECT_EQ(qv::GetAttributeText(field, "value"), "甲&stdd;");
    EXPECT_EQ(qv::GetAttributeText(field, "missing"), "");
    EXPECT_EQ(qv::GetAttributeText(qv::GetChildElement(root, "//Status[@code]", false), "code"), "0");
    EXPECT_FALSE(qv::GetChildElement(root, "Users", false));
    EXPECT_EQ(std::distance(root.begin(), root.end()), 2);

    // With true a missing child is created as the last child; a search path such as //Missing
    // cannot be created and raises, as does a malformed path.
    qv::XmlNode users = qv::GetChildElement(root, "Users", true);
    qv::SetAttributeText(users, "count", "2");
    // Setting an attribute a second time replaces its value.
    qv::SetAttributeText(users, "count", "3");
    EXPECT_EQ(root.last_child(), users);
    const std::string text = qv::XmlDocumentText(*document);
    EXPECT_NE(text.find("<Users count=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find("<!DOCTYPE"), std::string::npos) << text;

    EXPECT_THROW(qv::GetChildElement(root, "//Missing", true), qv::EXmlError);
    EXPECT_THROW(qv::GetChildElement(root, "[[", false), qv::EXmlError);
    EXPECT_THROW(qv::LoadXmlText("<a><b></a>"), qv::EXmlError);
}

TEST(XmlKit, DeclaredChineseEncodingsAreDecoded)
{
    // Bytes in code pages 936 and 950 are decoded by the declared encoding, whose name
    // DeclaredXmlEncoding lower-cases; an encoding attribute outside the declaration is not read.
    const std::string gb = qv::WideToCodePage(kDeclaration + "<R t=\"检验记录\"/>", 936);
    EXPECT_EQ(qv::GetAttributeText(qv::LoadXmlBytes(gb)->document_element(), "t"), "检验记录");
    const std::string big5 = qv::WideToCodePage("<?xml version=\"1.0\" encoding=\"big5\"?><R t=\"檢驗記錄\"/>", 950);
    EXPECT_EQ(qv::GetAttributeText(qv::LoadXmlBytes(big5)->document_element(), "t"), "檢驗記錄");
    // Text that is already UTF-8 stays as it is, whatever it declares.
    EXPECT_EQ(qv::DecodeXmlBytes(kDeclaration + "<R>中</R>"), kDeclaration + "<R>中</R>");
    EXPECT_EQ(qv::DeclaredXmlEncoding("<?xml version='1.0' encoding='Big5'?>"), "big5");
    EXPECT_EQ(qv::DeclaredXmlEncoding("<R encoding=\"x\"/>"), "");
}

TEST(XmlKit, CallWebServiceThroughTheOutsideLibrary)
{
    qvtest::TempFolder temp;
    qvtest::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    const std::string answer = qv::WideToCodePage(kDeclaration + "<Answer>已通知</Answer>", 936);
    qvtest::LoopbackHttpServer server(200, answer);

    std::string response;
    // The request is encoded as declared and sent with the action and charset in the head; the
    // answer is decoded back and its file removed.
    qv::CallWebService(server.Url(), "Notify", kDeclaration + "<Request user=\"张三\"/>", response);
    EXPECT_EQ(response, kDeclaration + "<Answer>已通知</Answer>");
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "the answer file is removed";

    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].Head.find("SOAPAction: \"Notify\""), std::string::npos) << received[0].Head;
    EXPECT_NE(received[0].Head.find("charset=gb2312"), std::string::npos) << received[0].Head;
    EXPECT_EQ(received[0].Body, qv::WideToCodePage(kDeclaration + "<Request user=\"张三\"/>", 936));

    const std::string name = qv::WebServiceAnswerFileName();
    EXPECT_EQ(name.rfind(temp.Path() + "/~Zarvo_", 0), 0u) << name;
    // Length: the folder, a slash, the 7-character prefix, 17 digits and .tmp.
    EXPECT_EQ(name.size(), temp.Path().size() + 1 + 7 + 17 + 4);
}

// The GB2312 body holds what GB2312 lacks as character references, which the
// service reads back as the very characters; where a reference would be
// read as it stands, the call fails naming the character. Never a '?'.
TEST(XmlKit, CallWebServiceSendsWhatTheDeclaredEncodingLacksAsReferences)
{
    qvtest::TempFolder temp;
    qvtest::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    qvtest::LoopbackHttpServer server(200, "<Answer/>");
    std::string response;
    // Characters GB2312 lacks become hexadecimal character references, even one beyond the basic
    // plane; characters it has stay as GB2312 bytes.
    qv::CallWebService(server.Url(), "Notify",
                       kDeclaration + "<Request user=\"Łódź 张三\">🙂</Request>", response);
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].Body,
              qv::WideToCodePage(kDeclaration +
                                     "<Request user=\"&#x141;ód&#x17A; 张三\">&#x1F642;</Request>",
                                 936));

    try {
        // Inside CDATA a reference would be read literally, so the call raises naming the
        // character before anything is sent.
        qv::CallWebService(server.Url(), "Notify",
                           kDeclaration + "<Request><![CDATA[Łódź]]></Request>", response);
        ADD_FAILURE() << "a character in a CDATA section that GB2312 lacks is sent";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("has no U+0141 'Ł' (character"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(server.Received().size(), 1u) << "nothing more reached the service";
}

TEST(XmlKit, CallWebServiceFailuresRaise)
{
    qvtest::LoopbackHttpServer notFound(404, "<html/>", "text/html");
    std::string response = "old";
    // A 404 raises and clears the response; a 500 answer comes back as the response without
    // raising, and a refused connection raises naming the host and port.
    EXPECT_THROW(qv::CallWebService(notFound.Url(), "Notify", "<R/>", response), std::runtime_error);
    EXPECT_EQ(response, "");

    qvtest::LoopbackHttpServer fault(500, "<Fault>bad</Fault>");
    qv::CallWebService(fault.Url(), "Notify", "<R/>", response);
    EXPECT_EQ(response, "<Fault>bad</Fault>");

    try {
        qv::CallWebService("http://127.0.0.1:1/none", "Notify", "<R/>", response);
        FAIL() << "a refused connection must raise";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("127.0.0.1:1"), std::string::npos) << error.what();
    }
}

TEST(XmlKit, TheOutsideLibraryWritesOnlyIntoAFileItCreated)
{
    qvtest::TempFolder temp;
    qvtest::LoopbackHttpServer server(200, "<Answer/>");
    // The library is called directly: its last argument is the answer file, it returns 0 on
    // success and otherwise leaves the reason in CallWebServiceLastError.
    const auto library = qv::Library::Open("CallWebService.dll");
    const auto call = library->Function<int (*)(const char*, const char*, const char*, const char*)>("CallWebServiceFx");
    const auto lastError = library->Function<const char* (*)()>("CallWebServiceLastError");
    ASSERT_TRUE(call && lastError);

    const std::string victim = temp.Write("victim.txt", "keep me");
    std::filesystem::create_symlink(victim, temp / "link");
    std::filesystem::create_symlink(temp / "made-through-link", temp / "dangling");
    // An existing file, a link to one and a dangling link are each refused before anything is
    // sent; the dangling link's target is not created and the linked file keeps its text.
    for (const std::string& taken : {victim, temp / "link", temp / "dangling"}) {
        EXPECT_NE(call(server.Url().c_str(), "Notify", "<R/>", taken.c_str()), 0) << taken;
        EXPECT_NE(std::string(lastError()).find(taken + " exists already"), std::string::npos) << lastError();
    }
    EXPECT_EQ(qvtest::TempFolder::Read(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(temp / "made-through-link"));
    EXPECT_TRUE(server.Received().empty()) << "nothing is sent when the answer could not be kept";

    const std::string fresh = temp / "answer.tmp";
    // A fresh path is created with owner read and write only.
    EXPECT_EQ(call(server.Url().c_str(), "Notify", "<R/>", fresh.c_str()), 0) << lastError();
    EXPECT_EQ(qvtest::TempFolder::Read(fresh), "<Answer/>");
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(XmlKit, CallWebServiceFailsWhenItsAnswerFileIsTaken)
{
    qvtest::TempFolder temp;
    qvtest::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    qvtest::LoopbackHttpServer server(200, "<Answer/>");
    // Every answer file name of the next two seconds is taken by a link to
    // another file, as someone sharing the temporary folder could do.
    const std::string victim = temp.Write("victim.txt", "keep me");
    const double now = qv::Now();
    // 4000 steps of half a millisecond cover two seconds; each step adds halfMs/2 milliseconds as
    // a fraction of the 86400000 in a day.
    for (int halfMs = 0; halfMs < 4000; ++halfMs) {
        std::error_code taken; // two moments may give the same name
        std::filesystem::create_symlink(victim, temp / AnswerFileNameAt(now + halfMs / 2.0 / 86400000.0), taken);
    }
    // Counted after the links are made, so the count after the call shows whether it left any file
    // behind.
    const std::size_t entries = EntryCount(temp.Path());

    std::string response = "old";
    try {
        // Every name the call can pick is taken, so it raises, clears the response and leaves the
        // linked file and the folder as they were.
        qv::CallWebService(server.Url(), "Notify", "<R/>", response);
        FAIL() << "the call wrote its answer through a link";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("exists already"), std::string::npos) << error.what();
    }
    EXPECT_EQ(response, "");
    EXPECT_EQ(qvtest::TempFolder::Read(victim), "keep me");
    EXPECT_EQ(EntryCount(temp.Path()), entries) << "what was there is left as it was";
}
