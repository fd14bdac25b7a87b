// Placeholder bodies; the lookups arrive with their own change.
#include "forms/base/BaseGene.h"

namespace qv {

void TfrmBaseGene::PickPhrase(TWinControl*) {}
void TfrmBaseGene::OpenLookup(const QString&, const QString&, const Variant&, const QString&, bool, Variant& result)
{
    result = Variant();
}
void TfrmBaseGene::SelectPanelLookup(TWinControl*, const QString&, const QString&, const Variant&, const QString&,
                                     bool)
{
}
QString TfrmBaseGene::DatePick(const QString&, bool) { return {}; }
bool TfrmBaseGene::CheckField(const QString&, const QString&, const QString&, int, Variant&, const Variant&)
{
    return false;
}

} // namespace qv
