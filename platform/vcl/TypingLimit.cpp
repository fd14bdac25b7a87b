#include "platform/vcl/TypingLimit.h"

#include <QLineEdit>

#include <algorithm>

namespace qv {

TypingLimit::TypingLimit(QLineEdit* edit) : QValidator(edit), m_edit(edit), m_lengthBefore(int(edit->text().size()))
{
    // Qt validates a change before it reports it, so the length seen here is
    // the one before the change under validation.
    QObject::connect(edit, &QLineEdit::textChanged, this,
                     [this](const QString& text) { m_lengthBefore = int(text.size()); });
    edit->setValidator(this);
}

QValidator::State TypingLimit::validate(QString& input, int& pos) const
{
    if (m_settingByCode || m_maximum == 0)
        return Acceptable;
    const int allowed = std::max(m_maximum, m_lengthBefore);
    const int excess = int(input.size()) - allowed;
    if (excess <= 0)
        return Acceptable;
    // What did not fit was inserted just before the cursor: cut it there.
    const int cut = std::min(excess, pos);
    input.remove(pos - cut, cut);
    pos -= cut;
    return int(input.size()) <= allowed ? Acceptable : Invalid;
}

void TypingLimit::SetText(QLineEdit* edit, const QString& text)
{
    auto* limit = qobject_cast<TypingLimit*>(const_cast<QValidator*>(edit->validator()));
    if (limit)
        limit->m_settingByCode = true;
    edit->setText(text);
    if (limit)
        limit->m_settingByCode = false;
}

} // namespace qv
