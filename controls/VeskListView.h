#pragma once

#include "platform/vcl/ListView.h"

namespace qv {

// The list of a selection panel: report style, multi-select, whole rows,
// read-only, no headers, selection kept visible. A left button press first
// moves the focus to the list and counts only when the list got it.
class TVeskListView : public TListView
{
    Q_OBJECT
    Q_PROPERTY(bool ColumnsAutoSize READ ColumnsAutoSize WRITE SetColumnsAutoSize)

public:
    explicit TVeskListView(TComponent* owner);

    bool ColumnsAutoSize() const { return m_columnsAutoSize; }
    void SetColumnsAutoSize(bool autoSize) { m_columnsAutoSize = autoSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_columnsAutoSize = true;
};

} // namespace qv
