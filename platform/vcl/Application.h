#pragma once

#include "platform/vcl/Font.h"
#include "platform/vcl/VclExport.h"

#include <QObject>

#include <exception>
#include <functional>

namespace qv {

class TForm;

// Replaces the default error handling: called with the control or form whose
// handler raised (may be null) and the exception.
using TExceptionEvent = std::function<void(QObject* sender, const std::exception_ptr& error)>;

// The application object: hint settings and message processing, and the
// bridge that turns Qt's focus changes into the forms' enter and exit events.
class QV_VCL_EXPORT TApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(int HintHidePause READ HintHidePause WRITE SetHintHidePause)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool showHint) { m_showHint = showHint; }
    int HintHidePause() const { return m_hintHidePause; }
    void SetHintHidePause(int ms) { m_hintHidePause = ms; }
    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

    // Handles every pending event and posted request, then returns.
    void ProcessMessages();

    // The default error handling, called from inside a catch block wherever
    // the widget layer calls a handler: OnException when set, else
    // ShowException. Never raises; the program goes on.
    void HandleException(QObject* sender);
    // Shows the error's message in an error box through the dialog service
    // and writes it to the alert log.
    void ShowException(const std::exception_ptr& error);
    TExceptionEvent OnException;

private:
    friend QV_VCL_EXPORT TApplication* Application();
    TApplication();
    bool m_showHint = true;
    int m_hintHidePause = 2500;
    QString m_title;
};

// The screen's fonts that the code conversion gives the font rule.
class QV_VCL_EXPORT TScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qv::TFont* IconFont READ IconFont)
    Q_PROPERTY(qv::TFont* HintFont READ HintFont)
    Q_PROPERTY(qv::TFont* MenuFont READ MenuFont)

public:
    TFont* IconFont() const { return m_iconFont; }
    TFont* HintFont() const { return m_hintFont; }
    TFont* MenuFont() const { return m_menuFont; }

private:
    friend QV_VCL_EXPORT TScreen* Screen();
    TScreen();
    TFont* m_iconFont;
    TFont* m_hintFont;
    TFont* m_menuFont;
};

// The one application and screen object of the process (created on first
// use, after the QApplication).
QV_VCL_EXPORT TApplication* Application();
QV_VCL_EXPORT TScreen* Screen();

// The text of an exception: the message of a standard exception, else a
// fixed text that says the error has no message.
QV_VCL_EXPORT QString ExceptionMessage(const std::exception_ptr& error);

// Runs a handler where Qt calls into the widget layer (signals, events,
// posted calls): whatever it raises ends there, in HandleException, because
// an exception that unwinds through Qt's event loop ends the process.
template <class Fn>
void Guarded(QObject* sender, Fn&& fn) noexcept
{
    try {
        fn();
    } catch (...) {
        Application()->HandleException(sender);
    }
}

// The same for handlers that answer a value: the fallback when they raise.
template <class R, class Fn>
R Guarded(QObject* sender, R fallback, Fn&& fn) noexcept
{
    try {
        return fn();
    } catch (...) {
        Application()->HandleException(sender);
        return fallback;
    }
}

} // namespace qv
