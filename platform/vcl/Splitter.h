#pragma once

#include "platform/vcl/Control.h"

namespace qv {

// A bar the user drags to resize the aligned control beside it.
class QV_VCL_EXPORT TSplitter : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)

public:
    explicit TSplitter(TComponent* owner);

    int MinSize() const { return m_minSize; }
    void SetMinSize(int size) { m_minSize = size; }
    // The control the splitter resizes: the one with the same alignment that
    // touches it.
    TControl* ResizedControl() const;
    // Moves the splitter by delta pixels as a drag would.
    void MoveBy(int delta);

protected:
    bool HandlesKeys() const override { return false; }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    int m_minSize = 30;
    int m_dragStart = -1;
};

} // namespace qv
