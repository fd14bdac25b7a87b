#pragma once

#include "platform/vcl/Font.h"
#include "platform/vcl/VclExport.h"

#include <QObject>

namespace qv {

class TForm;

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

} // namespace qv
