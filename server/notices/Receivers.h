#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace halvex::server::notices {

// A receiver of a job's completion notice, from the receiver XML the form
// sends as sEnvSetting[12]:
//   <?xml version="1.0" encoding="GB2312"?><Root><R1 ID=".." Name=".." Mob=".."
//   Mail=".." Type="1" Msg="YNY"/>...</Root>
// Msg's letters by position: 1 the user's inbox, 2 a short text message, 3 a
// mail; a missing position counts as "N".
struct Receiver
{
    std::string Element; // R1, R2, ...
    std::string Id;
    std::string Name;
    std::string Mobile;
    std::string Mail;
    std::string Type;
    bool Inbox = false;
    bool Sms = false;
    bool ByMail = false;
};

class EReceiverError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The receivers in document order; none for "" or "N". The text is Unicode
// (the request's texts are decoded when it is stored), whatever encoding the
// declaration names. Raises EReceiverError for a text that is no receiver
// list.
std::vector<Receiver> ParseReceivers(const std::string& xml);

} // namespace halvex::server::notices
