/*
 * Checks that an exception raised in an event handler stops at the application's boundary, ending
 * in one error box and one alert-log line while the program goes on. A fixture builds a shown form
 * with a button, two edits and a one-row list view, routes the log writer into a static vector and
 * installs a scripted dialog service that records every box. A parameterised test arms one handler
 * per case and triggers it twice; further tests cover a replaced or throwing OnException,
 * MaxLength on edits and spin edits, and a message box's Help button.
 */
#include "platform/core/PlatformLog.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/SpinEdit.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qv;

namespace {

// A function-local static, so the plain function RecordLine can reach it; SetUp clears it for each
// test.
std::vector<std::string>& LoggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Matches the log writer signature and ignores the middle argument; a line reads name: text, as in
// Application: raised by click.
bool RecordLine(std::string_view name, std::string_view, std::string_view text)
{
    LoggedLines().push_back(std::string(name) + ": " + std::string(text));
    return true;
}

// A shown form with a button and two edits; every message box is recorded,
// every alert-log line kept.
class ExceptionBoundary : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Kept so TearDown can put it back and later tests stop logging into this vector.
        m_previousWriter = CurrentLogWriter();
        SetLogWriter(&RecordLine);
        LoggedLines().clear();
        form.SetBounds(0, 0, 300, 200);
        // The casts give the initializer list one element type, since TButton* and TEdit* differ.
        for (TWinControl* control : {static_cast<TWinControl*>(button), static_cast<TWinControl*>(first),
                                     static_cast<TWinControl*>(second)})
            control->SetParent(&form);
        first->SetBounds(0, 40, 100, 21);
        second->SetBounds(0, 70, 100, 21);
        list->SetParent(&form);
        list->SetBounds(120, 40, 150, 100);
        // One row, so the edit-in-place case has an item at index (0, 0) to change.
        list->Items()->Add()->SetCaption(QStringLiteral("A01"));
        form.Show();
        form.Widget()->activateWindow();
    }
    void TearDown() override { SetLogWriter(m_previousWriter); }

    std::vector<QString> ErrorBoxes() const
    {
        std::vector<QString> texts;
        for (const auto& shown : dialogs->Shown())
            if (shown.Message.Type == mtError)
                texts.push_back(shown.Message.Text);
        return texts;
    }

    std::shared_ptr<ScriptedDialogService> dialogs = std::make_shared<ScriptedDialogService>();
    // Declaration order matters: dialogs is made before scoped, which installs it, and the form is
    // made before the controls that take it as owner; the form frees those controls, and scoped is
    // destroyed after the form.
    ScopedDialogService scoped{dialogs};
    TForm form{nullptr};
    TButton* button = new TButton(&form);
    TEdit* first = new TEdit(&form);
    TEdit* second = new TEdit(&form);
    TListView* list = new TListView(&form);

private:
    LogWriter m_previousWriter = nullptr;
};

// Each case arms one handler to raise on its first call only, then does what
// a user does twice: the first raise ends in one error box, and the second
// time the handler runs normally.
struct RaisingHandler
{
    const char* Name;
    // Arm installs the given handler on the fixture; Trigger performs the user action that should
    // run it.
    std::function<void(ExceptionBoundary&, std::function<void()> handler)> Arm;
    std::function<void(ExceptionBoundary&)> Trigger;
};

class ExceptionBoundaryCases : public ExceptionBoundary, public ::testing::WithParamInterface<RaisingHandler>
{
};

TEST_P(ExceptionBoundaryCases, ShowsOneErrorBoxAndTheProgramGoesOn)
{
    // Only the first call throws, so the second trigger shows whether the handler still runs after
    // a raise.
    int calls = 0;
    GetParam().Arm(*this, [&] {
        if (++calls == 1)
            throw std::runtime_error(std::string("raised by ") + GetParam().Name);
    });
    GetParam().Trigger(*this);
    Application()->ProcessMessages();
    // ASSERT stops the case here, before the second round, if the first raise did not end in
    // exactly one box and one log line.
    ASSERT_EQ(ErrorBoxes(), std::vector<QString>{QString("raised by ") + GetParam().Name});
    EXPECT_EQ(LoggedLines(), std::vector<std::string>{std::string("Application: raised by ") + GetParam().Name});

    GetParam().Trigger(*this);
    Application()->ProcessMessages();
    EXPECT_EQ(calls, 2) << "the handler works the next time";
    EXPECT_EQ(ErrorBoxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ExceptionBoundaryCases,
    ::testing::Values(
        RaisingHandler{"click",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.button->OnClick = [h](TObject*) { h(); };
                       },
                       [](ExceptionBoundary& f) {
                           QTest::mouseClick(static_cast<QPushButton*>(f.button->Widget()), Qt::LeftButton);
                       }},
        RaisingHandler{"key",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.first->OnKeyDown = [h](TObject*, Word&, TShiftState) { h(); };
                       },
                       [](ExceptionBoundary& f) {
                           f.first->SetFocus();
                           QTest::keyClick(f.first->Widget(), Qt::Key_A);
                       }},
        RaisingHandler{"exit",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.first->OnExit = [h](TObject*) { h(); };
                       },
                       [](ExceptionBoundary& f) {
                           f.first->SetFocus();
                           // Lets the focus settle on first before it moves, so moving to second
                           // leaves first and fires OnExit.
                           Application()->ProcessMessages();
                           f.second->SetFocus();
                       }},
        RaisingHandler{"change",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.first->OnChange = [h](TObject*) { h(); };
                       },
                       [](ExceptionBoundary& f) {
                           f.first->SetFocus();
                           QTest::keyClick(f.first->Widget(), Qt::Key_B);
                       }},
        RaisingHandler{"posted call",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.form.OnMessage = [h](int, TObject*) {
                               h();
                               return 0;
                           };
                       },
                       [](ExceptionBoundary& f) { f.form.Post([&f] { f.form.SendMessage(WM_USER, nullptr); }); }},
        RaisingHandler{"show",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           // SetUp left the form shown, so it is hidden here and again in each
                           // trigger, making every Show a change from hidden to shown.
                           f.form.Hide();
                           f.form.OnShow = [h](TObject*) { h(); };
                       },
                       [](ExceptionBoundary& f) {
                           f.form.Hide();
                           f.form.Show();
                           EXPECT_TRUE(f.form.Visible()) << "shown all the same";
                       }},
        RaisingHandler{"close",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.form.OnClose = [h](TObject*, TCloseAction& action) {
                               // caNone is set before the raise, so the form stays open and the
                               // second trigger has a form to close.
                               action = caNone;
                               h();
                           };
                       },
                       [](ExceptionBoundary& f) { f.form.Widget()->close(); }},
        RaisingHandler{"edit in place",
                       [](ExceptionBoundary& f, std::function<void()> h) {
                           f.list->OnEdited = [h](TObject*, TListItem*, QString&) { h(); };
                       },
                       [](ExceptionBoundary& f) {
                           // What the view's editor does when the user ends an edit.
                           QAbstractItemModel* model = f.list->View()->model();
                           model->setData(model->index(0, 0), QStringLiteral("A02"));
                       }}),
    [](const auto& testInfo) {
        // Test names allow only letters, digits and underscores, so posted call becomes
        // posted_call.
        std::string name = testInfo.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(ExceptionBoundary, AReplacedHandlerGetsTheSenderAndTheErrorInsteadOfTheBox)
{
    QObject* seenSender = nullptr;
    QString seenText;
    // A replaced handler takes over: it gets the control that raised and the error, and no box is
    // shown.
    Application()->OnException = [&](QObject* sender, const std::exception_ptr& error) {
        seenSender = sender;
        seenText = ExceptionMessage(error);
    };
    // Throwing an int, not a std::exception, makes ExceptionMessage give its text for an error
    // without a message.
    button->OnClick = [](TObject*) { throw 42; };
    QTest::mouseClick(static_cast<QPushButton*>(button->Widget()), Qt::LeftButton);
    Application()->OnException = nullptr;

    EXPECT_EQ(seenSender, button);
    EXPECT_EQ(seenText, "An error without a message was raised.");
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(ExceptionBoundary, AFailingErrorHandlerIsSwallowedToo)
{
    // The handler itself throws; that second error is swallowed too, with no box and nothing
    // escaping ProcessMessages.
    Application()->OnException = [](QObject*, const std::exception_ptr&) { throw std::logic_error("again"); };
    form.Post([] { throw std::runtime_error("first"); });
    Application()->ProcessMessages();
    Application()->OnException = nullptr;
    EXPECT_TRUE(dialogs->Shown().empty());
}

// MaxLength limits what the user types or pastes, never what code sets.
TEST_F(ExceptionBoundary, MaxLengthLimitsTypingOnly)
{
    first->SetMaxLength(4);
    // Fifteen characters pass a limit of four because code set them.
    first->SetText("restored scheme");
    EXPECT_EQ(first->Text(), "restored scheme") << "text set by code is whole";
    first->SetFocus();
    auto* line = static_cast<QLineEdit*>(first->Widget());
    line->end(false);
    QTest::keyClicks(line, "xy");
    EXPECT_EQ(first->Text(), "restored scheme") << "a longer text does not grow";
    // Backspace is allowed: it takes restored scheme from 15 to 14 characters.
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(first->Text(), "restored schem") << "but may shrink";

    first->SetText("");
    QTest::keyClicks(line, "abcdef");
    EXPECT_EQ(first->Text(), "abcd");
    // After del removes the c, abd has room for one more character, so only the X of XYZ goes in.
    line->setCursorPosition(2);
    line->del();
    line->insert("XYZ");
    EXPECT_EQ(first->Text(), "abXd") << "a paste is cut to fit";

    auto* spin = new TSpinEdit(&form);
    spin->SetParent(&form);
    spin->SetMaxLength(2);
    spin->SetValue(1234);
    EXPECT_EQ(spin->Text(), "1234");
    spin->SetText("");
    spin->SetFocus();
    // Keys go to the focus proxy, the widget the spin edit hands its focus to; the third 9 is cut,
    // giving 99.
    QTest::keyClicks(spin->Widget()->focusProxy(), "999");
    EXPECT_EQ(spin->Value(), 99);
    EXPECT_EQ(spin->MaxLength(), 2);
}

// A Help button asks for help and leaves the box open for the answer.
TEST(MessageBox, HelpDoesNotCloseTheBox)
{
    MessageDialog dialog = CreateMessageDialog("Delete?", mtConfirmation, Buttons({mbYes, mbNo, mbHelp}));
    int helps = 0;
    dialog.OnHelp = [&] { ++helps; };
    // The zero-delay timer runs once the box's modal loop spins: it presses Help, then queues a
    // press of No, so the box must still be open after Help.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        box->findChild<QPushButton*>("Help")->click();
        QTimer::singleShot(0, [box] { box->findChild<QPushButton*>("No")->click(); });
    });
    EXPECT_EQ(RunMessageBox(dialog), mrNo);
    EXPECT_EQ(helps, 1);

    // Scripted answers: mrNone presses Help, the next answer closes the box.
    ScriptedDialogService scripted;
    // mrNone stands for a Help press, so OnHelp runs once more before mrYes closes the box.
    scripted.AnswerMessage(mrNone);
    scripted.AnswerMessage(mrYes);
    EXPECT_EQ(scripted.ShowMessage(dialog), mrYes);
    EXPECT_EQ(helps, 2);
}

} // namespace
