// Placeholder bodies; the field checks arrive with their own change.
#include "forms/base/BaseGene.h"

namespace qv {

void TfrmBaseGene::SetRequiredFields(const QString& list) { RequiredFields = list.trimmed(); }
QString TfrmBaseGene::NormaliseDate(const QString& text) { return text.trimmed(); }
QString TfrmBaseGene::NormaliseYearMonth(const QString& text) { return text.trimmed(); }
QString TfrmBaseGene::DateMask() { return {}; }
QString TfrmBaseGene::YearMonthMask() { return {}; }
QString TfrmBaseGene::BlankDate() { return {}; }
QString TfrmBaseGene::BlankYearMonth() { return {}; }
bool TfrmBaseGene::DateCheck(TComponent*, bool) { return true; }
bool TfrmBaseGene::YearMonthCheck(TComponent*, bool) { return true; }
void TfrmBaseGene::SetDateFields(const QString& list) { DateFields = list.trimmed(); }
bool TfrmBaseGene::CheckRequired(const QString&) { return false; }
void TfrmBaseGene::RecordColors() {}
void TfrmBaseGene::RestoreColors() {}
void TfrmBaseGene::DateFieldEnter(TObject*) {}
void TfrmBaseGene::DateFieldExit(TObject*) {}
void TfrmBaseGene::RequiredExit(TObject*) {}
void TfrmBaseGene::CallRecordedHandler(const HandlerList& list, const QString& key, TObject* sender)
{
    if (auto it = list.find(key); it != list.end() && it->second)
        it->second(sender);
}

} // namespace qv
