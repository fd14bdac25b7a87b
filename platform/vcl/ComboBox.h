#pragma once

#include "platform/vcl/Strings.h"
#include "platform/vcl/WinControl.h"

class QComboBox;

namespace qv {

// A combo box. The drop-down styles (csDropDown, csSimple) have an edit;
// the list and owner-drawn styles do not.
class QV_VCL_EXPORT TComboBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(qv::Vcl::TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(qv::TStrings* Items READ Items)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)

public:
    explicit TComboBox(TComponent* owner);

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    TStrings* Items() const { return m_items; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString Text() const { return GetText(); }
    QString GetText() const override;
    void SetText(const QString& text) override;
    int DropDownCount() const;
    void SetDropDownCount(int count);

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;

protected:
    QWidget* KeyTarget() const override;
    void Loaded() override;

private:
    QComboBox* Combo() const;
    void ItemsChanged();
    bool HasEdit() const;
    // Gives the widget the edit the style asks for, or takes it away.
    void ApplyStyle();

    TComboBoxStyle m_style = csDropDown;
    TStrings* m_items;
    bool m_updating = false;
};

} // namespace qv
