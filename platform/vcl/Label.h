/*
 * Declares a label control whose text, sizing, alignment, transparency, wrapping and linked focus
 * control are exposed as Qt properties. The getters return the stored fields directly. The caption
 * itself is read and written through the Caption property rather than a field of this class.
 */
#pragma once

#include "platform/vcl/WinControl.h"

class QLabel;

namespace qv {


// A text on the form; sized to its caption while AutoSize is on.
class QV_VCL_EXPORT TLabel : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(qv::Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(qv::TWinControl* FocusControl READ FocusControl WRITE SetFocusControl)

public:
    explicit TLabel(TComponent* owner);

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool wordWrap);
    TWinControl* FocusControl() const { return m_focusControl; }
    virtual void SetFocusControl(TWinControl* control);

protected:
    void TextChanged() override;
    void FontChanged() override;
    // The label never takes keyboard input.
    bool HandlesKeys() const override { return false; }
    bool ClicksOnMouseRelease() const override { return true; }
    void AdjustBounds();
    QLabel* LabelWidget() const;

    // A QPointer clears itself when the linked control is destroyed, so FocusControl then returns
    // null instead of a dangling pointer.
    QPointer<TWinControl> m_focusControl;

private:
    // Defaults: auto-sized, left-aligned, opaque, not wrapped.
    bool m_autoSize = true;
    TAlignment m_alignment = taLeftJustify;
    bool m_transparent = false;
    bool m_wordWrap = false;
};

} // namespace qv
