/*
 * Keeps a label next to its focus control and captions it from the control's data field.
 * SetFocusControl refuses a control that another such label owned by the same parent already uses.
 * Otherwise it sets the control and then runs UpdateCaption and UpdatePosition. Each setter reruns
 * the step it affects. Both steps do nothing while their Auto flag is off or no control is set.
 */
#include "controls/DBLabel.h"

#include "platform/core/ClientDataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/TypInfo.h"

namespace qv {

TDBLabel::TDBLabel(TComponent* owner) : TLabel(owner)
{
    SetCaption(QStringLiteral("挂靠标签"));
}

void TDBLabel::SetFocusControl(TWinControl* control)
{
    // Clearing the control, or a label without a parent, skips the duplicate check.
    if (control && Parent()) {
        for (TComponent* component : Parent()->ComponentList()) {
            auto* other = qobject_cast<TDBLabel*>(component);
            if (other && other != this && other->FocusControl() == control) {
                MessageDlg(QStringLiteral("不能同时有两个 DBLabel 指到同一个 Control."), mtError, Buttons({mbOK}));
                return;
            }
        }
    }
    TLabel::SetFocusControl(control);
    UpdateCaption();
    UpdatePosition();
}

void TDBLabel::SetAutoAlign(bool autoAlign)
{
    m_autoAlign = autoAlign;
    UpdatePosition();
}

void TDBLabel::SetAutoCaption(bool autoCaption)
{
    m_autoCaption = autoCaption;
    UpdateCaption();
    UpdatePosition();
}

void TDBLabel::SetGap(int gap)
{
    // The gap is kept in one byte: 300 becomes 44.
    m_gap = std::uint8_t(gap);
    UpdatePosition();
}

void TDBLabel::SetPos(TPos pos)
{
    m_pos = pos;
    UpdatePosition();
}

void TDBLabel::UpdateCaption()
{
    if (!m_autoCaption || !m_focusControl)
        return;
    // A data-aware control names its data source and field: the caption is
    // that field's display label. Without a data source, a dataset or the
    // field the caption stays as it is.
    try {
        // Both properties are read through the published-property helpers. Any std::exception on
        // the way leaves the caption unchanged.
        const auto* source =
            qobject_cast<TDataSource*>(GetObjectProp(m_focusControl, QStringLiteral("DataSource")));
        if (!source || !source->DataSet() ||
            !IsPublishedProp(m_focusControl, QStringLiteral("DataField")))
            return;
        const QString field = GetPropValue(m_focusControl, QStringLiteral("DataField"));
        SetCaption(QString::fromStdString(
            source->DataSet()->FieldByName(field.toStdString()).DisplayLabel()));
    } catch (const std::exception&) {
    }
}

void TDBLabel::UpdatePosition()
{
    if (!m_autoAlign || !m_focusControl)
        return;
    const TWinControl* c = m_focusControl;
    int left = 0;
    int top = 0;
    switch (m_pos) {
    case psTop:
        left = c->Left();
        // Clamped at the top edge: control top 10, label height 13 and gap 4 give -7, so the top
        // becomes 0.
        top = qMax(0, c->Top() - Height() - m_gap);
        break;
    case psBottom:
        left = c->Left();
        top = qMax(0, c->Top() + c->Height() + m_gap);
        break;
    case psLeft:
    case psRight:
        // Equal heights align the tops. Otherwise the label is centred: control top 100 and height
        // 21 with a label of 13 give 100+10-6 = 104.
        top = Height() == c->Height() ? c->Top() : qMax(0, c->Top() + c->Height() / 2 - Height() / 2);
        left = m_pos == psLeft ? c->Left() - Width() - m_gap : c->Left() + c->Width() + m_gap;
        break;
    }
    // A label left of a control near the edge is clamped to x 0.
    SetBounds(qMax(0, left), top, Width(), Height());
}

} // namespace qv
