/*
 * Routes typing in a masked edit through its mask. MaskLineEdit catches key presses and, when the
 * owner has a mask and is not read-only, turns Backspace, Delete and printable characters into
 * calls on TMaskEdit, leaving moving and confirming keys to the line edit. TMaskEdit keeps one
 * character per mask place in m_chars, and after each change Show rebuilds the shown text from
 * them and places the caret. Setting the text or the mask refills m_chars from the mask; without a
 * mask, calls fall through to TEdit.
 */
#include "platform/vcl/MaskEdit.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/TypingLimit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace qv {

// The line edit of a masked edit: typed characters go through the mask.
class MaskLineEdit : public QLineEdit
{
public:
    void SetOwner(TMaskEdit* owner) { m_owner = owner; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        Guarded(m_owner, [&] { TypeKey(event); });
    }

private:
    void TypeKey(QKeyEvent* event)
    {
        TMaskEdit* edit = m_owner;
        // Without a mask, or when read-only, the key goes to the line edit unchanged, so plain
        // editing behaves as usual.
        if (!edit || !edit->IsMasked() || isReadOnly()) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Backspace: edit->DeleteBackward(); return;
        case Qt::Key_Delete: edit->DeleteForward(); return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // These keys keep the line edit's own handling; the caret they leave is where the next
        // typed character starts.
        case Qt::Key_Escape: QLineEdit::keyPressEvent(event); return;
        default: break;
        }
        const QString text = event->text();
        // Only a printable first character without Ctrl counts as typed, so shortcuts such as
        // Ctrl+C still reach the line edit.
        if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
            edit->TypeChar(text.at(0));
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    TMaskEdit* m_owner = nullptr;
};

TMaskEdit::TMaskEdit(TComponent* owner) : TEdit(owner, new MaskLineEdit)
{
    // Until the owner is set here, the line edit's key handler passes every key straight through.
    static_cast<MaskLineEdit*>(LineEdit())->SetOwner(this);
}

QString TMaskEdit::EditText() const
{
    return IsMasked() ? m_mask.EditText(m_chars) : TEdit::GetText();
}

void TMaskEdit::SetEditText(const QString& text)
{
    if (!IsMasked()) {
        TEdit::SetText(text);
        return;
    }
    m_chars = m_mask.FromEditText(text);
    Show(0);
}

QString TMaskEdit::GetText() const
{
    return IsMasked() ? m_mask.Text(m_chars) : TEdit::GetText();
}

void TMaskEdit::SetText(const QString& text)
{
    if (!IsMasked()) {
        TEdit::SetText(text);
        return;
    }
    m_chars = m_mask.FromText(text);
    Show(0);
}

void TMaskEdit::SetEditMask(const QString& mask)
{
    // The text is read under the old mask before it is replaced, so the new mask can take what
    // fits from it, or the plain text stays when there is no new mask.
    const QString old = GetText();
    m_mask = TEditMask(mask);
    if (IsMasked()) {
        m_chars = m_mask.FromText(old);
        Show(0);
    } else {
        m_chars.clear();
        TEdit::SetText(old);
    }
}

void TMaskEdit::Show(int caret)
{
    QLineEdit* lineEdit = LineEdit();
    const QString shown = m_mask.EditText(m_chars);
    // Setting only when the shown text differs avoids reporting a change that did not happen.
    if (lineEdit->text() != shown)
        TypingLimit::SetText(lineEdit, shown); // reports the change
    // The caret is clamped into the shown text, so a caret asked for past the last place lands at
    // the end.
    lineEdit->setCursorPosition(qBound(0, caret, int(shown.size())));
}

bool TMaskEdit::TypeChar(QChar c)
{
    if (!IsMasked()) {
        LineEdit()->insert(QString(c));
        return true;
    }
    QLineEdit* lineEdit = LineEdit();
    // A selection is cleared place by place, no further than the mask's length, and the caret
    // moves to its start so the typed character replaces it.
    if (lineEdit->hasSelectedText()) {
        const int start = lineEdit->selectionStart();
        for (int i = start; i < start + lineEdit->selectedText().size() && i < m_mask.Length(); ++i)
            m_chars.at(std::size_t(i)) = QChar();
        lineEdit->setCursorPosition(start);
    }
    int position = lineEdit->cursorPosition();
    // Typing the literal that stands at the caret steps over it.
    while (position < m_mask.Length() && m_mask.IsLiteral(position)) {
        if (m_mask.EditText(m_chars).at(position) == c) {
            Show(position + 1);
            return true;
        }
        ++position;
    }
    const QChar accepted = m_mask.Accept(position, c);
    // The character is refused and false returned; a selection cleared above stays cleared.
    if (accepted.isNull())
        return false;
    m_chars.at(std::size_t(position)) = accepted;
    int next = position + 1;
    // The caret skips the literals that follow, so the next typed character lands on a place.
    while (next < m_mask.Length() && m_mask.IsLiteral(next))
        ++next;
    Show(next);
    return true;
}

void TMaskEdit::DeleteBackward()
{
    // Backspace clears the nearest place left of the caret, passing over literals; with none left
    // of it, nothing changes.
    int position = LineEdit()->cursorPosition() - 1;
    while (position >= 0 && m_mask.IsLiteral(position))
        --position;
    if (position < 0)
        return;
    m_chars.at(std::size_t(position)) = QChar();
    Show(position);
}

void TMaskEdit::DeleteForward()
{
    int position = LineEdit()->cursorPosition();
    while (position < m_mask.Length() && m_mask.IsLiteral(position))
        ++position;
    if (position >= m_mask.Length())
        return;
    m_chars.at(std::size_t(position)) = QChar();
    // The caret stays where it was, as Delete leaves it in a plain edit.
    Show(LineEdit()->cursorPosition());
}

} // namespace qv
