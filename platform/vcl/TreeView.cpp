/*
 * Wraps a QTreeWidget, with its header hidden, as a tree view whose nodes are light handles on
 * QTreeWidgetItems. TTreeNodes reaches the items through the view's widget and counts and indexes
 * them in QTreeWidgetItemIterator's depth-first order.
 */
#include "platform/vcl/TreeView.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace qv {

QString TTreeNode::Text() const
{
    return m_item ? m_item->text(0) : QString();
}

void TTreeNode::SetText(const QString& text)
{
    if (m_item)
        m_item->setText(0, text);
}

int TTreeNodes::Count() const
{
    int count = 0;
    // The whole tree is walked on each call, so the cost grows with the number of nodes.
    for (QTreeWidgetItemIterator it(m_view->Tree()); *it; ++it)
        ++count;
    return count;
}

TTreeNode TTreeNodes::Item(int index) const
{
    if (index < 0)
        return TTreeNode(nullptr);
    QTreeWidgetItemIterator it(m_view->Tree());
    // An index past the end leaves the iterator at its end, whose item is null, so the handle
    // comes back empty.
    for (int i = 0; *it && i < index; ++i)
        ++it;
    return TTreeNode(*it);
}

TTreeNode TTreeNodes::Add(const TTreeNode* parent, const QString& text)
{
    // A parent handle with a null item counts as no parent.
    auto* item = parent && parent->Item() ? new QTreeWidgetItem(parent->Item())
                                          : new QTreeWidgetItem(m_view->Tree());
    item->setText(0, text);
    return TTreeNode(item);
}

void TTreeNodes::Clear()
{
    m_view->Tree()->clear();
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), m_items(nullptr)
{
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    SetWidget(tree);
    SetBounds(0, 0, 121, 97);
    // Created after SetWidget, because TTreeNodes reaches the tree through Tree(); the destructor
    // deletes it.
    m_items = new TTreeNodes(this);
}

TTreeView::~TTreeView()
{
    delete m_items;
}

QTreeWidget* TTreeView::Tree() const
{
    return static_cast<QTreeWidget*>(Widget());
}

} // namespace qv
