/*
 * ShowMessageBox builds a dialog with CreateMessageDialog, gives it the form's caption, button
 * captions from ButtonCaption passed through the converter, and a font from the converter's UI
 * kind, then shows it. After the box closes, it posts a mouse release to the form's active control
 * and returns the focus.
 */
#include "lang/MessageBoxes.h"

#include "lang/CodeConverter.h"
#include "platform/vcl/Form.h"

#include <QApplication>
#include <QMouseEvent>

namespace qv {

QString ButtonCaption(const QString& buttonName)
{
    static const std::pair<const char*, const char*> captions[] = {
        {"Yes", "是(&Y)"},      {"No", "否(&N)"},        {"OK", "确定"},         {"Cancel", "取消"},
        {"Abort", "中断(&A)"},  {"Retry", "重试(&R)"},   {"Ignore", "忽略(&I)"}, {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    // A linear scan over eleven pairs; the name must match exactly, case included.
    for (const auto& [name, caption] : captions)
        if (buttonName == QLatin1String(name))
            return QString::fromUtf8(caption);
    return buttonName;
}

const TCodeConverter* FormConverter(const TForm* form)
{
    if (!form)
        return nullptr;
    return qobject_cast<const TCodeConverter*>(form->FindComponent(QStringLiteral("QvConverter")));
}

int ShowMessageBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TWinControl* focusControl,
                   TForm* form, bool quiet, const TCodeConverter* converter)
{
    if (quiet && type != mtError)
        return 0;
    // An explicit converter wins over the form's own "QvConverter".
    if (!converter)
        converter = FormConverter(form);
    MessageDialog dialog = CreateMessageDialog(text, type, buttons);
    dialog.Owner = form;
    if (form)
        dialog.Caption = form->Caption();
    // Without any converter the captions are still localised, just left unconverted.
    const bool localise = !converter || converter->UICodePage() != QLatin1String("437");
    if (localise)
        for (auto& [button, caption] : dialog.ButtonCaptions) {
            caption = ButtonCaption(ButtonName(button));
            if (converter)
                caption = converter->ConvertUIText(caption);
        }
    TFont font;
    TCodeConverter::ApplyFontRule(converter ? converter->UIKind() : 0, font);
    dialog.Font = font.ToQFont();
    // QPointer reads null if the control or form is destroyed while the modal box runs, so the
    // checks below never touch a deleted object.
    QPointer<TWinControl> focus(focusControl);
    QPointer<TForm> owner(form);
    const int result = Dialogs().ShowMessage(dialog);
    // A control that had the mouse when the box came up gets its button back.
    if (owner && owner->ActiveControl() && owner->ActiveControl()->Widget()) {
        QWidget* widget = owner->ActiveControl()->Widget();
        QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    // Only errors move the focus, and only to a control that still exists and can take it.
    if (type == mtError && focus && focus->CanFocus())
        focus->SetFocus();
    return result;
}

} // namespace qv
