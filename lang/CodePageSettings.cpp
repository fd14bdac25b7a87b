#include "lang/CodePageSettings.h"


namespace qv {

namespace {
CodePageSettingsReader& Reader()
{
    static CodePageSettingsReader reader;
    return reader;
}
} // namespace

namespace {
CodePageSettings FromReader(const THalvexIniBase& ini)
{
    return {ini.SystemCodePage, ini.UICodePage, ini.DBCodePage, ini.UIKind, ini.DBKind};
}
} // namespace

CodePageSettings ConfiguredCodePageSettings(int designType)
{
    // A missing registry key or file leaves the reader's defaults: the
    // system's code page for the interface, 936 for the data.
    if (designType == 1)
        return FromReader(THalvexIniS());
    return FromReader(THalvexIniC());
}

void SetCodePageSettingsReader(CodePageSettingsReader reader)
{
    Reader() = std::move(reader);
}

CodePageSettings ReadCodePageSettings(int designType)
{
    return Reader() ? Reader()(designType) : ConfiguredCodePageSettings(designType);
}

} // namespace qv
