#include "platform/vcl/Application.h"

#include "platform/vcl/Form.h"

#include <QApplication>

namespace qv {

TApplication::TApplication() : QObject(qApp)
{
    // Qt reports focus changes inside an active window; the forms turn them
    // into enter and exit events of the controls concerned.
    QObject::connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        TControl* control = TControl::FromWidget(now);
        while (control && !qobject_cast<TWinControl*>(control))
            control = control->Parent();
        auto* win = qobject_cast<TWinControl*>(control);
        if (!win)
            return;
        if (TForm* form = win->ParentForm(); form && form != win)
            form->TrackFocus(win);
    });
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

TApplication* Application()
{
    static TApplication* application = new TApplication();
    return application;
}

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
