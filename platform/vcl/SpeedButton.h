#pragma once

#include "platform/vcl/Control.h"
#include "platform/vcl/Graphics.h"

class QToolButton;

namespace qv {

// A button that never takes the focus: a glyph and/or a caption, flat or
// raised, and with a group index a button that stays down until another of
// its group goes down.
class QV_VCL_EXPORT TSpeedButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qv::TBitmap* Glyph READ Glyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)

public:
    explicit TSpeedButton(TComponent* owner);

    TBitmap* Glyph() const { return m_glyph; }
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return m_down; }
    void SetDown(bool down);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allow) { m_allowAllUp = allow; }

    void Click() override;

protected:
    void TextChanged() override { UpdateButton(); }
    bool HandlesKeys() const override { return false; }
    virtual void GlyphChanged() { UpdateButton(); }
    QToolButton* ToolButton() const;
    void UpdateButton();

private:
    TBitmap* m_glyph;
    int m_numGlyphs = 1;
    bool m_flat = false;
    int m_groupIndex = 0;
    bool m_down = false;
    bool m_allowAllUp = false;
};

} // namespace qv
