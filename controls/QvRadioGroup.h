#pragma once

#include "controls/QvGroupButton.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/Strings.h"

namespace qv {

// A group box of radio buttons, one per item, in 1 to 16 columns.
class TQvRadioGroup : public TGroupBox
{
    Q_OBJECT
    Q_PROPERTY(qv::TStrings* Items READ Items)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)

public:
    explicit TQvRadioGroup(TComponent* owner);

    TStrings* Items() const { return m_items; }
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    int Columns() const { return m_columns; }
    void SetColumns(int columns);
    int ButtonCount() const { return int(m_buttons.size()); }
    TQvGroupButton* Buttons(int index) const { return m_buttons.at(std::size_t(index)); }
    // Whether the user may change the choice (backspace and space are
    // swallowed otherwise).
    virtual bool CanModify() const { return true; }
    void ArrangeButtons();

private:
    friend class TQvGroupButton;
    void ItemsChanged();
    void ButtonClicked(TQvGroupButton* button);

    TStrings* m_items;
    std::vector<TQvGroupButton*> m_buttons;
    int m_itemIndex = -1;
    int m_columns = 1;
    bool m_updating = false;

protected:
    void BoundsChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;
};

} // namespace qv
