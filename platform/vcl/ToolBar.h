/*
 * Declares a windowed control holding a row of tool buttons. Its button size, flat look, caption
 * display and image list are published as Qt properties, so they can be read and written by name
 * through the meta-object system.
 */
#pragma once

#include "platform/vcl/ImageList.h"
#include "platform/vcl/WinControl.h"

namespace qv {

class TToolButton;

// A row of tool buttons of one size, placed left to right in creation order.
class QV_VCL_EXPORT TToolBar : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
    Q_PROPERTY(qv::TImageList* Images READ Images WRITE SetImages)

public:
    explicit TToolBar(TComponent* owner);

    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool show);
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);
    void Arrange();

protected:
    // The bar answers that it handles no keys and has no widget to focus.
    bool HandlesKeys() const override { return false; }
    QWidget* FocusWidget() const override { return nullptr; }

private:
    // The defaults of 23 and 22 hold until SetButtonWidth or SetButtonHeight changes them.
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_flat = false;
    bool m_showCaptions = false;
    // A guarded pointer: it reads null once the image list is destroyed, so the bar is never left
    // holding a dangling list.
    QPointer<TImageList> m_images;
};

} // namespace qv
