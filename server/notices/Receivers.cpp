/*
 * Turns a job's receiver list, XML whose root element is <Root>, into one Receiver per child
 * element in document order, copying its attributes and splitting its Msg letters into the three
 * channel flags.
 */
#include "server/notices/Receivers.h"

#include <pugixml.hpp>

#include <cstring>

namespace halvex::server::notices {

std::vector<Receiver> ParseReceivers(const std::string& xml)
{
    std::vector<Receiver> receivers;
    // Only leading white space is skipped, so "N" must also end the text: " N" gives no receivers,
    // while "N " goes on to the XML parser.
    const auto first = xml.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || xml.substr(first) == "N")
        return receivers;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw EReceiverError(std::string("The receiver list is no XML: ") + parsed.description() +
                             " at offset " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "Root") != 0)
        throw EReceiverError(std::string("The receiver list's root is <") + root.name() +
                             ">, not <Root>");
    for (const pugi::xml_node element : root.children()) {
        if (element.type() != pugi::node_element)
            continue;
        Receiver r;
        r.Element = element.name();
        // A missing attribute reads as an empty string, so no receiver is dropped here for lacking
        // one.
        r.Id = element.attribute("ID").value();
        r.Name = element.attribute("Name").value();
        r.Mobile = element.attribute("Mob").value();
        r.Mail = element.attribute("Mail").value();
        r.Type = element.attribute("Type").value();
        const std::string msg = element.attribute("Msg").value();
        // Each position is tested on its own: Msg="YNY" sets Inbox and ByMail but not Sms, "Y"
        // sets Inbox only, and any letter but an upper-case Y, lower-case y included, means no.
        r.Inbox = msg.size() > 0 && msg[0] == 'Y';
        r.Sms = msg.size() > 1 && msg[1] == 'Y';
        r.ByMail = msg.size() > 2 && msg[2] == 'Y';
        receivers.push_back(std::move(r));
    }
    return receivers;
}

} // namespace halvex::server::notices
