/*
 * Opens the date condition dialog and unpacks its three-element answer; Replace is true only when
 * the third element is a Boolean true.
 */
#include "forms/report/GeneConditionDialog.h"

#include "dates/GeneCondition.h"
#include "forms/base/VariantText.h"

namespace qv {

GeneConditionAnswer ShowGeneCondition(TfrmBaseGene& form, const QString& dateFields, int skipped)
{
    const Variant answer = TfrmGeneCondition::Open(dateFields, form, skipped);
    GeneConditionAnswer result;
    result.SchemeName = TextOrEmpty(answer[0]);
    result.FieldList = TextOrEmpty(answer[1]);
    result.Replace = answer[2].Type() == VarType::Boolean && answer[2].ToBool();
    return result;
}

} // namespace qv
