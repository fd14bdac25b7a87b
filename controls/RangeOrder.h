#pragma once

#include "controls/SelectPanel.h"

namespace qv {

// The rules by which a selection panel puts its two bounds in order.
struct RangeRules
{
    TSelectPanel::TValueType ValueType = TSelectPanel::vt_String;
    TSelectPanel::TDateType DateType = TSelectPanel::dt_NoneCare;
    QString DateSign = QStringLiteral("/");
    bool AutoChangeDateSite = true;
    bool UseDiscard = false;
    QString Discard;
    QString BlankText;
};

// Orders the two (already trimmed, non-empty) bounds in place: exchanges them
// when the beginning is greater by the value type. A float's texts are
// rewritten as whole part "." fraction first.
void OrderRange(QString& begin, QString& end, const RangeRules& rules);

// A date text read by the date type and sign, as days since 1899-12-30; 0
// for no date or one that cannot be read. A text with one sign lacks its
// day, which is taken as the first.
double ReadRangeDate(const QString& text, TSelectPanel::TDateType type, const QString& sign, const QString& blank);

// A float bound as whole part "." fraction, each trimmed; a part that is no
// number becomes 0, and the fraction keeps its leading zeros.
QString NormaliseFloatText(const QString& text);

} // namespace qv
