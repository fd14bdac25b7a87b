#pragma once

#include "server/ServerSettings.h"

#include <string>

namespace halvex::server::notices {

// The bytes of a short message's text as the SMS gateway takes them: UTF-8,
// or the gateway's charset ([Notices] SmsCharset). A character that charset
// lacks is handled as [Notices] Unrepresentable says: refused (raises naming
// it, and the message is not sent) or written as an escape, which the alert
// log "Notices" counts with the notice it was in. Raises for a charset or a
// policy it does not know.
std::string SmsGatewayText(const std::string& text, const NoticeSettings& settings,
                           const std::string& noticeKey);

} // namespace halvex::server::notices
