/*
 * Loads, completes, queries and writes XML documents held as pugixml documents, and calls a web
 * service whose answer arrives as XML in a temporary file. Byte input goes through DecodeXmlBytes,
 * which keeps valid UTF-8 and otherwise converts from the encoding declared in the text, before
 * LoadXmlText parses it with declaration and document type kept. CompleteXmlText adds a
 * declaration, document type and encoding attribute to text that lacks them. CallWebService reuses
 * the temporary-folder helper and the decoder, and pauses through the replaceable TracePause when
 * the process's last argument is "T".
 */
#include "env/XmlKit.h"

#include "env/StrUtils.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qv {

namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="GB2312"?>)";
constexpr std::string_view kDocumentType = R"(<!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]>)";
constexpr std::string_view kEncoding = R"( encoding="GB2312")";

// Keeps the declaration and DOCTYPE nodes in the tree, so a loaded document still carries them
// when it is written out again.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype;

std::function<void(const std::string&)>& TracePause()
{
    // The default pause only writes the message to standard error and does not wait; SetTracePause
    // replaces it.
    static std::function<void(const std::string&)> pause = [](const std::string& message) {
        std::cerr << message << "\n";
    };
    return pause;
}

bool StartedForTracing()
{
    // The command line is read from the proc filesystem as arguments separated by zero bytes.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // The final terminator is dropped so the last argument follows the last remaining zero byte:
    // "prog\0t\0" gives "t", which matches, while a bare program name has no argument and never
    // matches.
    if (!all.empty() && all.back() == '\0')
        all.pop_back();
    const std::size_t last = all.rfind('\0');
    return last != std::string::npos && UpperAscii(all.substr(last + 1)) == "T";
}

std::string Stamp17()
{
    const double now = Now();
    const DateParts d = DecodeDate(now);
    const TimeParts t = DecodeTime(now);
    char buffer[32];
    // A four-digit year, then month, day, hour, minute and second with two digits each and
    // milliseconds with three, make the 17 digits.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", d.Year, d.Month, d.Day, t.Hour, t.Minute,
                  t.Second, t.Millisecond);
    return buffer;
}

} // namespace

std::unique_ptr<XmlDocument> NewXmlDocument()
{
    return std::make_unique<XmlDocument>();
}

std::unique_ptr<XmlDocument> LoadXmlText(std::string_view text)
{
    auto document = NewXmlDocument();
    // The text is parsed as UTF-8 whatever its declaration says; an error reports pugixml's byte
    // offset and description.
    const pugi::xml_parse_result result = document->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result)
        throw EXmlError(std::string("XML error at offset ") + std::to_string(result.offset) + ": " + result.description());
    return document;
}

std::string DecodeXmlBytes(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    const int codePage = CodePageOfCharset(DeclaredXmlEncoding(bytes));
    // Text that is not valid UTF-8 is converted from the declared encoding's code page, or from
    // the system ANSI code page when the declaration names none the code-page table knows.
    return CodePageToWide(bytes, codePage != 0 ? codePage : AnsiCodePage());
}

std::string DeclaredXmlEncoding(std::string_view text)
{
    // Only the first 200 characters, lowercased, are searched, so the result is lowercased too:
    // encoding="GB2312" yields "gb2312".
    const std::string head = LowerAscii(text.substr(0, 200));
    const std::size_t end = head.find("?>");
    const std::size_t at = head.find("encoding=");
    // The attribute must sit inside the declaration, before its "?>", with room for the quote
    // character 9 places after "encoding=" starts.
    if (head.find("<?xml") == std::string::npos || at == std::string::npos || at > end || at + 10 > head.size())
        return {};
    const char quote = head[at + 9];
    const std::size_t close = head.find(quote, at + 10);
    return close == std::string::npos ? std::string() : head.substr(at + 10, close - at - 10);
}

std::unique_ptr<XmlDocument> LoadXmlBytes(std::string_view bytes)
{
    return LoadXmlText(DecodeXmlBytes(bytes));
}

std::string CompleteXmlText(std::string_view text)
{
    std::string head(text.substr(0, 100));
    // The head is checked with CRLF pairs removed and blanks trimmed, so a declaration after
    // leading blanks or line breaks still counts.
    head = LowerAscii(ReplaceText(head, "\r\n", "", true));
    const bool declared = head.rfind("<?xml", 0) == 0;
    const bool typed = head.find("<!doctype") != std::string::npos;
    const bool encoded = head.find("encoding=") != std::string::npos;
    std::string result(text);
    if (declared) {
        // Places are taken in the text itself, so blanks before the
        // declaration do not move the insertions into the wrong spot.
        const std::size_t close = result.find("?>", result.find('<'));
        if (close == std::string::npos)
            return result;
        // The document type goes in after "?>" before the encoding goes in before it; the other
        // order would shift the place the first insertion needs. `<?xml version="1.0"?><a/>`
        // becomes the declaration with encoding="GB2312" added, then the document type, then
        // `<a/>`.
        if (!typed)
            result.insert(close + 2, kDocumentType);
        if (!encoded)
            result.insert(close, kEncoding);
        return result;
    }
    // Text without a declaration gets the full GB2312 declaration; the document type is added
    // unless one was found in the head.
    if (!typed)
        return std::string(kDeclaration) + std::string(kDocumentType) + result;
    return std::string(kDeclaration) + result;
}

std::unique_ptr<XmlDocument> LoadCompletedXml(std::string_view text)
{
    return LoadXmlText(CompleteXmlText(text));
}

std::string XmlDocumentText(const XmlDocument& document)
{
    std::ostringstream out;
    // Written as UTF-8 without indentation or line breaks.
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

XmlNode GetChildElement(XmlNode parent, std::string_view path, bool create)
{
    if (!parent)
        throw EXmlError("no parent node to look in");
    try {
        // The path is an XPath expression relative to the parent; the first match is returned.
        const pugi::xpath_node found = parent.select_node(std::string(path).c_str());
        if (found.node())
            return found.node();
    } catch (const pugi::xpath_exception& error) {
        throw EXmlError("bad path '" + std::string(path) + "': " + error.what());
    }
    if (!create)
        return {};
    const std::string name(path);
    // Only a plain name may be created, so an element appended here is found by the same path next
    // time; "Item" is appended as a child, while "a/b" throws.
    if (name.empty() || name.find_first_of("/[]@=()'\" ") != std::string::npos)
        throw EXmlError("cannot create an element named '" + name + "'");
    return parent.append_child(name.c_str());
}

std::string GetAttributeText(XmlNode node, std::string_view name)
{
    // A missing attribute yields empty text.
    return node.attribute(std::string(name).c_str()).value();
}

void SetAttributeText(XmlNode node, std::string_view name, std::string_view value)
{
    if (node.type() != pugi::node_element)
        throw EXmlError("attributes belong to elements only");
    const std::string key(name);
    pugi::xml_attribute attribute = node.attribute(key.c_str());
    // An existing attribute keeps its place and gets the new value; a new one is appended after
    // the element's other attributes.
    if (!attribute)
        attribute = node.append_attribute(key.c_str());
    attribute.set_value(std::string(value).c_str());
}

std::string WebServiceAnswerFileName()
{
    return GetLongTempPath() + "~Zarvo_" + Stamp17() + ".tmp";
}

void SetTracePause(std::function<void(const std::string& message)> pause)
{
    TracePause() = std::move(pause);
}

void CallWebService(const std::string& address, const std::string& operation, const std::string& request,
                    std::string& response)
{
    using CallFx = int (*)(const char*, const char*, const char*, const char*);
    using LastErrorFx = const char* (*)();
    const std::string answerFile = WebServiceAnswerFileName();
    response.clear();
    // The library stays loaded for the rest of the process, as before.
    static const LibHandle library = LoadLibrary("CallWebService.dll");
    if (StartedForTracing())
        TracePause()("跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
    const auto call = reinterpret_cast<CallFx>(GetProcAddress(library, "CallWebServiceFx"));
    // Without the library or its entry point the call does nothing and the response stays empty,
    // with no error.
    if (!library || !call)
        return;
    // A failed call leaves no file of its own behind, and a file of that name
    // that was there before is not ours to remove.
    if (call(address.c_str(), operation.c_str(), request.c_str(), answerFile.c_str()) != 0) {
        // The error text comes from the library when it exports CallWebServiceLastError, otherwise
        // a fixed text is used.
        const auto lastError = reinterpret_cast<LastErrorFx>(GetProcAddress(library, "CallWebServiceLastError"));
        throw std::runtime_error("Web service " + address + " (" + operation + "): " +
                                 (lastError ? lastError() : "the call failed"));
    }
    std::ifstream file(answerFile, std::ios::binary);
    if (!file)
        throw std::runtime_error("Web service " + address + " (" + operation + ") left no answer file " + answerFile);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    // The answer file is closed before it is removed, so the removal never meets an open file.
    std::filesystem::remove(answerFile);
    // The answer bytes go through the same decoding as any XML loaded from bytes.
    response = DecodeXmlBytes(bytes);
}

} // namespace qv
