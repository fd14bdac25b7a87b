/*
 * Every edit copies List(), changes the copy and writes it back through SetList. A subclass that
 * overrides these two therefore sees each change as a whole-list replacement. The base SetList
 * reports through Changed. Changed holds OnChange back while BeginUpdate calls are outstanding,
 * and EndUpdate fires it once when the count returns to zero.
 */
#include "platform/vcl/Strings.h"

#include <QRegularExpression>

namespace qv {

TStrings::TStrings(QObject* parent) : QObject(parent) {}

void TStrings::SetList(const QStringList& lines)
{
    m_lines = lines;
    Changed();
}

QString TStrings::Strings(int index) const
{
    const QStringList lines = List();
    return index >= 0 && index < lines.size() ? lines.at(index) : QString();
}

void TStrings::Put(int index, const QString& text)
{
    QStringList lines = List();
    if (index < 0 || index >= lines.size())
        return;
    lines[index] = text;
    SetList(lines);
}

int TStrings::Add(const QString& text)
{
    QStringList lines = List();
    lines.append(text);
    SetList(lines);
    // The list's size after the append, so the index of the new line, which equals the old Count.
    return int(lines.size()) - 1;
}

void TStrings::Insert(int index, const QString& text)
{
    QStringList lines = List();
    // The index is clamped to 0..Count: Insert(-3, s) puts s first, and Insert(99, s) on two lines
    // appends it.
    lines.insert(qBound(0, index, int(lines.size())), text);
    SetList(lines);
}

void TStrings::Delete(int index)
{
    QStringList lines = List();
    if (index < 0 || index >= lines.size())
        return;
    lines.removeAt(index);
    SetList(lines);
}

void TStrings::Clear()
{
    SetList({});
}

int TStrings::IndexOf(const QString& text) const
{
    const QStringList lines = List();
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TStrings::Text() const
{
    QString text;
    for (const QString& line : List())
        text += line + QStringLiteral("\r\n");
    return text;
}

void TStrings::SetText(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // Drops the one empty piece after a final break, so "a\r\nb\r\n" reads back as two lines;
    // empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SetList(lines);
}

QString TStrings::CommaText() const
{
    QStringList quoted;
    for (const QString& line : List()) {
        // Empty items and those holding a comma, a space or a quote are quoted, with inner quotes
        // doubled: a"b becomes "a""b".
        const bool needsQuotes = line.isEmpty() || line.contains(QLatin1Char(',')) || line.contains(QLatin1Char(' ')) ||
                                 line.contains(QLatin1Char('"'));
        quoted << (needsQuotes ? QLatin1Char('"') + QString(line).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                                     QLatin1Char('"')
                               : line);
    }
    return quoted.join(QLatin1Char(','));
}

void TStrings::SetCommaText(const QString& text)
{
    QStringList lines;
    QString current;
    bool inQuotes = false;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        any = true;
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote stands for one literal quote.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(' ')) {
            lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // Non-empty text always adds its last item, even when empty: "a," gives ["a",""]; empty text
    // gives an empty list.
    if (any)
        lines << current;
    SetList(lines);
}

void TStrings::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored; nested pairs report only at the
    // outermost one, and only if something changed.
    if (m_updating > 0 && --m_updating == 0 && m_pending) {
        m_pending = false;
        if (OnChange)
            OnChange();
    }
}

void TStrings::Changed()
{
    if (m_updating > 0) {
        m_pending = true;
        return;
    }
    if (OnChange)
        OnChange();
}

} // namespace qv
