#include "platform/vcl/ToolBar.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Graphics.h"
#include "platform/vcl/ToolButton.h"

#include <QFrame>
#include <QMenu>
#include <QToolButton>

namespace qv {

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner)
{
    SetWidget(new QFrame(BirthParent()));
    SetBounds(0, 0, 150, 29);
}

void TToolBar::SetButtonWidth(int width)
{
    m_buttonWidth = width;
    Arrange();
}

void TToolBar::SetButtonHeight(int height)
{
    m_buttonHeight = height;
    Arrange();
}

void TToolBar::SetFlat(bool flat)
{
    m_flat = flat;
    Arrange();
}

void TToolBar::SetShowCaptions(bool show)
{
    m_showCaptions = show;
    Arrange();
}

void TToolBar::SetImages(TImageList* images)
{
    m_images = images;
    Arrange();
}

void TToolBar::Arrange()
{
    int left = 0;
    for (TControl* control : ControlList()) {
        auto* button = qobject_cast<TToolButton*>(control);
        // Controls other than tool buttons, and hidden buttons, take no space.
        if (!button || !button->Visible())
            continue;
        // Separators and dividers are 8 wide and drop-downs get 12 extra for the arrow; with
        // ButtonWidth 23, a button at 0 puts a separator at 23 and the next button at 31.
        const int width = button->Style() == tbsSeparator || button->Style() == tbsDivider ? 8
                          : button->Style() == tbsDropDown                                ? m_buttonWidth + 12
                                                                                          : m_buttonWidth;
        button->SetBounds(left, 2, width, m_buttonHeight);
        button->UpdateButton();
        left += width;
    }
}

TToolButton::TToolButton(TComponent* owner) : TControl(owner)
{
    auto* button = new QToolButton(BirthParent());
    // NoFocus keeps the keyboard focus where it was when the button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    SetWidget(button);
    QObject::connect(button, &QToolButton::clicked, this, [this] { Guarded(this, [this] { Click(); }); });
}

QToolButton* TToolButton::Button() const
{
    return static_cast<QToolButton*>(Widget());
}

void TToolButton::SetParent(TWinControl* parent)
{
    // Joining a bar re-runs its layout so the button gets a position and the bar's look.
    TControl::SetParent(parent);
    if (auto* bar = qobject_cast<TToolBar*>(parent))
        bar->Arrange();
}

void TToolButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    UpdateButton();
}

void TToolButton::SetStyle(TToolButtonStyle style)
{
    m_style = style;
    // Only tbsCheck is made checkable here.
    Button()->setCheckable(style == tbsCheck);
    if (auto* bar = qobject_cast<TToolBar*>(Parent()))
        bar->Arrange();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu)
{
    m_menu = menu;
    UpdateButton();
}

bool TToolButton::Down() const
{
    return Button()->isChecked();
}

void TToolButton::SetDown(bool down)
{
    // Checkable is forced on so that setChecked takes effect for any style.
    Button()->setCheckable(true);
    Button()->setChecked(down);
}

void TToolButton::UpdateButton()
{
    auto* bar = qobject_cast<TToolBar*>(Parent());
    QToolButton* button = Button();
    button->setAutoRaise(bar && bar->Flat());
    // The pixmap is null with no parent bar, no image list, or when the list gives none for the
    // index.
    QPixmap image = bar && bar->Images() ? bar->Images()->Pixmap(m_imageIndex) : QPixmap();
    button->setIcon(image.isNull() ? QIcon() : QIcon(image));
    if (!image.isNull())
        button->setIconSize(image.size());
    button->setText(StripAccelerator(Caption()));
    const bool captions = bar && bar->ShowCaptions();
    // Without an image the text alone shows; with one, the text goes under the icon only when the
    // bar's ShowCaptions is on.
    button->setToolButtonStyle(image.isNull()  ? Qt::ToolButtonTextOnly
                               : captions      ? Qt::ToolButtonTextUnderIcon
                                               : Qt::ToolButtonIconOnly);
    // MenuButtonPopup splits the button: the main part clicks, the arrow opens the menu; other
    // styles get no menu.
    if (m_style == tbsDropDown && m_menu) {
        button->setMenu(m_menu->Items()->Menu());
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        button->setMenu(nullptr);
    }
    // Separators and dividers never show a widget; they only take width in Arrange. Buttons
    // without a parent stay hidden too.
    button->setVisible(m_style != tbsSeparator && m_style != tbsDivider && Visible() && Parent());
}

} // namespace qv
