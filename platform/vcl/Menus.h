/*
 * Declares menu items as a tree of components, each shown through one QAction, and a popup menu
 * whose root item holds its entries. Caption, checked, radio, enabled and visible state are kept
 * in fields and copied onto the action as they are set; group index, image index and hint are only
 * stored. The popup makes its root item with itself as owner, and TMainMenu is the same type as
 * TPopupMenu.
 */
#pragma once

#include "platform/vcl/Component.h"

class QAction;
class QMenu;

namespace qv {

class TImageList;

// A menu command, or a submenu when it has items. A checked radio item
// unchecks the radio items of its group beside it.
class QV_VCL_EXPORT TMenuItem : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool RadioItem READ RadioItem WRITE SetRadioItem)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool RadioItem() const { return m_radioItem; }
    void SetRadioItem(bool radioItem);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index) { m_groupIndex = index; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }

    int Count() const { return int(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(std::size_t(index)); }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    TMenuItem* ParentItem() const { return m_parentItem; }

    // The action that stands for the item in a QMenu; its text and checked, enabled and visible
    // state follow the item's setters.
    QAction* Action() const { return m_action; }
    // The submenu of the item's children (built on first use).
    QMenu* Menu();

    // Called when the action is triggered; it puts back the item's own checked state before
    // OnClick runs.
    virtual void Click();
    TNotifyEvent OnClick;

private:
    QString m_caption;
    bool m_checked = false;
    bool m_radioItem = false;
    int m_groupIndex = 0;
    bool m_enabled = true;
    bool m_visible = true;
    int m_imageIndex = -1;
    QString m_hint;
    // The children in menu order; the destructor only clears their parent link.
    std::vector<TMenuItem*> m_items;
    TMenuItem* m_parentItem = nullptr;
    // Made in the constructor with the item as its QObject parent.
    QAction* m_action;
    // Made on the first Menu call and deleted by the destructor.
    QMenu* m_menu = nullptr;
};

// A menu that pops up at a point (or for a control's right click).
class QV_VCL_EXPORT TPopupMenu : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)

public:
    explicit TPopupMenu(TComponent* owner);

    TMenuItem* Items() const { return m_items; }
    bool OwnerDraw() const { return m_ownerDraw; }
    // OwnerDraw and AutoPopup are only stored here.
    void SetOwnerDraw(bool ownerDraw) { m_ownerDraw = ownerDraw; }
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool autoPopup) { m_autoPopup = autoPopup; }
    void Popup(int x, int y);

    TNotifyEvent OnPopup;

private:
    // The root item, made with the popup as its owner; its children are the popup's entries.
    TMenuItem* m_items;
    bool m_ownerDraw = false;
    bool m_autoPopup = true;
};

using TMainMenu = TPopupMenu;

} // namespace qv
