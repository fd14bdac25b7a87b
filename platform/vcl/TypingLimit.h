#pragma once

#include "platform/vcl/VclExport.h"

#include <QValidator>

class QLineEdit;

namespace qv {

// The MaxLength of the class library's edits: it limits what the user types
// or pastes, never text set by code (a restored scheme, a lookup's answer). A
// text that is already longer than the limit may shrink but not grow; a paste
// that does not fit is cut to fit.
class QV_VCL_EXPORT TypingLimit : public QValidator
{
    Q_OBJECT

public:
    // Installs itself as the edit's validator; 0 means no limit.
    explicit TypingLimit(QLineEdit* edit);

    int Maximum() const { return m_maximum; }
    void SetMaximum(int maximum) { m_maximum = maximum > 0 ? maximum : 0; }

    State validate(QString& input, int& pos) const override;

    // Sets the edit's text as code does: past the limit of the edit's
    // TypingLimit, when it has one.
    static void SetText(QLineEdit* edit, const QString& text);

private:
    QLineEdit* m_edit;
    int m_maximum = 0;
    // The length of the text before the change under validation.
    int m_lengthBefore = 0;
    bool m_settingByCode = false;
};

} // namespace qv
