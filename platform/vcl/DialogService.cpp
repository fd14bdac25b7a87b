/*
 * Routes every message box and modal form through one replaceable service held in a function-local
 * shared pointer: Dialogs() hands out whatever SetDialogService last installed, and installing
 * null puts back a fresh Qt service. The Qt service builds a QMessageBox from a MessageDialog,
 * maps each button to a Qt role and each click back to a modal result, and on the offscreen
 * platform prints the box to standard error instead. The scripted service pops prepared answers
 * from queues and records every dialog it is asked to show. CreateMessageDialog and MessageDlg
 * build the standard box from a type and a button bit set.
 */
#include "platform/vcl/DialogService.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Form.h"

#include <QPushButton>
#include <QGuiApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

std::shared_ptr<DialogService>& Installed()
{
    // Created on first use, so the Qt service is in force until SetDialogService replaces it;
    // Dialogs() dereferences this without a check, and SetDialogService never leaves it null.
    static std::shared_ptr<DialogService> service = std::make_shared<QtDialogService>();
    return service;
}

// The order buttons are added in, whatever the order of bits in the set: CreateMessageDialog walks
// this, so mbYesNoCancel gives Yes, No, Cancel.
constexpr TMsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK,       mbCancel,   mbAbort, mbRetry,
                                       mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
    case mbYesToAll:
    case mbAll: return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll: return QMessageBox::NoRole;
    case mbOK: return QMessageBox::AcceptRole;
    case mbCancel:
    case mbAbort: return QMessageBox::RejectRole;
    case mbHelp: return QMessageBox::HelpRole;
    // Retry and Ignore have no role of their own and land here.
    default: return QMessageBox::ActionRole;
    }
}

} // namespace

QString ButtonName(TMsgDlgBtn button)
{
    // Indexed by the enumerator's value, so the entries must follow TMsgDlgBtn's order.
    static const char* const names[] = {"Yes",   "No",  "OK",      "Cancel",   "Abort", "Retry",
                                        "Ignore", "All", "NoToAll", "YesToAll", "Help"};
    return QString::fromLatin1(names[button]);
}

int ButtonResult(TMsgDlgBtn button)
{
    // Same order as TMsgDlgBtn; Help has no modal result of its own and maps to mrNone.
    static const int results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll,
                                  mrYesToAll, mrNone};
    return results[button];
}

DialogService::~DialogService() = default;

int QtDialogService::ShowMessage(const MessageDialog& dialog)
{
    // Without a screen nobody can answer: the box is written to standard
    // error and answered as a user closing it would.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "[message box] %s: %s\n", qPrintable(dialog.Caption), qPrintable(dialog.Text));
        // With exactly one button that button's result is returned, so an OK-only box gives mrOk;
        // with more buttons the answer is mrCancel.
        return dialog.ButtonCaptions.size() == 1 ? ButtonResult(dialog.ButtonCaptions.front().first) : mrCancel;
    }
    return RunMessageBox(dialog);
}

int RunMessageBox(const MessageDialog& dialog)
{
    // An owner without a widget, or no owner, gives a box with no parent.
    QMessageBox box(dialog.Owner && dialog.Owner->Widget() ? dialog.Owner->Widget() : nullptr);
    box.setWindowTitle(dialog.Caption);
    box.setText(dialog.Text);
    box.setFont(dialog.Font);
    switch (dialog.Type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const auto& [button, caption] : dialog.ButtonCaptions) {
        // An empty caption falls back to the button's English name.
        QAbstractButton* qtButton = box.addButton(caption.isEmpty() ? ButtonName(button) : caption, RoleOf(button));
        // The object name is always the button name, whatever the caption shown.
        qtButton->setObjectName(ButtonName(button));
        if (button == mbHelp) {
            // The box closes on any of its buttons; Help asks for help and
            // leaves the box open for the user's answer.
            QObject::disconnect(qtButton, &QAbstractButton::clicked, nullptr, nullptr);
            // Capturing dialog by reference holds because exec runs inside this call.
            QObject::connect(qtButton, &QAbstractButton::clicked, &box, [&dialog] {
                if (dialog.OnHelp)
                    Guarded(nullptr, dialog.OnHelp);
            });
            continue;
        }
        // Only closing buttons are paired with results; the list is searched once exec returns.
        results.emplace_back(qtButton, ButtonResult(button));
    }
    box.exec();
    for (const auto& [qtButton, result] : results)
        if (box.clickedButton() == qtButton)
            return result;
    // Reached when none of the listed buttons was the one clicked.
    return mrCancel;
}

int QtDialogService::ShowModal(TForm& form)
{
    return form.RunModalLoop();
}

int ScriptedDialogService::ShowMessage(const MessageDialog& dialog)
{
    int result = mrCancel;
    const bool hasHelp = std::any_of(dialog.ButtonCaptions.begin(), dialog.ButtonCaptions.end(),
                                     [](const auto& entry) { return entry.first == mbHelp; });
    // Each leading mrNone answer stands for a Help press, but only for a box that has Help; OnHelp
    // is called directly here, not through Guarded. For a box without Help an mrNone answer is
    // returned as the result.
    while (hasHelp && !m_messageAnswers.empty() && m_messageAnswers.front() == mrNone) {
        m_messageAnswers.pop_front();
        if (dialog.OnHelp)
            dialog.OnHelp();
    }
    if (!m_messageAnswers.empty()) {
        result = m_messageAnswers.front();
        m_messageAnswers.pop_front();
    } else if (dialog.ButtonCaptions.size() == 1) {
        result = ButtonResult(dialog.ButtonCaptions.front().first);
    }
    // Recorded with an empty form name, which marks a message box in Shown().
    m_shown.push_back({dialog, QString(), result});
    return result;
}

int ScriptedDialogService::ShowModal(TForm& form)
{
    // A form is recorded as a MessageDialog carrying only its caption and owner.
    MessageDialog seen;
    seen.Caption = form.Caption();
    seen.Owner = &form;
    int result = mrCancel;
    if (!m_formAnswers.empty()) {
        FormAnswer answer = std::move(m_formAnswers.front());
        m_formAnswers.pop_front();
        // The answer fills the live form; its return value is also written as the form's modal
        // result. Without a prepared answer the form is never run and the result is mrCancel.
        result = answer(form);
        form.SetModalResult(result);
    }
    m_shown.push_back({seen, form.Name(), result});
    return result;
}

DialogService& Dialogs()
{
    return *Installed();
}

std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service)
{
    std::shared_ptr<DialogService> previous = Installed();
    // Null installs a new Qt service, not the one that stood before; the replaced service is
    // returned so ScopedDialogService can put it back.
    Installed() = service ? std::move(service) : std::make_shared<QtDialogService>();
    return previous;
}

MessageDialog CreateMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Indexed by TMsgDlgType, in its order.
    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm", ""};
    MessageDialog dialog;
    dialog.Text = text;
    dialog.Type = type;
    dialog.ButtonSet = buttons;
    dialog.Caption = QString::fromLatin1(captions[type]);
    // Bits above mbHelp are not in kButtonOrder and are dropped; each button gets an empty
    // caption, so the box shows its name.
    for (TMsgDlgBtn button : kButtonOrder)
        if (buttons & (1u << button))
            dialog.ButtonCaptions.emplace_back(button, QString());
    return dialog;
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Goes through whichever service is installed, so a scripted service answers it too.
    return Dialogs().ShowMessage(CreateMessageDialog(text, type, buttons));
}

} // namespace qv
