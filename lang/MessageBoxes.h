#pragma once

#include "platform/vcl/DialogService.h"

#include <QString>

namespace qv {

class TForm;
class TWinControl;
class TCodeConverter;

// The Chinese caption of a message-box button by its name ("Yes", "OK",
// "NoToAll" ...); any other name comes back unchanged.
QString ButtonCaption(const QString& buttonName);

// The message box of every condition form.
//
// Quiet (set while the form checks a control before a page change) shows
// nothing but errors and returns 0. The caption is the form's; the buttons
// carry their Chinese captions, in the user's code page, unless the form's
// user interface is code page 437. After an error the focus goes back to
// focusControl when it can take it. converter defaults to the form's
// "QvConverter".
int ShowMessageBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TWinControl* focusControl,
                   TForm* form, bool quiet, const TCodeConverter* converter = nullptr);

// The form's code converter (its component "QvConverter"), or null.
const TCodeConverter* FormConverter(const TForm* form);

} // namespace qv
