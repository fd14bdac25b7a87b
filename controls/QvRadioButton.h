#pragma once

#include "platform/vcl/WinControl.h"

class QPainter;

namespace qv {

// A radio button that paints its caption itself, at an offset that grows
// with the font. Checking it unchecks every other such button on the same
// parent, and is a tab stop exactly while checked.
class TQvRadioButton : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(qv::Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)

public:
    explicit TQvRadioButton(TComponent* owner);

    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    // While set, checking raises no click (a group arranging its buttons).
    void SetClicksDisabled(bool disabled) { m_clicksDisabled = disabled; }
    bool DialogChar(QChar c) override;

    // The caption's left edge for a font size in points.
    static int CaptionOffset(int points);
    void PaintCaption(QPainter& painter);

protected:
    void TextChanged() override;
    void EnabledChanged() override { Repaint(); }

private:
    bool m_checked = false;
    bool m_clicksDisabled = false;
    TAlignment m_alignment = taRightJustify;
};

} // namespace qv
