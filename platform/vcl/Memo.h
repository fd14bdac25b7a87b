#pragma once

#include "platform/vcl/Strings.h"
#include "platform/vcl/WinControl.h"

class QPlainTextEdit;

namespace qv {

// A multi-line edit whose Lines are read from and written to the widget.
class QV_VCL_EXPORT TMemo : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(qv::TStrings* Lines READ Lines)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(qv::Vcl::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)

public:
    explicit TMemo(TComponent* owner);

    TStrings* Lines() const { return m_lines; }
    QString GetText() const override;
    void SetText(const QString& text) override;
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool wordWrap);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle style);
    // The line of the caret, counted from 0.
    int CaretLine() const;
    void SetCaretLine(int line);

    TNotifyEvent OnChange;

private:
    QPlainTextEdit* Editor() const;
    TStrings* m_lines;
    bool m_wordWrap = true;
    TScrollStyle m_scrollBars = ssNone;
};

} // namespace qv
