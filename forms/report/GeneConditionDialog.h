#pragma once

#include <QString>

namespace qv {

class TfrmBaseGene;

// What the date condition dialog answers when a scheme is saved.
struct GeneConditionAnswer
{
    // Empty when the user cancelled: nothing is saved.
    QString SchemeName;
    // The date fields bound to relative-date rules.
    QString FieldList;
    // Replace a scheme of the same name.
    bool Replace = false;
};

// Names the scheme and binds the form's date fields (the comma list, less
// the last `skipped` ones, which belong to the base forms) to rules.
GeneConditionAnswer ShowGeneCondition(TfrmBaseGene& form, const QString& dateFields, int skipped);

} // namespace qv
