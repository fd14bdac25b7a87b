/*
 * Drops the last character when a sign follows the first position, and passes a change on only for
 * a text that is not blank.
 */
#include "controls/QvSpinEdit.h"

#include <QLineEdit>

namespace qv {

void TQvSpinEdit::Change()
{
    if (m_trimming)
        return;
    QString text = Text();
    for (QChar sign : {QLatin1Char('+'), QLatin1Char('-')})
        if (text.indexOf(sign) > 0)
            text.chop(1);
    if (text != Text()) {
        // Stops the Change raised by SetText from trimming again.
        m_trimming = true;
        const int caret = qMin(Editor()->cursorPosition(), int(text.size()));
        SetText(text);
        Editor()->setCursorPosition(caret);
        m_trimming = false;
    }
    if (!text.trimmed().isEmpty())
        TSpinEdit::Change();
}

} // namespace qv
