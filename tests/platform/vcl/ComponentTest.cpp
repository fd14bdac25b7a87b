/*
 * Checks the component and control base: owned components kept in creation order and found by
 * name, owner and parent kept apart so that freeing a parent leaves what the owner holds, a
 * loading state that nests and reaches owned components, and aligned panels that split their
 * parent's client area. Each test builds a small tree of forms, panels, edits or probe components,
 * then reads back counts, lookups, bounds or a log of Loaded calls.
 */
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Panel.h"

#include <gtest/gtest.h>

#include <QPointer>

using namespace qv;

TEST(Component, OwnsItsComponentsInCreationOrderAndFindsThemByNameWithoutCase)
{
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetName(QStringLiteral("pnlMain"));
    panel->SetParent(&form);
    auto* edit = new TEdit(&form);
    edit->SetName(QStringLiteral("edCode"));
    // The edit is owned by the form but parented by the panel, so it counts among the form's two
    // components and is the panel's one control.
    edit->SetParent(panel);

    ASSERT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(form.Components(0), panel);
    EXPECT_EQ(form.Components(1), edit);
    // The lookup ignores case, so EDCODE finds the edit named edCode.
    EXPECT_EQ(form.FindComponent(QStringLiteral("EDCODE")), edit);
    EXPECT_EQ(form.FindComponent(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(edit->ParentForm(), &form);
    EXPECT_EQ(panel->ControlCount(), 1);
}

TEST(Component, FreesOwnedComponentsWhoseParentIsFreedFirst)
{
    auto* form = new TForm(nullptr);
    auto* panel = new TPanel(form);
    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    // The QPointer turns null once the edit is destroyed, so it shows whether the edit was freed.
    QPointer<TEdit> editGuard(edit);
    delete panel; // the edit's widget goes with the panel's, the edit stays owned
    ASSERT_TRUE(editGuard);
    // Freeing the parent clears the edit's parent, while the form still owns it and counts it.
    EXPECT_EQ(edit->Parent(), nullptr);
    EXPECT_EQ(form->ComponentCount(), 1);
    delete form;
    EXPECT_FALSE(editGuard);
}

TEST(Component, LoadingStateEndsWithLoaded)
{
    struct Probe : TComponent
    {
        using TComponent::TComponent;
        int loaded = 0;
        void Loaded() override { ++loaded; }
    } probe(nullptr);
    // Two begins need two ends: Loaded runs once, only at the outer end.
    probe.BeginLoading();
    probe.BeginLoading();
    EXPECT_TRUE(probe.IsLoading());
    probe.EndLoading();
    EXPECT_EQ(probe.loaded, 0);
    probe.EndLoading();
    EXPECT_FALSE(probe.IsLoading());
    EXPECT_EQ(probe.loaded, 1);
}

TEST(Component, LoadingReachesOwnedComponentsAndEndsWithTheirLoadedFirst)
{
    std::vector<QString> loaded;
    struct Probe : TComponent
    {
        Probe(TComponent* owner, const char* name, std::vector<QString>& loadedLog)
            : TComponent(owner), log(loadedLog)
        {
            SetName(QString::fromLatin1(name));
        }
        void Loaded() override
        {
            log.push_back(Name() + (Owner() && Owner()->IsLoading()
                                        ? QStringLiteral(" (owner loading)")
                                        : QString()));
        }
        std::vector<QString>& log;
    };
    Probe form(nullptr, "form", loaded);
    auto* before = new Probe(&form, "before", loaded);
    form.BeginLoading();
    EXPECT_TRUE(before->IsLoading());
    form.BeginLoading();
    // Made while the owner loads: part of what is loaded, down to its own components.
    auto* during = new Probe(&form, "during", loaded);
    auto* inner = new Probe(during, "inner", loaded);
    EXPECT_TRUE(during->IsLoading());
    EXPECT_TRUE(inner->IsLoading());
    form.EndLoading();
    EXPECT_TRUE(inner->IsLoading()) << "the nesting counts for owned components too";
    EXPECT_TRUE(loaded.empty());
    form.EndLoading();
    for (TComponent* component : std::initializer_list<TComponent*>{&form, before, during, inner})
        EXPECT_FALSE(component->IsLoading()) << component->Name().toStdString();
    // No entry carries the owner-loading suffix, so each owner already reports not loading when
    // its components' Loaded runs; owned components come before their owner, so inner precedes
    // during.
    EXPECT_EQ(loaded, (std::vector<QString>{"before", "inner", "during", "form"}));
    form.EndLoading();
    EXPECT_EQ(loaded.size(), 4u) << "an unmatched end does nothing";
}

TEST(Control, AlignedControlsShareTheParentsClientArea)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* left = new TPanel(&form);
    left->SetParent(&form);
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* bottom = new TPanel(&form);
    bottom->SetParent(&form);
    bottom->SetHeight(40);
    bottom->SetAlign(alBottom);
    auto* client = new TPanel(&form);
    client->SetParent(&form);
    client->SetAlign(alClient);

    // The bottom panel is laid out first though it was aligned after the left one: it spans the
    // full width 400 at y 300-40=260, the left panel gets the 260 rows above it, and the client
    // panel the remaining 400-100=300 columns.
    EXPECT_EQ(bottom->BoundsRect(), QRect(0, 260, 400, 40));
    EXPECT_EQ(left->BoundsRect(), QRect(0, 0, 100, 260));
    EXPECT_EQ(client->BoundsRect(), QRect(100, 0, 300, 260));
    form.SetWidth(500);
    // Widening to 500 reflows at once: the client panel grows to 500-100=400.
    EXPECT_EQ(client->BoundsRect(), QRect(100, 0, 400, 260));
}
