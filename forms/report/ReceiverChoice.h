#pragma once

#include <QString>

namespace qv {

class TForm;

// Lets the user choose who is told when a job is done: takes the receiver
// XML and the two portal settings, and answers the receiver XML chosen, or
// the one it was given when the user cancels.
QString ChooseReceivers(TForm& owner, const QString& receivers, const QString& portalStartup,
                        const QString& portalService);

} // namespace qv
