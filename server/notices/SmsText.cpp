/*
 * Turns a short message's text into the bytes posted to the SMS gateway: unchanged when no charset
 * is configured or the charset is UTF-8, otherwise encoded under the configured policy, with a log
 * line naming the notice whenever characters had to be escaped.
 */
#include "server/notices/SmsText.h"

#include "env/AlertLog.h"
#include "platform/core/CodePage.h"
#include "platform/core/Unrepresentable.h"

#include <stdexcept>

namespace halvex::server::notices {

std::string SmsGatewayText(const std::string& text, const NoticeSettings& settings,
                           const std::string& noticeKey)
{
    if (settings.SmsCharset.empty())
        return text;
    const int codePage = qv::CodePageOfCharset(settings.SmsCharset);
    if (codePage == 65001)
        return text;
    // A name that maps to no code page, or to one with no charset name of its own, is a settings
    // error and is raised before any text is encoded.
    if (codePage == 0 || qv::CodePageCharset(codePage).empty())
        throw std::runtime_error("[Notices] SmsCharset names no charset this server knows: " +
                                 settings.SmsCharset);
    qv::Unrepresentable policy;
    try {
        policy = qv::ParseUnrepresentable(settings.Unrepresentable);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("[Notices] ") + e.what());
    }
    const qv::OutputBytes out = qv::EncodeForOutput(
        text, codePage, policy, "the SMS gateway (" + settings.SmsCharset + ")");
    if (out.Substituted > 0)
        qv::WriteLog("Notices",
                     "notice " + noticeKey + ": " + std::to_string(out.Substituted) +
                         " character(s) that " + settings.SmsCharset +
                         " lacks sent as \\u escapes, the first " + out.First,
                     "D");
    return out.Bytes;
}

} // namespace halvex::server::notices
