/*
 * Sends the lookup request to the control's parent form, or else to its owner if that is a form;
 * otherwise nothing is sent.
 */
#include "controls/LookupRequest.h"

#include "platform/vcl/Form.h"

namespace qv {

void SendLookupRequest(TWinControl* control)
{
    if (!control)
        return;
    TForm* form = control->ParentForm();
    if (!form)
        form = qobject_cast<TForm*>(control->Owner());
    if (form)
        form->SendMessage(TForm::WM_LOOKUP_REQUEST, control);
}

} // namespace qv
