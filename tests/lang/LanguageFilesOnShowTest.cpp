/*
 * Checks how a form applies its language-pack files each time it is shown. A small form subclass
 * with one label is created, and packs for the classes of its chain are written into a temporary
 * installation. Each test then shows, hides and shows the form again to see which texts end up on
 * the form, the label and LocalText. RecordedErrors swaps the application's exception hook so that
 * a broken pack can be inspected instead of shown. Every test writes its packs before the first
 * show, and some edit them between shows.
 */
#include "forms/base/QVForm.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Label.h"

#include "tests/lang/LangInstall.h"

#include <gtest/gtest.h>

using namespace qv;
using langtest::LangInstall;

namespace {

// The form name frmLangSample is the root element the packs match, and the label name lblDate is
// the child element inside it; the Chinese caption and hint set here are what remains when no pack
// supplies a value, as the broken-file test expects.
class TfrmLangSample : public TQVForm
{
    Q_OBJECT

public:
    explicit TfrmLangSample(TComponent* owner) : TQVForm(owner)
    {
        SetName(QStringLiteral("frmLangSample"));
        label = new TLabel(this);
        label->SetName(QStringLiteral("lblDate"));
        label->SetParent(this);
        label->SetCaption(QStringLiteral("制表日期"));
        label->SetHint(QStringLiteral("日期"));
    }
    TLabel* label;
};

// Records what the default error handling receives instead of showing it.
struct RecordedErrors
{
    RecordedErrors()
    {
        // Rethrowing the exception_ptr is how the hook reaches the std::exception and its what()
        // text, which is appended to texts.
        Application()->OnException = [this](QObject*, const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                texts << e.what();
            }
        };
    }
    // Clearing the hook keeps later tests from calling a lambda that captured this object after it
    // is gone.
    ~RecordedErrors() { Application()->OnException = nullptr; }
    QStringList texts;
};

TEST(LanguageFilesOnShow, EachClassOfTheChainAppliesBaseFirstAndAfreshAtEveryShow)
{
    // Both the installation and the variable use code page 437, which is the setting under which
    // the ENG packs below are the ones applied.
    LangInstall install("437");
    qvtest::ScopedEnv acp("HALVEX_ACP", "437");
    // The base class's pack sets the label's caption and hint, while the subclass's pack sets only
    // the caption, so the caption must come from the subclass and the hint from the base.
    install.WritePack("ENG", "TQVForm", R"(<frmLangSample><lblDate Caption="Base" Hint="Base hint"/></frmLangSample>)");
    install.WritePack("ENG", "TfrmLangSample",
                      R"(<frmLangSample Caption="Sample"><lblDate Caption="Print date"/><sTitle Msg="Title"/></frmLangSample>)");
    auto* form = CreateForm<TfrmLangSample>(nullptr);
    form->Show();
    EXPECT_EQ(form->Caption(), QStringLiteral("Sample"));
    EXPECT_EQ(form->label->Caption(), QStringLiteral("Print date")) << "the form's own class comes last";
    EXPECT_EQ(form->label->Hint(), QStringLiteral("Base hint"));
    // sTitle names no control; LocalText finds it as a message in the subclass's pack, while
    // sOther is absent and its default comes back unchanged under 437.
    EXPECT_EQ(form->LocalText("TfrmLangSample", "sTitle", QStringLiteral("标题")), QStringLiteral("Title"));
    EXPECT_EQ(form->LocalText("TfrmLangSample", "sOther", QStringLiteral("其他")), QStringLiteral("其他"));

    // The rewritten pack sets only the label caption; the reshow must reread it instead of keeping
    // the text read at the first show.
    install.WritePack("ENG", "TfrmLangSample", R"(<frmLangSample><lblDate Caption="Date printed"/></frmLangSample>)");
    form->Hide();
    form->Show();
    EXPECT_EQ(form->label->Caption(), QStringLiteral("Date printed")) << "an edited file shows at the next show";

    // With automatic language off, the show must leave the caption restored by hand, even though
    // the pack still holds another one.
    form->SetAutoLanguage(false);
    form->label->SetCaption(QStringLiteral("制表日期"));
    form->Hide();
    form->Show();
    EXPECT_EQ(form->label->Caption(), QStringLiteral("制表日期"));
    delete form;
}

// The configuration is read at every show: a new interface code page takes
// its own pack at the next show.
TEST(LanguageFilesOnShow, EditedConfigurationShowsAtTheNextShow)
{
    LangInstall install("437");
    install.WritePack("ENG", "TfrmLangSample", R"(<frmLangSample><lblDate Caption="Print date"/></frmLangSample>)");
    install.WritePack("CHT", "TfrmLangSample", R"(<frmLangSample><lblDate Caption="製表日期"/></frmLangSample>)");
    auto* form = CreateForm<TfrmLangSample>(nullptr);
    form->Show();
    EXPECT_EQ(form->label->Caption(), QStringLiteral("Print date"));
    // Only the code page in the configuration changes, and the next show takes the CHT pack
    // instead of ENG.
    install.UseCodePage("950");
    form->Hide();
    form->Show();
    EXPECT_EQ(form->label->Caption(), QStringLiteral("製表日期"));
    delete form;
}

// A file that is not well-formed is reported through the default error
// handling; the other classes' files and the show itself go on.
TEST(LanguageFilesOnShow, BrokenFileIsReportedAndTheShowGoesOn)
{
    LangInstall install("936");
    // The lblDate element is never closed, so this pack is not well-formed XML.
    install.WritePack("CHS", "TQVForm", R"(<frmLangSample><lblDate Caption="坏"></frmLangSample>)");
    install.WritePack("CHS", "TfrmLangSample", R"(<frmLangSample><lblDate Hint="打印日期"/></frmLangSample>)");
    RecordedErrors errors;
    auto* form = CreateForm<TfrmLangSample>(nullptr);
    form->Show();
    EXPECT_TRUE(form->Visible());
    // Exactly one error is recorded, and its text names the broken base-class file; the subclass's
    // file is still applied, as its hint shows.
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains(QStringLiteral("TQVForm.Lng"))) << errors.texts[0].toStdString();
    // The caption stays at the value set in the constructor because only the broken file would
    // have set one.
    EXPECT_EQ(form->label->Caption(), QStringLiteral("制表日期"));
    EXPECT_EQ(form->label->Hint(), QStringLiteral("打印日期"));
    delete form;
}

// Under a traditional-Chinese interface the default of a missing message is
// converted once; a message from the file is taken as it is.
TEST(LanguageFilesOnShow, LocalTextConvertsOnlyTheDefault)
{
    LangInstall install("950");
    // The pack belongs to a class outside the sample form's chain; LocalText takes the class name,
    // so the message is read without the form ever being shown.
    install.WritePack("CHT", "TfrmBaseGene", R"(<frmBaseGene><sOption Msg="選擇條件文字"/></frmBaseGene>)");
    auto* form = CreateForm<TfrmLangSample>(nullptr);
    EXPECT_EQ(form->LocalText("TfrmBaseGene", "sOption", QStringLiteral("x")), QStringLiteral("選擇條件文字"));
    // The absent message falls back to its simplified default, which comes back in traditional
    // characters under 950, unlike the message taken from the file.
    EXPECT_EQ(form->LocalText("TfrmBaseGene", "sEnvSetting", QStringLiteral("环境设置")),
              QStringLiteral("環境設置"));
    delete form;
}

} // namespace

#include "LanguageFilesOnShowTest.moc"
