/*
 * Runs the receiver dialog modally over the owner, loaded with the given XML; cancelling returns
 * that XML unchanged, and confirming returns the dialog's new XML.
 */
#include "forms/report/ReceiverChoice.h"

#include "forms/report/QvNotify.h"

#include <memory>

namespace qv {

QString ChooseReceivers(TForm& owner, const QString& receivers, const QString& portalStartup,
                        const QString& portalService)
{
    std::unique_ptr<TfrmNotify> dialog(
        CreateForm<TfrmNotify>(&owner, portalStartup, portalService));
    dialog->LoadReceivers(receivers);
    return dialog->ShowModal() == mrOk ? dialog->ReceiverXml : receivers;
}

} // namespace qv
