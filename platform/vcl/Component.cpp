/*
 * Keeps each component's list of owned components and its loading and design states, and passes
 * those states down the tree of owned components. A new component joins its owner's list and
 * copies the owner's design and loading state. Destruction frees the owned components last-first,
 * then takes the component out of its owner's list. BeginLoading and EndLoading recurse through
 * the owned components, so nested brackets count, and Loaded runs bottom-up at the call where a
 * count returns to zero.
 */
#include "platform/vcl/Component.h"

#include <algorithm>

namespace qv {

TComponent::TComponent(TComponent* owner) : m_owner(owner)
{
    if (owner) {
        owner->InsertComponent(this);
        m_designing = owner->m_designing;
        // Made while its owner is loading: it is part of what is loaded and
        // completes when the owner does.
        m_loading = owner->m_loading;
    }
}

TComponent::~TComponent()
{
    // Set first, so IsDestroying already reports true while the owned components are freed below.
    m_destroying = true;
    DestroyComponents();
    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TComponent::SetName(const QString& name)
{
    m_name = name;
    setObjectName(name);
}

int TComponent::ComponentIndex() const
{
    if (!m_owner)
        return -1;
    const auto& list = m_owner->m_components;
    // The index is the position in the owner's list, which is creation order less any component
    // already removed.
    const auto found = std::find(list.begin(), list.end(), this);
    return found == list.end() ? -1 : int(found - list.begin());
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // With duplicate names, the first one created wins.
    for (TComponent* component : m_components)
        if (component->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return component;
    return nullptr;
}

void TComponent::BeginLoading()
{
    ++m_loading;
    for (TComponent* component : m_components)
        component->BeginLoading();
}

void TComponent::EndLoading()
{
    // An EndLoading without a matching BeginLoading is ignored, so the count never goes below
    // zero.
    if (m_loading == 0)
        return;
    --m_loading;
    // By index: a component's Loaded may add or free components.
    for (std::size_t i = 0; i < m_components.size(); ++i)
        m_components[i]->EndLoading();
    // Example: two BeginLoading calls leave 2; the first EndLoading leaves 1 and calls no Loaded,
    // and the second reaches 0 and calls it.
    if (m_loading == 0)
        Loaded();
}

void TComponent::SetDesigning(bool designing)
{
    m_designing = designing;
    for (TComponent* component : m_components)
        component->SetDesigning(designing);
}

QString TComponent::ClassName() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        // Clearing the link before the delete makes the child's destructor skip RemoveComponent on
        // a list that no longer holds it.
        last->m_owner = nullptr;
        m_components.pop_back();
        delete last;
    }
}

void TComponent::InsertComponent(TComponent* component)
{
    m_components.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component)
{
    const auto found = std::find(m_components.begin(), m_components.end(), component);
    if (found != m_components.end())
        m_components.erase(found);
}

} // namespace qv
