#include "forms/report/GeneConditionDialog.h"

namespace qv {

// Until the date condition dialog joins the client no scheme is named, so
// nothing is saved.
GeneConditionAnswer ShowGeneCondition(TfrmBaseGene&, const QString&, int)
{
    return {};
}

} // namespace qv
