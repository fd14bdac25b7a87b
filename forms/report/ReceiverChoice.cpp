#include "forms/report/ReceiverChoice.h"

namespace qv {

// Until the receiver dialog joins the client the list stays as it is.
QString ChooseReceivers(TForm&, const QString& receivers, const QString&, const QString&)
{
    return receivers;
}

} // namespace qv
