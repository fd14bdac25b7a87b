/*
 * Builds menus from trees of TMenuItem on Qt actions. Each item owns a QAction whose trigger calls
 * Click, and a parent keeps its children in order and, once its QMenu exists, adds and removes
 * their actions in it as children come and go. Submenus are made by Menu on first use, recursively
 * for children that have items. The parent and child links are cleared on both sides when an item
 * is removed or destroyed.
 */
#include "platform/vcl/Menus.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Graphics.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace qv {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), m_action(new QAction(this))
{
    QObject::connect(m_action, &QAction::triggered, this, [this] { Guarded(this, [this] { Click(); }); });
}

TMenuItem::~TMenuItem()
{
    if (m_parentItem)
        m_parentItem->Remove(this);
    // Children are not deleted here; their parent link is cleared so they no longer reach back
    // into this item.
    for (TMenuItem* item : m_items)
        item->m_parentItem = nullptr;
    delete m_menu;
}

void TMenuItem::SetCaption(const QString& caption)
{
    m_caption = caption;
    // A caption of a single dash makes the action a separator.
    m_action->setSeparator(caption == QLatin1String("-"));
    m_action->setText(caption);
}

void TMenuItem::SetChecked(bool checked)
{
    m_checked = checked;
    // The action stays checkable while the item is a radio item, even when unchecked.
    m_action->setCheckable(checked || m_radioItem);
    m_action->setChecked(checked);
    // Only radio items of the same group under the same parent are unchecked; an item with no
    // parent unchecks nothing.
    if (checked && m_radioItem && m_parentItem)
        for (TMenuItem* sibling : m_parentItem->m_items)
            if (sibling != this && sibling->m_radioItem && sibling->m_groupIndex == m_groupIndex && sibling->m_checked)
                sibling->SetChecked(false);
}

void TMenuItem::SetRadioItem(bool radioItem)
{
    m_radioItem = radioItem;
    m_action->setCheckable(radioItem || m_checked);
}

void TMenuItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_action->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible)
{
    m_visible = visible;
    m_action->setVisible(visible);
}

void TMenuItem::Add(TMenuItem* item)
{
    // An item has one parent, so adding it here first takes it from its old one.
    if (item->m_parentItem)
        item->m_parentItem->Remove(item);
    item->m_parentItem = this;
    m_items.push_back(item);
    if (m_menu)
        m_menu->addAction(item->m_action);
}

void TMenuItem::Remove(TMenuItem* item)
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    item->m_parentItem = nullptr;
    if (m_menu)
        m_menu->removeAction(item->m_action);
}

QMenu* TMenuItem::Menu()
{
    if (!m_menu) {
        m_menu = new QMenu;
        for (TMenuItem* item : m_items) {
            if (item->Count() > 0)
                item->m_action->setMenu(item->Menu());
            m_menu->addAction(item->m_action);
        }
    }
    return m_menu;
}

void TMenuItem::Click()
{
    // Qt toggles a checkable action on its own; the item's state is ours.
    m_action->setChecked(m_checked);
    if (OnClick)
        OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), m_items(new TMenuItem(this)) {}

void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup)
        OnPopup(this);
    // OnPopup runs before the menu is built or shown, so it can still change the items.
    m_items->Menu()->popup(QPoint(x, y));
}

} // namespace qv
