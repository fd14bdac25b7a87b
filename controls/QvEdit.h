#pragma once

#include "platform/vcl/Edit.h"
#include "platform/vcl/Label.h"

namespace qv {

// An edit that carries its own label ("EditLabel"), placed above, below,
// left or right of it, LabelSpacing pixels away, and following the edit's
// parent, enabled state and visibility.
class TQvEdit : public TEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TLabelPosition LabelPosition READ LabelPosition WRITE SetLabelPosition)
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)

public:
    enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
    Q_ENUM(TLabelPosition)

    explicit TQvEdit(TComponent* owner);
    ~TQvEdit() override;

    TLabel* EditLabel() const { return m_label; }
    QString Caption() const { return m_label ? m_label->Caption() : QString(); }
    void SetCaption(const QString& caption);
    TLabelPosition LabelPosition() const { return m_labelPosition; }
    void SetLabelPosition(TLabelPosition position);
    int LabelSpacing() const { return m_labelSpacing; }
    void SetLabelSpacing(int spacing);
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetParent(TWinControl* parent) override;
    void PlaceLabel();

protected:
    void BoundsChanged() override;

private:
    QPointer<TLabel> m_label;
    TLabelPosition m_labelPosition = lpLeft;
    int m_labelSpacing = 4;
};

} // namespace qv
