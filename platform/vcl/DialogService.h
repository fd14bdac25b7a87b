#pragma once

#include "platform/vcl/VclExport.h"
#include "platform/vcl/VclTypes.h"

#include <QFont>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

class TForm;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
// A set of buttons, one bit per TMsgDlgBtn.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons Buttons(std::initializer_list<TMsgDlgBtn> list)
{
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : list)
        set |= 1u << b;
    return set;
}
inline constexpr TMsgDlgButtons mbOKCancel = (1u << mbOK) | (1u << mbCancel);
inline constexpr TMsgDlgButtons mbYesNoCancel = (1u << mbYes) | (1u << mbNo) | (1u << mbCancel);

// The name of a button ("OK", "Cancel", "NoToAll" ...) and its modal result.
QV_VCL_EXPORT QString ButtonName(TMsgDlgBtn button);
QV_VCL_EXPORT int ButtonResult(TMsgDlgBtn button);

// Everything a message box shows, as the answerer sees it.
struct MessageDialog
{
    QString Text;
    QString Caption;
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons ButtonSet = 1u << mbOK;
    // Caption per button, in the order the buttons stand; empty captions
    // are the platform's own.
    std::vector<std::pair<TMsgDlgBtn, QString>> ButtonCaptions;
    QFont Font;
    TForm* Owner = nullptr;
    // Called when the user presses Help; the box stays open.
    std::function<void()> OnHelp;
};

// The one way message boxes and modal forms are shown. The production
// service opens real windows; tests and scripted sessions install their own.
class QV_VCL_EXPORT DialogService
{
public:
    virtual ~DialogService();
    // Returns the modal result of the button chosen.
    virtual int ShowMessage(const MessageDialog& dialog) = 0;
    // Runs the form modally and returns its modal result.
    virtual int ShowModal(TForm& form) = 0;
};

// Shows the box as a real window and returns the modal result of the button
// chosen (the production service's own box, also without its offscreen
// fallback).
QV_VCL_EXPORT int RunMessageBox(const MessageDialog& dialog);

// Real Qt windows: QMessageBox and the form's own modal loop.
class QV_VCL_EXPORT QtDialogService : public DialogService
{
public:
    int ShowMessage(const MessageDialog& dialog) override;
    int ShowModal(TForm& form) override;
};

// Answers from a script, in order: a button for a message box, a function
// for a modal form (it fills the form and returns the modal result). Every
// dialog is recorded; one without a prepared answer is answered with
// Cancel (or the only button it has). An answer of mrNone to a box with a
// Help button presses Help, and the box takes the next answer.
class QV_VCL_EXPORT ScriptedDialogService : public DialogService
{
public:
    using FormAnswer = std::function<int(TForm& form)>;
    struct Record
    {
        MessageDialog Message;
        QString FormName; // empty for a message box
        int Result = 0;
    };

    void AnswerMessage(int modalResult) { m_messageAnswers.push_back(modalResult); }
    void AnswerModal(FormAnswer answer) { m_formAnswers.push_back(std::move(answer)); }
    const std::vector<Record>& Shown() const { return m_shown; }

    int ShowMessage(const MessageDialog& dialog) override;
    int ShowModal(TForm& form) override;

private:
    std::deque<int> m_messageAnswers;
    std::deque<FormAnswer> m_formAnswers;
    std::vector<Record> m_shown;
};

// The service in force (the production one until another is installed).
QV_VCL_EXPORT DialogService& Dialogs();
// Installs a service and returns the one it replaces; null restores the
// production service.
QV_VCL_EXPORT std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service);

// Installs a service for the life of the object.
class ScopedDialogService
{
public:
    explicit ScopedDialogService(std::shared_ptr<DialogService> service)
        : m_previous(SetDialogService(std::move(service)))
    {
    }
    ~ScopedDialogService() { SetDialogService(m_previous); }
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    std::shared_ptr<DialogService> m_previous;
};

// The platform's standard message dialog: the buttons in their fixed order,
// the caption named after the type.
QV_VCL_EXPORT MessageDialog CreateMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
QV_VCL_EXPORT int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

} // namespace qv
