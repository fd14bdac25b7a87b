#pragma once

#include "platform/vcl/Collection.h"
#include "platform/vcl/WinControl.h"

#include <vector>

class QLabel;

namespace qv {

class TStatusBar;

// One panel of a status bar: its text and width.
class QV_VCL_EXPORT TStatusPanel : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    TStatusPanel(QObject* parent, QLabel* label);

    QString Text() const;
    void SetText(const QString& text);
    int Width() const;
    void SetWidth(int width);

private:
    QLabel* m_label;
};

class QV_VCL_EXPORT TStatusPanels : public TCollection
{
    Q_OBJECT

public:
    explicit TStatusPanels(TStatusBar* bar);

    int Count() const override { return int(m_panels.size()); }
    TCollectionItem* Item(int index) const override;
    TStatusPanel* Add();

private:
    TStatusBar* m_bar;
    std::vector<TStatusPanel*> m_panels;
};

// A bar of text panels along the bottom of a form.
class QV_VCL_EXPORT TStatusBar : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(qv::TStatusPanels* Panels READ Panels)

public:
    explicit TStatusBar(TComponent* owner);

    TStatusPanels* Panels() const { return m_panels; }

private:
    TStatusPanels* m_panels;
};

} // namespace qv
