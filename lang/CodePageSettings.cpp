#include "lang/CodePageSettings.h"

#include "platform/core/CodePage.h"

namespace qv {

namespace {
CodePageSettingsReader& Reader()
{
    static CodePageSettingsReader reader;
    return reader;
}
} // namespace

int ComputeUIKind(const std::string& uiCodePage, const std::string& systemCodePage)
{
    if (uiCodePage == "950")
        return 2;
    if (uiCodePage == "936" && systemCodePage == "950")
        return 4;
    return 0;
}

int ComputeDBKind(const std::string& uiCodePage, const std::string& dbCodePage)
{
    if (uiCodePage == "950" && dbCodePage == "936")
        return 2;
    if (uiCodePage == "936" && dbCodePage == "950")
        return 1;
    return 0;
}

CodePageSettings DefaultCodePageSettings()
{
    CodePageSettings settings;
    settings.SystemCodePage = SystemCodePage();
    settings.UICodePage = settings.SystemCodePage;
    settings.DBCodePage = "936";
    settings.UIKind = ComputeUIKind(settings.UICodePage, settings.SystemCodePage);
    settings.DBKind = ComputeDBKind(settings.UICodePage, settings.DBCodePage);
    return settings;
}

void SetCodePageSettingsReader(CodePageSettingsReader reader)
{
    Reader() = std::move(reader);
}

CodePageSettings ReadCodePageSettings(int designType)
{
    return Reader() ? Reader()(designType) : DefaultCodePageSettings();
}

} // namespace qv
