#include "platform/vcl/ComboBox.h"

#include "platform/vcl/Application.h"

#include <QComboBox>
#include <QLineEdit>

namespace qv {

namespace {

// A combo box that leaves its drop-down unmade when its font changes. Qt
// builds the whole drop-down (a popup, a list view and its model links) just
// to hand it the new font, and a form that sets the fonts of its controls
// after building them did that for every combo box on it. The drop-down
// follows the combo box's font by itself once it is made; only a size hint
// already measured needs the full treatment, to be measured again.
class ComboWidget : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override
    {
        m_measured = true;
        return QComboBox::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        m_measured = true;
        return QComboBox::minimumSizeHint();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange && !m_measured && !HasDropDown()) {
            QWidget::changeEvent(event);
            return;
        }
        QComboBox::changeEvent(event);
    }

private:
    bool HasDropDown() const
    {
        for (const QObject* child : children())
            if (child->isWidgetType() && static_cast<const QWidget*>(child)->isWindow())
                return true;
        return false;
    }

    mutable bool m_measured = false;
};

} // namespace

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), m_items(new TStrings(this))
{
    auto* combo = new ComboWidget(BirthParent());
    combo->setInsertPolicy(QComboBox::NoInsert);
    SetWidget(combo);
    // The edit of the drop-down style (an edit and a completer, the dearest
    // part of a combo box) is made only once the style is known: a form
    // being built sets most of its combo boxes to the list style.
    if (!IsLoading())
        ApplyStyle();
    SetBounds(0, 0, 145, 21);
    m_items->OnChange = [this] { ItemsChanged(); };
    QObject::connect(combo, &QComboBox::activated, this, [this] {
        Guarded(this, [&] {
            if (OnSelect)
                OnSelect(this);
            if (OnChange)
                OnChange(this);
        });
    });
    QObject::connect(combo, &QComboBox::editTextChanged, this, [this] {
        Guarded(this, [&] {
            if (!m_updating && Combo()->isEditable() && OnChange && Combo()->lineEdit()->hasFocus())
                OnChange(this);
        });
    });
}

QComboBox* TComboBox::Combo() const
{
    return static_cast<QComboBox*>(Widget());
}

QWidget* TComboBox::KeyTarget() const
{
    return Combo()->isEditable() ? static_cast<QWidget*>(Combo()->lineEdit()) : Combo();
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    if (!IsLoading())
        ApplyStyle();
}

bool TComboBox::HasEdit() const
{
    return m_style == csDropDown || m_style == csSimple;
}

void TComboBox::ApplyStyle()
{
    const bool editable = HasEdit();
    if (editable == Combo()->isEditable())
        return;
    m_updating = true;
    Combo()->setEditable(editable);
    if (editable) {
        Combo()->setInsertPolicy(QComboBox::NoInsert);
        WatchWidget(Combo()->lineEdit());
    }
    m_updating = false;
}

void TComboBox::Loaded()
{
    TWinControl::Loaded();
    ApplyStyle();
}

void TComboBox::ItemsChanged()
{
    m_updating = true;
    const QString text = Combo()->isEditable() ? Combo()->currentText() : QString();
    Combo()->clear();
    Combo()->addItems(m_items->List());
    // New items leave nothing selected; an edit keeps its text.
    Combo()->setCurrentIndex(-1);
    if (Combo()->isEditable())
        Combo()->setEditText(text);
    m_updating = false;
}

int TComboBox::ItemIndex() const
{
    return Combo()->currentIndex();
}

void TComboBox::SetItemIndex(int index)
{
    m_updating = true;
    Combo()->setCurrentIndex(index >= 0 && index < Combo()->count() ? index : -1);
    m_updating = false;
}

QString TComboBox::GetText() const
{
    return Combo()->currentText();
}

void TComboBox::SetText(const QString& text)
{
    // A text that is no item needs the edit now, even while loading.
    ApplyStyle();
    m_updating = true;
    if (Combo()->isEditable()) {
        Combo()->setCurrentIndex(Combo()->findText(text));
        Combo()->setEditText(text);
    } else {
        Combo()->setCurrentIndex(Combo()->findText(text));
    }
    m_updating = false;
}

int TComboBox::DropDownCount() const
{
    return Combo()->maxVisibleItems();
}

void TComboBox::SetDropDownCount(int count)
{
    Combo()->setMaxVisibleItems(count);
}

} // namespace qv
