/*
 * Implements a multi-line edit on a QPlainTextEdit whose Lines object reads and writes the
 * widget's text each time rather than keeping a copy. GetText returns the text with CR LF line
 * ends, while Lines splits and joins on LF alone. Each textChanged signal of the widget, whether
 * from typing or from setting the lines, reaches OnChange.
 */
#include "platform/vcl/Memo.h"

#include "platform/vcl/Application.h"

#include <QPlainTextEdit>
#include <QTextBlock>

namespace qv {

namespace {
// Lines that live in the memo's widget.
class MemoLines : public TStrings
{
public:
    MemoLines(QObject* parent, QPlainTextEdit* editor) : TStrings(parent), m_editor(editor) {}
    QStringList List() const override
    {
        // An empty document gives no lines at all, where splitting its empty text would give one
        // empty line.
        if (!m_editor || m_editor->document()->isEmpty())
            return {};
        return m_editor->toPlainText().split(QLatin1Char('\n'));
    }
    void SetList(const QStringList& lines) override
    {
        if (m_editor)
            m_editor->setPlainText(lines.join(QLatin1Char('\n')));
        Changed();
    }

private:
    QPointer<QPlainTextEdit> m_editor;
};
} // namespace

TMemo::TMemo(TComponent* owner) : TWinControl(owner)
{
    auto* editor = new QPlainTextEdit;
    // Tab moves focus instead of inserting a tab character.
    editor->setTabChangesFocus(true);
    SetWidget(editor);
    SetBounds(0, 0, 185, 89);
    SetColor(clWindow);
    m_lines = new MemoLines(this, editor);
    QObject::connect(editor, &QPlainTextEdit::textChanged, this, [this] {
        Guarded(this, [&] {
            if (OnChange)
                OnChange(this);
        });
    });
}

QPlainTextEdit* TMemo::Editor() const
{
    return static_cast<QPlainTextEdit*>(Widget());
}

QString TMemo::GetText() const
{
    // Example: lines a and b read back as "a\r\nb".
    return Editor()->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TMemo::SetText(const QString& text)
{
    m_lines->SetText(text);
}

bool TMemo::ReadOnly() const
{
    return Editor()->isReadOnly();
}

void TMemo::SetReadOnly(bool readOnly)
{
    Editor()->setReadOnly(readOnly);
}

void TMemo::SetWordWrap(bool wordWrap)
{
    m_wordWrap = wordWrap;
    Editor()->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle style)
{
    m_scrollBars = style;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    const bool vertical = style == ssVertical || style == ssBoth;
    Editor()->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor()->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int TMemo::CaretLine() const
{
    return Editor()->textCursor().blockNumber();
}

void TMemo::SetCaretLine(int line)
{
    // A negative line is clamped to 0; the caret goes to the start of that line.
    QTextCursor cursor(Editor()->document()->findBlockByNumber(qMax(0, line)));
    Editor()->setTextCursor(cursor);
}

} // namespace qv
