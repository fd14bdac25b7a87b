#pragma once

#include "forms/base/QVForm.h"

namespace qv {

// The small dialogs of the report forms: a dialog border, the plug-in's
// font, F2, F3 and F4 (or the messages that stand for them) handed to three
// overridable slots, and Enter moving on to the next control. A dialog
// converts its own texts when it is created and shows its owner form's
// caption.
class TfrmQVDialog : public TQVForm
{
    Q_OBJECT

public:
    explicit TfrmQVDialog(TComponent* owner);
    ~TfrmQVDialog() override;

    // The messages that stand for F2 (sent by F2 buttons), F3 and F4 pressed
    // in the control passed with them.
    static constexpr int WM_KEY_F2 = WM_USER + 10;
    static constexpr int WM_KEY_F3 = WM_USER + 11;
    static constexpr int WM_KEY_F4 = WM_USER + 12;

    // F2, F3 and F4 in a control; the base versions give it the focus.
    virtual void HandleKeyF2(Word& key, TWinControl* control);
    virtual void HandleKeyF3(Word& key, TWinControl* control);
    virtual void HandleKeyF4(Word& key, TWinControl* control);

    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, QChar& key);

protected:
    void DoCreate() override;
    void DoShow() override;
    int HandleMessage(int message, TObject* param) override;

private:
    void TakeOwnerCaption();
    static void FocusIfPossible(TWinControl* control);
};

} // namespace qv
