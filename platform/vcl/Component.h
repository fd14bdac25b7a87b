#pragma once

#include "platform/vcl/VclExport.h"
#include "platform/vcl/VclTypes.h"

#include <QObject>
#include <QString>

#include <vector>

namespace qv {

// The root of every component: a name, an owner that frees it, the
// components it owns in creation order, and the loading and design states
// that decide whether setters act as at run time.
//
// Owned components are freed by the owner, last created first, before the
// owner's own widgets go; Qt's parent-child links are not used for ownership
// because a control's owner (the form) and its parent (a panel) differ.
class QV_VCL_EXPORT TComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    QString Name() const { return m_name; }
    void SetName(const QString& name);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    TComponent* Owner() const { return m_owner; }
    int ComponentCount() const { return int(m_components.size()); }
    TComponent* Components(int index) const { return m_components.at(std::size_t(index)); }
    const std::vector<TComponent*>& ComponentList() const { return m_components; }
    int ComponentIndex() const;
    // The owned component of that name, compared without regard to case.
    TComponent* FindComponent(const QString& name) const;

    // Loading state: set while a form's components are being built, so that
    // setters skip what only a user's change should do. It brackets every
    // owned component, nested calls counting, and components made while the
    // owner loads start loading. When it ends, the owned components complete
    // first (their Loaded, in creation order), then the owner.
    bool IsLoading() const { return m_loading > 0; }
    void BeginLoading();
    void EndLoading();
    bool IsDesigning() const { return m_designing; }
    void SetDesigning(bool designing);
    bool IsDestroying() const { return m_destroying; }

    QString ClassName() const;
    bool InheritsFrom(const char* className) const { return inherits(className); }

protected:
    // Called once when the loading state ends, to do what the property
    // writes of the loading left out.
    virtual void Loaded() {}
    // Frees every owned component, last created first.
    void DestroyComponents();
    void MarkDestroying() { m_destroying = true; }

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    QString m_name;
    int m_tag = 0;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
    int m_loading = 0;
    bool m_designing = false;
    bool m_destroying = false;
};

} // namespace qv
