// Texts on their way to the report server. Our report server stores Unicode
// and says so when asked; the texts then travel exactly as the user typed or
// picked them, whatever the client's code page. Only toward a server that
// stores code-page bytes are they re-encoded as it expects: the request as
// GBK bytes, schemes through the database conversion.
#include "forms/base/BaseGene.h"

#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "platform/core/CodePage.h"

namespace qv {

bool TfrmBaseGene::ServerStoresUnicode()
{
    if (m_serverTextKind == 0) {
        bool unicode = false;
        if (IsObject(AppServer)) {
            try {
                unicode = TextOrEmpty(OleCall(AppServer, "TextEncoding", {Text(UICodePage())}))
                              .compare(QLatin1String("UNICODE"), Qt::CaseInsensitive) == 0;
            } catch (const std::exception&) {
                // A server without the call stores code-page bytes.
            }
        }
        m_serverTextKind = unicode ? 1 : 2;
    }
    return m_serverTextKind == 1;
}

Variant TfrmBaseGene::ConditionsForServer(const Variant& conditions)
{
    return ServerStoresUnicode() ? conditions : VarFromCodePage(conditions, 936);
}

Variant TfrmBaseGene::ConditionsForLocalRun(const Variant& conditions)
{
    return ServerStoresUnicode() ? conditions : VarToCodePage(conditions, 936);
}

Variant TfrmBaseGene::SchemeTextToServer(const QString& text)
{
    return ServerStoresUnicode() ? Text(text) : QvConverter()->ConvertDBVariantBack(Text(text));
}

QString TfrmBaseGene::SchemeTextFromServer(const Variant& value)
{
    return TextOrEmpty(ServerStoresUnicode() ? value : QvConverter()->ConvertDBVariant(value));
}

} // namespace qv
