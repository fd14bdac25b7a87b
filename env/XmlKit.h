#pragma once

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// XML documents for the requests to and answers from the portal's web
// service. Documents hold UTF-8 text; a declared encoding such as GB2312
// describes the bytes on the wire, which are decoded before parsing.

class EXmlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using XmlDocument = pugi::xml_document;
using XmlNode = pugi::xml_node;

std::unique_ptr<XmlDocument> NewXmlDocument();
// The document of a text, unchanged; raises EXmlError with the place of a fault.
std::unique_ptr<XmlDocument> LoadXmlText(std::string_view text);
// The document of bytes in the encoding their declaration names (GB2312, GBK,
// BIG5, UTF-8), or in UTF-8 when they are valid UTF-8.
std::unique_ptr<XmlDocument> LoadXmlBytes(std::string_view bytes);
// Bytes in the declared encoding as UTF-8 text.
std::string DecodeXmlBytes(std::string_view bytes);
// The encoding that the XML declaration at the start names, lower case;
// empty when there is none.
std::string DeclaredXmlEncoding(std::string_view text);

// The text with the XML declaration (encoding GB2312) and the document type
// that defines the entity stdd, each added where it is missing.
std::string CompleteXmlText(std::string_view text);
std::unique_ptr<XmlDocument> LoadCompletedXml(std::string_view text);
// The document as text, without added white space.
std::string XmlDocumentText(const XmlDocument& document);

// The first node the path selects below the parent ("//Record",
// "Field[@name='Id']"); when there is none and create is set, a new element
// of that name appended as the parent's last child; else an empty node.
XmlNode GetChildElement(XmlNode parent, std::string_view path, bool create);
// The attribute's value; the empty text when it is missing.
std::string GetAttributeText(XmlNode node, std::string_view name);
void SetAttributeText(XmlNode node, std::string_view name, std::string_view value);

// Calls the web service through the outside library CallWebService.so, which
// writes the answer into a temporary file that it creates new. A missing
// library or entry point leaves the response empty; a failed call raises,
// among others when a file of the answer file's name exists already (it is
// left as it is).
void CallWebService(const std::string& address, const std::string& operation, const std::string& request,
                    std::string& response);
// The name of the temporary answer file of a call made now.
std::string WebServiceAnswerFileName();
// Called before the outside call when the program was started with the last
// argument "T", to let a developer attach a tracer; by default it waits for
// nothing and only says so on standard error.
void SetTracePause(std::function<void(const std::string& message)> pause);

} // namespace qv
