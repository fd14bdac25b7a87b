/*
 * Keeps one radio button per line of the Items list inside a group box, lays the buttons out
 * column by column, and ties them to ItemIndex. Buttons are made and removed as the list changes.
 * Each button's keys go to the group's handlers, and a click sets ItemIndex and fires the group's
 * Click. m_updating marks checks made by code so that they are not taken as clicks. Size, font and
 * enabled changes of the group are passed on to the buttons.
 */
#include "controls/QvRadioGroup.h"

#include "platform/vcl/Graphics.h"

#include <QFontMetrics>

namespace qv {

// Key events of a button reach the group's handlers, with the group as sender, only when the
// button's parent is a TQvRadioGroup.
void TQvGroupButton::KeyDown(Word& key, TShiftState shift)
{
    if (auto* group = qobject_cast<TQvRadioGroup*>(Parent()); group && group->OnKeyDown)
        group->OnKeyDown(group, key, shift);
}

void TQvGroupButton::KeyPress(QChar& key)
{
    auto* group = qobject_cast<TQvRadioGroup*>(Parent());
    if (!group)
        return;
    if (group->OnKeyPress)
        group->OnKeyPress(group, key);
    // This runs after the user handler, so a key the handler changed is what gets tested; a
    // backspace or space that is left is cleared when CanModify refuses.
    if ((key == QChar(8) || key == QLatin1Char(' ')) && !group->CanModify())
        key = QChar();
}

void TQvGroupButton::KeyUp(Word& key, TShiftState shift)
{
    if (auto* group = qobject_cast<TQvRadioGroup*>(Parent()); group && group->OnKeyUp)
        group->OnKeyUp(group, key, shift);
}

TQvRadioGroup::TQvRadioGroup(TComponent* owner) : TGroupBox(owner), m_items(new TStrings(this))
{
    m_items->OnChange = [this] { ItemsChanged(); };
}

void TQvRadioGroup::SetColumns(int columns)
{
    m_columns = qBound(1, columns, 16);
    ArrangeButtons();
}

void TQvRadioGroup::SetItemIndex(int index)
{
    // Clamped to the buttons there are: with three buttons 7 becomes 2, and with none every index
    // becomes -1, so nothing is checked.
    index = qBound(-1, index, ButtonCount() - 1);
    if (m_itemIndex >= 0 && m_itemIndex < ButtonCount())
        m_buttons.at(std::size_t(m_itemIndex))->SetChecked(false);
    m_itemIndex = index;
    if (index >= 0) {
        // Set while checking by code, so ButtonClicked ignores the click this may raise.
        m_updating = true;
        m_buttons.at(std::size_t(index))->SetChecked(true);
        m_updating = false;
    }
}

void TQvRadioGroup::ItemsChanged()
{
    const QStringList items = m_items->List();
    while (ButtonCount() < items.size()) {
        auto* button = new TQvGroupButton(this);
        // Hidden until ArrangeButtons gives it bounds and shows it.
        button->SetVisible(false);
        button->SetEnabled(Enabled());
        button->SetParentShowHint(false);
        button->SetParent(this);
        button->OnClick = [this, button](TObject*) { ButtonClicked(button); };
        m_buttons.push_back(button);
    }
    while (ButtonCount() > items.size()) {
        delete m_buttons.back();
        m_buttons.pop_back();
    }
    for (int i = 0; i < ButtonCount(); ++i)
        m_buttons.at(std::size_t(i))->SetCaption(items.at(i));
    // A shorter list moves the choice to its new last item, or to -1 when the list is empty.
    if (m_itemIndex >= ButtonCount())
        m_itemIndex = ButtonCount() - 1;
    if (m_itemIndex >= 0) {
        m_updating = true;
        m_buttons.at(std::size_t(m_itemIndex))->SetChecked(true);
        m_updating = false;
    }
    ArrangeButtons();
}

void TQvRadioGroup::ButtonClicked(TQvGroupButton* button)
{
    if (m_updating)
        return;
    const auto found = std::find(m_buttons.begin(), m_buttons.end(), button);
    if (found == m_buttons.end())
        return;
    m_itemIndex = int(found - m_buttons.begin());
    Click();
}

void TQvRadioGroup::ArrangeButtons()
{
    if (m_buttons.empty())
        return;
    const int textHeight = QFontMetrics(Font()->ToQFont()).height();
    // Buttons fill column by column: 5 items in 2 columns give 3 rows, with items 0 to 2 on the
    // left and 3 and 4 on the right; half the leftover height goes above the first row.
    const int rows = (ButtonCount() + m_columns - 1) / m_columns;
    const int width = (Width() - 10) / m_columns;
    const int height = (Height() - textHeight - 5) / rows;
    const int topMargin = ((Height() - textHeight - 5) % rows) / 2 + textHeight + 1;
    const bool rightToLeft = Widget() && Widget()->layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < ButtonCount(); ++i) {
        TQvGroupButton* button = m_buttons.at(std::size_t(i));
        int left = (i / rows) * width + 8;
        // Right to left mirrors each column across the group's width.
        if (rightToLeft)
            left = Width() - left - width;
        button->SetBounds(left, (i % rows) * height + topMargin, width, height);
        button->SetVisible(true);
    }
}

void TQvRadioGroup::BoundsChanged()
{
    TGroupBox::BoundsChanged();
    ArrangeButtons();
}

void TQvRadioGroup::FontChanged()
{
    TGroupBox::FontChanged();
    ArrangeButtons();
}

void TQvRadioGroup::EnabledChanged()
{
    for (TQvGroupButton* button : m_buttons)
        button->SetEnabled(Enabled());
}

} // namespace qv
