/*
 * Checks form behaviour: closing with free action, a posted close, modal forms and message boxes
 * answered by a scripted dialog service, the real modal loop, enter and exit events as the focus
 * moves, key preview and Esc, synchronous messages, and restoring a minimised form. WaitFor spins
 * the event loop so tests can wait for work the form leaves for later, such as a deferred free or
 * a posted close.
 */
#include "platform/vcl/Application.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

using namespace qv;

namespace {
// Runs the event loop until the condition holds (or a generous limit passes).
template <typename Condition>
bool WaitFor(Condition condition)
{
    // At most 1000 passes, so a condition that never holds fails the test rather than hanging it;
    // the result is the condition's final value.
    for (int i = 0; i < 1000 && !condition(); ++i)
        Application()->ProcessMessages();
    return condition();
}
} // namespace

TEST(Form, CloseWithFreeActionFreesOnceTheCallHasReturned)
{
    auto* form = new TForm(nullptr);
    QPointer<TForm> guard(form);
    std::vector<std::string> events;
    form->OnClose = [&](TObject*, TCloseAction& action) {
        events.push_back("close");
        // caFree frees the form, but only after Close has returned, so the guard is still set on
        // the next line.
        action = caFree;
    };
    form->OnDestroy = [&](TObject*) { events.push_back("destroy"); };
    form->Show();
    form->Close();
    EXPECT_TRUE(guard) << "freed inside Close";
    EXPECT_FALSE(form->Visible());
    // The event loop then frees it, and OnDestroy runs after OnClose.
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"close", "destroy"}));
}

TEST(Form, PostedCloseRunsAfterTheCurrentCall)
{
    TForm form(nullptr);
    int closes = 0;
    form.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form.Show();
    form.PostClose();
    // PostClose only queues the close; nothing runs until the event loop does.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(WaitFor([&] { return closes == 1; }));
    EXPECT_FALSE(form.Visible());
}

TEST(Form, ModalFormAndMessageBoxAreAnsweredThroughTheDialogService)
{
    auto script = std::make_shared<ScriptedDialogService>();
    ScopedDialogService installed(script);

    TForm form(nullptr);
    form.SetName(QStringLiteral("frmAsk"));
    form.SetCaption(QStringLiteral("选择"));
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetModalResult(mrOk);
    // Stands in for the user: fills the edit and clicks OK, whose modal result becomes the form's,
    // and returns it as ShowModal's result.
    script->AnswerModal([&](TForm& shown) {
        edit->SetText(QStringLiteral("A01"));
        ok->Click();
        return shown.ModalResult();
    });
    // Answers the message box that follows, which returns mrNo without being shown.
    script->AnswerMessage(mrNo);

    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(edit->Text(), QStringLiteral("A01"));
    EXPECT_EQ(MessageDlg(QStringLiteral("保存吗?"), mtConfirmation, Buttons({mbYes, mbNo})), mrNo);

    // The script records both, in order: the form by name, then the box with its text, type and
    // buttons.
    ASSERT_EQ(script->Shown().size(), 2u);
    EXPECT_EQ(script->Shown()[0].FormName, QStringLiteral("frmAsk"));
    const MessageDialog& box = script->Shown()[1].Message;
    EXPECT_EQ(box.Text, QStringLiteral("保存吗?"));
    EXPECT_EQ(box.Type, mtConfirmation);
    ASSERT_EQ(box.ButtonCaptions.size(), 2u);
    EXPECT_EQ(box.ButtonCaptions[0].first, mbYes);
    EXPECT_EQ(box.ButtonCaptions[1].first, mbNo);
}

TEST(Form, ProductionModalLoopEndsWithTheButtonsModalResult)
{
    TForm form(nullptr);
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->SetModalResult(mrCancel);
    // The click is posted, so it runs inside RunModalLoop; cancel's mrCancel ends the loop and the
    // form is hidden.
    form.Post([&] { cancel->Click(); });
    EXPECT_EQ(form.RunModalLoop(), mrCancel);
    EXPECT_FALSE(form.Visible());
}

TEST(Form, FocusLeavingAContainerExitsItOnce)
{
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* first = new TEdit(&form);
    first->SetParent(panel);
    auto* second = new TEdit(&form);
    second->SetParent(panel);
    auto* outside = new TEdit(&form);
    outside->SetParent(&form);
    std::vector<std::string> log;
    panel->OnEnter = [&](TObject*) { log.push_back("panel enter"); };
    panel->OnExit = [&](TObject*) { log.push_back("panel exit"); };
    first->OnExit = [&](TObject*) { log.push_back("first exit"); };
    second->OnEnter = [&](TObject*) { log.push_back("second enter"); };

    // Moving between first and second stays inside the panel and fires no panel event; leaving for
    // outside fires the panel's exit once, after the edits' own events.
    first->SetFocus();
    second->SetFocus();
    outside->SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"panel enter", "first exit", "second enter", "panel exit"}));
    EXPECT_TRUE(outside->Focused());
    EXPECT_EQ(form.ActiveControl(), outside);
}

// An exit check that refuses the move and sends the focus back: it runs
// once, the control reached is not entered, and the field keeps the focus,
// whether the platform reports the move (active window) or not.
TEST(Form, AnExitThatSendsTheFocusBackRunsOnceAndEntersNothing)
{
    // Once without showing the form and once with it shown and active, where the platform itself
    // reports the focus move.
    for (const bool active : {false, true}) {
        TForm form(nullptr);
        auto* field = new TEdit(&form);
        field->SetParent(&form);
        auto* other = new TEdit(&form);
        other->SetParent(&form);
        other->SetTop(40);
        if (active) {
            form.Show();
            QApplication::setActiveWindow(form.Widget());
            ASSERT_TRUE(WaitFor([&] { return form.Widget()->isActiveWindow(); }));
        }
        field->SetFocus();
        std::vector<std::string> log;
        field->OnExit = [&](TObject*) {
            log.push_back("field exit");
            field->SetFocus();
        };
        other->OnEnter = [&](TObject*) { log.push_back("other enter"); };
        // The move is refused: field's exit sends the focus back, so other is not entered and
        // field stays the active control.
        other->SetFocus();
        EXPECT_EQ(log, std::vector<std::string>{"field exit"}) << "active " << active;
        EXPECT_EQ(form.ActiveControl(), field) << "active " << active;
        if (active)
            EXPECT_TRUE(field->Widget()->hasFocus());
        field->OnExit = nullptr;
    }
}

TEST(Form, KeyPreviewSeesKeysFirstAndEscClicksTheCancelButton)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->SetCancel(true);
    int cancelled = 0;
    cancel->OnClick = [&](TObject*) { ++cancelled; };
    std::vector<Word> seen;
    form.SetKeyPreview(true);
    // With key preview the form sees each key first; setting key to 0 swallows F2, so the edit's
    // OnKeyDown does not run for it.
    form.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        seen.push_back(key);
        if (key == VK_F2)
            key = 0;
    };
    int editKeys = 0;
    edit->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++editKeys; };

    EXPECT_TRUE(edit->ProcessKey(VK_F2, 0, QChar()));
    EXPECT_EQ(editKeys, 0);
    // Esc still reaches the edit, and it clicks the button marked as cancel.
    EXPECT_TRUE(edit->ProcessKey(VK_ESCAPE, 0, QChar(27)));
    EXPECT_EQ(editKeys, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(seen, (std::vector<Word>{VK_F2, VK_ESCAPE}));
}

TEST(Form, LookupRequestIsDeliveredSynchronouslyWithItsControl)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    TObject* received = nullptr;
    form.OnMessage = [&](int message, TObject* param) {
        if (message == TForm::WM_LOOKUP_REQUEST)
            received = param;
        return 0;
    };
    // Sent as WM_USER + 10, it arrives in OnMessage as WM_LOOKUP_REQUEST with the edit as its
    // parameter, before SendMessage returns.
    form.SendMessage(WM_USER + 10, edit);
    EXPECT_EQ(received, edit);
}

TEST(Form, MinimisedFormIsRestoredWhenShown)
{
    TForm form(nullptr);
    form.Show();
    form.SetWindowState(wsMinimized);
    EXPECT_EQ(form.WindowState(), wsMinimized);
    // Showing a minimised form brings it back to the normal state.
    form.Show();
    EXPECT_EQ(form.WindowState(), wsNormal);
}
