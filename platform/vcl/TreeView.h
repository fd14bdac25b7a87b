#pragma once

#include "platform/vcl/WinControl.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TTreeView;

// A node of a tree view, a handle on the view's row.
class QV_VCL_EXPORT TTreeNode
{
public:
    explicit TTreeNode(QTreeWidgetItem* item) : m_item(item) {}

    QString Text() const;
    void SetText(const QString& text);
    QTreeWidgetItem* Item() const { return m_item; }

private:
    QTreeWidgetItem* m_item;
};

// The nodes of a tree view, counted in absolute order: each node, then its
// children, depth first.
class QV_VCL_EXPORT TTreeNodes
{
public:
    explicit TTreeNodes(TTreeView* view) : m_view(view) {}

    int Count() const;
    // The node at an absolute index; an empty handle outside 0..Count-1.
    TTreeNode Item(int index) const;
    // A new last child of parent (a top-level node without one).
    TTreeNode Add(const TTreeNode* parent, const QString& text);
    void Clear();

private:
    TTreeView* m_view;
};

class QV_VCL_EXPORT TTreeView : public TWinControl
{
    Q_OBJECT

public:
    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;

    TTreeNodes* Items() const { return m_items; }
    QTreeWidget* Tree() const;

private:
    TTreeNodes* m_items;
};

} // namespace qv
