/*
 * Declares a container control whose look comes from four fields (outer bevel, inner bevel, bevel
 * width and caption alignment), which Paint reads each time it draws.
 */
#pragma once

#include "platform/vcl/WinControl.h"

namespace qv {

// A container with bevels and a centred caption.
class QV_VCL_EXPORT TPanel : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qv::Vcl::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(qv::Vcl::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(qv::Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)

public:
    explicit TPanel(TComponent* owner);

    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut cut);
    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut cut);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);

    void Paint(class QPainter& painter);

protected:
    // A caption change only repaints, because the caption is drawn by Paint rather than shown by a
    // child widget.
    void TextChanged() override { Repaint(); }
    bool HandlesKeys() const override { return false; }
    bool ClicksOnMouseRelease() const override { return true; }
    QWidget* FocusWidget() const override { return nullptr; }

private:
    // By default one raised ring, no inner bevel and a centred caption.
    TBevelCut m_bevelOuter = bvRaised;
    TBevelCut m_bevelInner = bvNone;
    // SetBevelWidth keeps this at 1 or more.
    int m_bevelWidth = 1;
    TAlignment m_alignment = taCenter;
};

} // namespace qv
