/*
 * Gives the process one application object and one screen object, both parented to qApp. The
 * application object routes the focus changes Qt reports to the owning form through Guarded.
 * Errors raised in handlers end in HandleException, which calls the user's OnException or shows a
 * dialog box.
 */
#include "platform/vcl/Application.h"

#include "platform/core/PlatformLog.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Form.h"

#include <QApplication>

#include <cstdio>

namespace qv {

// Parenting to qApp requires that the QApplication already exists, and ties this object's lifetime
// to it.
TApplication::TApplication() : QObject(qApp)
{
    // Qt reports focus changes inside an active window; the forms turn them
    // into enter and exit events of the controls concerned.
    QObject::connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        // The newly focused widget may belong to no control; the walk then ends with null.
        TControl* control = TControl::FromWidget(now);
        while (control && !qobject_cast<TWinControl*>(control))
            control = control->Parent();
        auto* win = qobject_cast<TWinControl*>(control);
        if (!win)
            return;
        // The form itself gaining focus is not tracked, only controls inside it.
        if (TForm* form = win->ParentForm(); form && form != win)
            Guarded(win, [&] { form->TrackFocus(win); });
    });
}

void TApplication::HandleException(QObject* sender)
{
    // Null when called outside a catch block; nothing is handled then.
    const std::exception_ptr error = std::current_exception();
    if (!error)
        return;
    try {
        if (OnException)
            OnException(sender, error);
        else
            ShowException(error);
    } catch (...) {
        // The handler of errors failed as well: nobody is left to show it.
        std::fprintf(stderr, "error while handling an error: %s\n",
                     qPrintable(ExceptionMessage(std::current_exception())));
    }
}

void TApplication::ShowException(const std::exception_ptr& error)
{
    const QString message = ExceptionMessage(error);
    WritePlatformLog("Application", "D", message.toStdString());
    MessageDialog dialog = CreateMessageDialog(message, mtError, 1u << mbOK);
    if (!m_title.isEmpty())
        dialog.Caption = m_title;
    Dialogs().ShowMessage(dialog);
}

QString ExceptionMessage(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("An error without a message was raised.");
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Delivers the events that were posted while the pending ones were handled.
    QCoreApplication::sendPostedEvents();
}

TApplication* Application()
{
    // Created once, on the first call, and deleted along with qApp, its parent.
    static TApplication* application = new TApplication();
    return application;
}

// The three fonts are children of the screen and share its lifetime.
TScreen::TScreen()
    : QObject(qApp), m_iconFont(new TFont(this)), m_hintFont(new TFont(this)), m_menuFont(new TFont(this))
{
}

TScreen* Screen()
{
    static TScreen* screen = new TScreen();
    return screen;
}

} // namespace qv
