#pragma once

#include "platform/vcl/Edit.h"
#include "platform/vcl/EditMask.h"

namespace qv {

// An edit with an edit mask: typing fills the mask's places, literals are
// skipped, and Text follows the mask's text rules (see TEditMask).
class QV_VCL_EXPORT TMaskEdit : public TEdit
{
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(QString EditText READ EditText WRITE SetEditText)

public:
    explicit TMaskEdit(TComponent* owner);

    QString EditMask() const { return m_mask.Mask(); }
    // Applies a new mask, keeping what the text under the old one can give.
    virtual void SetEditMask(const QString& mask);
    bool IsMasked() const { return m_mask.IsMasked(); }
    QString EditText() const;
    void SetEditText(const QString& text);
    QString GetText() const override;
    void SetText(const QString& text) override;
    const TEditMask& Mask() const { return m_mask; }

    // Typing as the user does: the character goes to the next place from
    // the caret that takes it; returns whether it was taken.
    bool TypeChar(QChar c);
    void DeleteBackward();
    void DeleteForward();

private:
    friend class MaskLineEdit;
    void Show(int caret);
    void Changed();

    TEditMask m_mask;
    TEditMask::Chars m_chars;
};

} // namespace qv
