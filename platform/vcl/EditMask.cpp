/*
 * Parses a mask string into one slot per position, each a literal character or an input kind with
 * a required flag and a case rule, plus the save-literals flag, blank character and direction. The
 * typed state is a Chars vector of the same length, null where nothing stands; Accept filters each
 * character into it, EditText and Text render it, and FromText and FromEditText read those
 * renderings back. Place puts a literal-free text onto the input positions, from the left or,
 * under !, from the right, and both Text and FromText use it.
 */
#include "platform/vcl/EditMask.h"

namespace qv {

TEditMask::TEditMask(const QString& mask) : m_mask(mask)
{
    QString body = mask;
    // The last two ";" fields, when present, are the save flag and the blank.
    const int last = body.lastIndexOf(QLatin1Char(';'));
    // A ';' escaped by a backslash belongs to the mask itself.
    if (last >= 0 && (last == 0 || body.at(last - 1) != QLatin1Char('\\'))) {
        const QString tail = body.mid(last + 1);
        const int second = body.lastIndexOf(QLatin1Char(';'), last - 1);
        // For "9999/99/99;1;_" the last ';' is at 12 and the other at 10, so the flag is '1', the
        // blank '_' and the body "9999/99/99"; only a one-character save field counts.
        if (second >= 0 && last - second == 2) {
            m_saveLiterals = body.at(second + 1) != QLatin1Char('0');
            // An empty blank field keeps the default blank.
            if (!tail.isEmpty())
                m_blank = tail.at(0);
            body = body.left(second);
        } else if (tail.size() <= 1) {
            m_saveLiterals = tail != QLatin1String("0");
            body = body.left(last);
        }
    }
    int caseRule = 0;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // A '!' anywhere but first is an ordinary literal.
        if (c == QLatin1Char('!') && i == 0) {
            m_reverse = true;
            continue;
        }
        if (c == QLatin1Char('>')) {
            caseRule = 1;
            continue;
        }
        if (c == QLatin1Char('<')) {
            // "<>" clears the case rule; a lone '<' lowers.
            if (i + 1 < body.size() && body.at(i + 1) == QLatin1Char('>')) {
                caseRule = 0;
                ++i;
            } else {
                caseRule = -1;
            }
            continue;
        }
        Slot slot;
        // A trailing backslash with nothing after it reaches the default case and becomes a
        // literal backslash.
        if (c == QLatin1Char('\\') && i + 1 < body.size()) {
            slot.Char = body.at(++i);
            m_slots.push_back(slot);
            continue;
        }
        // A character outside Latin-1 converts to 0 and so becomes a literal.
        const char kind = c.toLatin1();
        switch (kind) {
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
            slot.Literal = false;
            // Kinds are stored upper case, and 9 as 0, so Accept tests one letter per kind; only
            // L, A, C and 0 are required, so # and 9 may stay empty.
            slot.Kind = kind == '9' ? '0' : char(QChar(QLatin1Char(kind)).toUpper().toLatin1());
            slot.Required = kind == 'L' || kind == 'A' || kind == 'C' || kind == '0';
            slot.CaseRule = caseRule;
            break;
        case '_':
            // '_' in the mask shows as a literal space.
            slot.Char = QLatin1Char(' ');
            break;
        default:
            slot.Char = c;
        }
        m_slots.push_back(slot);
    }
}

QChar TEditMask::Accept(int position, QChar c) const
{
    // Out-of-range positions, literals, null characters and characters the kind rejects all give
    // null.
    if (position < 0 || position >= Length())
        return {};
    const Slot& slot = m_slots.at(std::size_t(position));
    if (slot.Literal || c.isNull())
        return {};
    bool ok = false;
    switch (slot.Kind) {
    case 'L': ok = c.isLetter(); break;
    case 'A': ok = c.isLetterOrNumber(); break;
    case 'C': ok = c.isPrint(); break;
    case '0': ok = c.isDigit(); break;
    case '#': ok = c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'); break;
    default: break;
    }
    if (!ok)
        return {};
    // Under ">" an L slot turns 'a' into 'A'.
    return slot.CaseRule > 0 ? c.toUpper() : slot.CaseRule < 0 ? c.toLower() : c;
}

QString TEditMask::EditText(const Chars& chars) const
{
    QString text;
    for (int i = 0; i < Length(); ++i) {
        const Slot& slot = m_slots.at(std::size_t(i));
        // An empty "9999/99/99;1;_" gives "____/__/__".
        text += slot.Literal ? slot.Char : (chars.at(std::size_t(i)).isNull() ? m_blank : chars.at(std::size_t(i)));
    }
    return text;
}

QString TEditMask::Text(const Chars& chars) const
{
    // The typed characters without the literals; empty places are blanks.
    QString raw;
    for (int i = 0; i < Length(); ++i)
        if (!m_slots.at(std::size_t(i)).Literal)
            raw += chars.at(std::size_t(i)).isNull() ? QChar(0) : chars.at(std::size_t(i));
    if (m_reverse) {
        int start = 0;
        while (start < raw.size() && raw.at(start).isNull())
            ++start;
        raw = raw.mid(start);
    } else {
        int end = int(raw.size());
        while (end > 0 && raw.at(end - 1).isNull())
            --end;
        raw.truncate(end);
    }
    // Only inner empty positions are left, and they become spaces.
    raw.replace(QChar(0), QLatin1Char(' '));
    if (!m_saveLiterals)
        return raw;
    // With the literals back in place, empty places as spaces.
    const Chars placed = Place(raw);
    QString text;
    for (int i = 0; i < Length(); ++i) {
        const Slot& slot = m_slots.at(std::size_t(i));
        text += slot.Literal ? slot.Char
                             : (placed.at(std::size_t(i)).isNull() ? QLatin1Char(' ') : placed.at(std::size_t(i)));
    }
    return text;
}

TEditMask::Chars TEditMask::Place(const QString& raw) const
{
    Chars chars = Empty();
    std::vector<int> inputs;
    for (int i = 0; i < Length(); ++i)
        if (!m_slots.at(std::size_t(i)).Literal)
            inputs.push_back(i);
    const int count = int(inputs.size());
    // Characters beyond the input count are dropped: from the start of raw under !, from its end
    // otherwise.
    const int take = qMin(count, int(raw.size()));
    // With four inputs under !, raw "12" gives offset 2 and from 0, so the last two inputs get '1'
    // and '2'; raw "123456" fills them with "3456".
    const int offset = m_reverse ? count - take : 0;
    const int from = m_reverse ? int(raw.size()) - take : 0;
    for (int k = 0; k < take; ++k) {
        const int position = inputs.at(std::size_t(offset + k));
        // A character Accept rejects leaves its position empty.
        chars.at(std::size_t(position)) = Accept(position, raw.at(from + k));
    }
    return chars;
}

TEditMask::Chars TEditMask::FromText(const QString& text) const
{
    if (!m_saveLiterals)
        return Place(text);
    // With literals saved the text lines up position for position; characters at literal positions
    // are skipped, and a short text leaves the rest empty.
    Chars chars = Empty();
    for (int i = 0; i < Length() && i < text.size(); ++i)
        if (!m_slots.at(std::size_t(i)).Literal)
            chars.at(std::size_t(i)) = Accept(i, text.at(i));
    return chars;
}

TEditMask::Chars TEditMask::FromEditText(const QString& text) const
{
    Chars chars = Empty();
    for (int i = 0; i < Length() && i < text.size(); ++i)
        if (!m_slots.at(std::size_t(i)).Literal && text.at(i) != m_blank)
            chars.at(std::size_t(i)) = Accept(i, text.at(i));
    return chars;
}

bool TEditMask::IsComplete(const Chars& chars) const
{
    bool any = false;
    bool missing = false;
    for (int i = 0; i < Length(); ++i) {
        const Slot& slot = m_slots.at(std::size_t(i));
        if (slot.Literal)
            continue;
        any = any || !chars.at(std::size_t(i)).isNull();
        missing = missing || (slot.Required && chars.at(std::size_t(i)).isNull());
    }
    // True when nothing is typed at all or every required position is filled: under "00" one digit
    // gives false, none or two give true.
    return !any || !missing;
}

} // namespace qv
