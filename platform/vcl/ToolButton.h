#pragma once

#include "platform/vcl/Control.h"
#include "platform/vcl/Menus.h"

class QToolButton;

namespace qv {

// A button of a tool bar: an image of the bar's image list, a caption shown
// when the bar shows captions, and a drop-down menu.
class QV_VCL_EXPORT TToolButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(qv::Vcl::TToolButtonStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(qv::TPopupMenu* DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)

public:
    explicit TToolButton(TComponent* owner);

    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    TPopupMenu* DropdownMenu() const { return m_menu; }
    void SetDropdownMenu(TPopupMenu* menu);
    bool Down() const;
    void SetDown(bool down);
    void SetParent(TWinControl* parent) override;
    void UpdateButton();

protected:
    void TextChanged() override { UpdateButton(); }
    bool HandlesKeys() const override { return false; }

private:
    QToolButton* Button() const;
    int m_imageIndex = -1;
    TToolButtonStyle m_style = tbsButton;
    QPointer<TPopupMenu> m_menu;
};

} // namespace qv
