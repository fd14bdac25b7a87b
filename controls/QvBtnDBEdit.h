/*
 * Glyph and hint are read and written straight through to the button; once the button is gone,
 * writes do nothing and reads give 0 or an empty string. The spacing is kept here and applied by
 * PlaceButton.
 */
#pragma once

#include "controls/GSpeedButton.h"
#include "controls/QvDBEdit.h"

namespace qv {

// A data-aware edit with a lookup button ("F2Button") ButtonSpacing pixels
// to its right, square and as high as the edit.
class TQvBtnDBEdit : public TQvDBEdit
{
    Q_OBJECT
    Q_PROPERTY(int ButtonSpacing READ ButtonSpacing WRITE SetButtonSpacing)
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)

public:
    explicit TQvBtnDBEdit(TComponent* owner);

    TGSpeedButton* Button() const { return m_button; }
    int ButtonSpacing() const { return m_buttonSpacing; }
    void SetButtonSpacing(int spacing);
    int GlyphIndex() const { return m_button ? m_button->GlyphIndex() : 0; }
    void SetGlyphIndex(int index);
    QString ButtonHint() const { return m_button ? m_button->Hint() : QString(); }
    void SetButtonHint(const QString& hint);
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetParent(TWinControl* parent) override;
    void PlaceButton();

    // When set, a button click calls this handler instead of requesting the lookup.
    TNotifyEvent OnDialog;

protected:
    void BoundsChanged() override;

private:
    void ButtonClick();
    // Held by QPointer so it becomes null once the button is destroyed; every use checks it first.
    QPointer<TGSpeedButton> m_button;
    int m_buttonSpacing = 2;
};

} // namespace qv
