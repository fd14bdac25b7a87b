#pragma once

#include "platform/vcl/VclExport.h"

#include <QString>

#include <vector>

namespace qv {

// An edit mask in the class library's format "mask;save-literals;blank"
// and the texts a masked edit derives from its typed characters.
//
// The mask characters: L/l a letter, A/a a letter or digit, C/c any
// character, 0/9 a digit, # a digit or sign (upper case: required); > and <
// switch to upper and lower case, <> back; \ takes the next character as a
// literal; a leading ! keeps typed text to the right. Everything else is a
// literal. The edit text shows empty positions as the blank character; the
// Text drops trailing empty positions (leading ones under !), shows the
// others as spaces, and keeps the literals only when they are saved: a
// cleared edit under "9999/99/99;1;_" has the text "    /  /  ".
class QV_VCL_EXPORT TEditMask
{
public:
    TEditMask() = default;
    explicit TEditMask(const QString& mask);

    bool IsMasked() const { return !m_slots.empty(); }
    QString Mask() const { return m_mask; }
    bool SaveLiterals() const { return m_saveLiterals; }
    QChar Blank() const { return m_blank; }
    bool ReverseDirection() const { return m_reverse; }
    int Length() const { return int(m_slots.size()); }
    bool IsLiteral(int position) const { return m_slots.at(std::size_t(position)).Literal; }

    // Whether the character may stand at the position, and as what (after
    // the case rule); null when it may not.
    QChar Accept(int position, QChar c) const;

    // The typed characters, one per position (null for empty positions and
    // for literals).
    using Chars = std::vector<QChar>;
    Chars Empty() const { return Chars(m_slots.size()); }
    QString EditText(const Chars& chars) const;
    QString Text(const Chars& chars) const;
    // Reads a text as Text gives it (with literals when they are saved).
    Chars FromText(const QString& text) const;
    // Reads a text as the edit shows it, literals and blanks included.
    Chars FromEditText(const QString& text) const;
    bool IsComplete(const Chars& chars) const;

private:
    struct Slot
    {
        bool Literal = true;
        QChar Char;        // the literal
        char Kind = 0;     // L A C 0 # (required in upper case, see Required)
        bool Required = false;
        int CaseRule = 0;  // 1 upper, -1 lower
    };
    Chars Place(const QString& raw) const;

    QString m_mask;
    std::vector<Slot> m_slots;
    bool m_saveLiterals = true;
    QChar m_blank = QLatin1Char('_');
    bool m_reverse = false;
};

} // namespace qv
