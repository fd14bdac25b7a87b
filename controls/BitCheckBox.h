#pragma once

#include "platform/vcl/Graphics.h"
#include "platform/vcl/WinControl.h"

class QPainter;

namespace qv {

// A check box drawn from bitmaps: one glyph per state (unchecked, checked,
// grayed), each with one image or two (the second for the disabled look).
// A glyph set to nothing takes the built-in picture of its state.
class TBitCheckBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qv::Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(qv::Vcl::TCheckBoxState State READ State WRITE SetState)
    Q_PROPERTY(qv::TBitmap* CheckedGlyph READ CheckedGlyph)
    Q_PROPERTY(qv::TBitmap* UncheckedGlyph READ UncheckedGlyph)
    Q_PROPERTY(qv::TBitmap* GrayedGlyph READ GrayedGlyph)
    Q_PROPERTY(int CheckedNumGlyphs READ CheckedNumGlyphs WRITE SetCheckedNumGlyphs)
    Q_PROPERTY(int UncheckedNumGlyphs READ UncheckedNumGlyphs WRITE SetUncheckedNumGlyphs)
    Q_PROPERTY(int GrayedNumGlyphs READ GrayedNumGlyphs WRITE SetGrayedNumGlyphs)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)

public:
    explicit TBitCheckBox(TComponent* owner);

    // taRightJustify (the default): glyph on the left, text on its right.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool allow) { m_allowGrayed = allow; }
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState state);
    TBitmap* CheckedGlyph() const { return m_glyphs[cbChecked]; }
    TBitmap* UncheckedGlyph() const { return m_glyphs[cbUnchecked]; }
    TBitmap* GrayedGlyph() const { return m_glyphs[cbGrayed]; }
    int CheckedNumGlyphs() const { return m_numGlyphs[cbChecked]; }
    void SetCheckedNumGlyphs(int n) { SetNumGlyphs(cbChecked, n); }
    int UncheckedNumGlyphs() const { return m_numGlyphs[cbUnchecked]; }
    void SetUncheckedNumGlyphs(int n) { SetNumGlyphs(cbUnchecked, n); }
    int GrayedNumGlyphs() const { return m_numGlyphs[cbGrayed]; }
    void SetGrayedNumGlyphs(int n) { SetNumGlyphs(cbGrayed, n); }
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool ctl3D);

    // Unchecked -> grayed (when allowed) or checked; checked -> unchecked;
    // grayed -> checked.
    void Toggle();
    // A click (mouse or space): toggles, raises OnClick, takes the focus.
    void Click() override;
    bool DialogChar(QChar c) override;

    // The text rectangle and the glyph position as painted.
    QRect TextRect() const;
    QPoint GlyphPos() const;
    void Paint(QPainter& painter);

protected:
    bool ClicksOnMouseRelease() const override { return true; }
    void KeyPress(QChar& key) override;
    void TextChanged() override { Repaint(); }
    void EnabledChanged() override { Repaint(); }
    void FontChanged() override { Repaint(); }

private:
    void GlyphChanged(TCheckBoxState state);
    void SetNumGlyphs(TCheckBoxState state, int n);

    TAlignment m_alignment = taRightJustify;
    bool m_allowGrayed = false;
    TCheckBoxState m_state = cbUnchecked;
    TBitmap* m_glyphs[3];
    int m_numGlyphs[3] = {1, 1, 1};
    bool m_ctl3D = true;
    bool m_loadingDefault = false;
};

} // namespace qv
