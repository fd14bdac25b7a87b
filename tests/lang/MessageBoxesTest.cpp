/*
 * Tests the message-box helpers against a scripted dialog service that records each dialog and
 * answers with the result given to AnswerMessage. Each test sets the three code pages through the
 * fixture, creates a form with a TCodeConverter child, then calls ShowMessageBox or
 * ConverterMessageDlg. It then inspects what the service recorded: button captions, caption and
 * text, together with the returned result.
 */
#include "ConverterFixture.h"

#include "lang/MessageBoxes.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"

using namespace qv;

class MessageBoxes : public CodePageFixture
{
protected:
    // Members are initialised in declaration order, so dialogs exists when installed is built from
    // it.
    MessageBoxes() : dialogs(std::make_shared<ScriptedDialogService>()), installed(dialogs) {}
    std::shared_ptr<ScriptedDialogService> dialogs;
    ScopedDialogService installed;
};

TEST_F(MessageBoxes, ButtonCaptionsByName)
{
    // The last case shows that a name matching no button, here a lower-case ok, comes back as it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"Yes", "是(&Y)"},      {"No", "否(&N)"},       {"OK", "确定"},          {"Cancel", "取消"},
        {"Abort", "中断(&A)"},  {"Retry", "重试(&R)"},  {"Ignore", "忽略(&I)"},  {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"}, {"ok", "ok"}};
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(ButtonCaption(QString::fromLatin1(name)), QString::fromUtf8(caption)) << name;
}

TEST_F(MessageBoxes, QuietShowsOnlyErrors)
{
    UseCodePages("936", "936", "936");
    TForm form(nullptr);
    new TCodeConverter(&form);
    dialogs->AnswerMessage(mrOk);
    // In quiet mode the warning is never shown and gives 0, while the error still reaches the
    // service and gives back its scripted answer.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("警告"), mtWarning, Buttons({mbOK}), nullptr, &form, true), 0);
    EXPECT_TRUE(dialogs->Shown().empty());
    EXPECT_EQ(ShowMessageBox(QStringLiteral("错误"), mtError, Buttons({mbOK}), nullptr, &form, true), mrOk);
    EXPECT_EQ(dialogs->Shown().size(), 1u);
}

TEST_F(MessageBoxes, ButtonsAreLocalisedInTheUsersCodePageAndTheCaptionIsTheForms)
{
    // Only the second code page is 950; the OK button comes out in traditional characters, while
    // the box's caption is the form's caption taken unchanged.
    UseCodePages("936", "950", "936");
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("檢驗記錄表"));
    new TCodeConverter(&form);
    dialogs->AnswerMessage(mrNo);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("確定刪除?"), mtConfirmation, Buttons({mbYes, mbNo, mbOK}), nullptr,
                             &form, false),
              mrNo);
    const MessageDialog& shown = dialogs->Shown().at(0).Message;
    EXPECT_EQ(shown.Caption, QStringLiteral("檢驗記錄表"));
    ASSERT_EQ(shown.ButtonCaptions.size(), 3u);
    EXPECT_EQ(shown.ButtonCaptions[0].second, QStringLiteral("是(&Y)"));
    EXPECT_EQ(shown.ButtonCaptions[2].second, QStringLiteral("確定"));
}

TEST_F(MessageBoxes, WesternInterfaceKeepsThePlatformsButtons)
{
    // Under a 437 interface the caption stays empty, so the platform's own button text is used.
    UseCodePages("437", "437", "936");
    TForm form(nullptr);
    new TCodeConverter(&form);
    ShowMessageBox(QStringLiteral("Saved"), mtInformation, Buttons({mbOK}), nullptr, &form, false);
    EXPECT_EQ(dialogs->Shown().at(0).Message.ButtonCaptions.at(0).second, QString());
}

TEST_F(MessageBoxes, FocusGoesBackAfterAnError)
{
    UseCodePages("936", "936", "936");
    TForm form(nullptr);
    new TCodeConverter(&form);
    auto* field = new TEdit(&form);
    field->SetParent(&form);
    auto* other = new TEdit(&form);
    other->SetParent(&form);
    other->SetFocus();
    // After a warning the focus stays on the other field; after an error it moves to the field
    // passed in.
    ShowMessageBox(QStringLiteral("x"), mtWarning, Buttons({mbOK}), field, &form, false);
    EXPECT_TRUE(other->Focused());
    ShowMessageBox(QStringLiteral("x"), mtError, Buttons({mbOK}), field, &form, false);
    EXPECT_TRUE(field->Focused());
}

TEST_F(MessageBoxes, ConverterMessageDlgPadsRestoresAndTakesTheCaption)
{
    UseCodePages("936", "936", "936");
    TForm form(nullptr);
    form.SetCaption(QStringLiteral("方案"));
    auto* converter = new TCodeConverter(&form);
    // An empty text shows no dialog and returns 0.
    EXPECT_EQ(converter->ConverterMessageDlg(QString(), mtInformation, Buttons({mbOK})), 0);
    EXPECT_TRUE(dialogs->Shown().empty());
    form.Show();
    // The form is minimised before the call, so the restored normal state checked below comes from
    // ConverterMessageDlg.
    form.SetWindowState(wsMinimized);
    dialogs->AnswerMessage(mrYes);
    EXPECT_EQ(converter->ConverterMessageDlg(QStringLiteral("删除方案?"), mtConfirmation, Buttons({mbYes, mbNo})),
              mrYes);
    EXPECT_EQ(form.WindowState(), wsNormal);
    const MessageDialog& shown = dialogs->Shown().at(0).Message;
    // The text gets trailing spaces added; the caption is the form's and the buttons keep the
    // platform's captions.
    EXPECT_EQ(shown.Text, QStringLiteral("删除方案?      "));
    EXPECT_EQ(shown.Caption, QStringLiteral("方案"));
    EXPECT_EQ(shown.ButtonCaptions.at(0).second, QString()) << "the platform's captions";
}
