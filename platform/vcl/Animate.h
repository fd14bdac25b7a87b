/*
 * Declares TAnimate's properties. The start and stop frames are clamped to at least 1. The frame
 * count is 8 when an animation is chosen and 0 otherwise. Active, CommonAVI and the current frame
 * are state that the timer and Paint use together.
 */
#pragma once

#include "platform/vcl/WinControl.h"

class QTimer;
class QPainter;

namespace qv {

// A small looping animation; the common one of a search is drawn here (a
// magnifier passing over a page).
class QV_VCL_EXPORT TAnimate : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(qv::Vcl::TCommonAVI CommonAVI READ CommonAVI WRITE SetCommonAVI)
    Q_PROPERTY(int StartFrame READ StartFrame WRITE SetStartFrame)
    Q_PROPERTY(int StopFrame READ StopFrame WRITE SetStopFrame)
    Q_PROPERTY(int FrameCount READ FrameCount)

public:
    explicit TAnimate(TComponent* owner);

    bool Active() const { return m_active; }
    void SetActive(bool active);
    TCommonAVI CommonAVI() const { return m_commonAvi; }
    void SetCommonAVI(TCommonAVI avi);
    int StartFrame() const { return m_startFrame; }
    // Values below 1 become 1.
    void SetStartFrame(int frame) { m_startFrame = qMax(1, frame); }
    int StopFrame() const { return m_stopFrame; }
    void SetStopFrame(int frame) { m_stopFrame = qMax(1, frame); }
    // Setting CommonAVI changes this count, which also caps the stop frame.
    int FrameCount() const { return m_commonAvi == aviNone ? 0 : 8; }
    int CurrentFrame() const { return m_frame; }
    void Paint(QPainter& painter);

protected:
    // The animation takes no keyboard input and offers no widget to focus.
    bool HandlesKeys() const override { return false; }
    QWidget* FocusWidget() const override { return nullptr; }

private:
    bool m_active = false;
    TCommonAVI m_commonAvi = aviNone;
    int m_startFrame = 1;
    int m_stopFrame = 8;
    int m_frame = 1;
    QTimer* m_timer;
};

} // namespace qv
