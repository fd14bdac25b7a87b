/*
 * Drives TQvLangController and its helper functions against language files that LangInstall writes
 * into a temporary installation. A typical test sets a package name, activates the controller so
 * it parses the file, then has the reader apply the document to a form's component tree. There,
 * element names are matched to component names and attribute names are property paths.
 * LangTestForm builds one component of each kind whose paths differ. kPack holds attributes that
 * must apply, attributes that must be skipped, and one element that must lose to an earlier one of
 * the same name. Other tests cover folder lookup by code page, folder holds spanning several
 * files, number parsing, open and close events, and message lookup.
 */
#include "lang/LanguageController.h"

#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/TreeView.h"

#include "tests/lang/LangInstall.h"

#include <QDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace qv;
using langtest::LangInstall;

namespace {

// A form with one component of each kind the attribute paths treat apart.
struct LangTestForm
{
    LangTestForm()
    {
        form.SetName(QStringLiteral("frmLangTest"));
        form.SetCaption(QStringLiteral("测试"));
        label->SetName(QStringLiteral("lblTitle"));
        label->SetCaption(QStringLiteral("标题"));
        combo->SetName(QStringLiteral("cbType"));
        combo->Items()->SetList({QStringLiteral("甲"), QStringLiteral("乙")});
        // Item 1 is selected so the applies test can see the selection survive a longer item list.
        combo->SetItemIndex(1);
        list->SetName(QStringLiteral("lvRows"));
        list->Columns()->Add()->SetCaption(QStringLiteral("代号"));
        list->Items()->Add()->SetCaption(QStringLiteral("一"));
        status->SetName(QStringLiteral("sbStatus"));
        status->Panels()->Add()->SetText(QStringLiteral("状态"));
        tree->SetName(QStringLiteral("tvTree"));
        // The tree holds 根, 枝0, 枝1, 根2 in that absolute order, so Items_2 in kPack names 枝1 and
        // Items_3 names 根2 whatever their nesting.
        const TTreeNode root = tree->Items()->Add(nullptr, QStringLiteral("根"));
        tree->Items()->Add(&root, QStringLiteral("枝0"));
        tree->Items()->Add(&root, QStringLiteral("枝1"));
        tree->Items()->Add(nullptr, QStringLiteral("根2"));
        excluded->SetName(QStringLiteral("pnlExcluded"));
        excluded->SetCaption(QStringLiteral("排除"));
        inner->SetName(QStringLiteral("lblInner"));
        inner->SetCaption(QStringLiteral("内部"));
    }

    TForm form{nullptr};
    TQvLangController* controller = new TQvLangController(&form);
    TLabel* label = new TLabel(&form);
    TComboBox* combo = new TComboBox(&form);
    TListView* list = new TListView(&form);
    TStatusBar* status = new TStatusBar(&form);
    TTreeView* tree = new TTreeView(&form);
    TPanel* excluded = new TPanel(&form);
    // Owned by the excluded panel, not by the form.
    TLabel* inner = new TLabel(excluded);
};

// Several attributes must be skipped without error: Font.Nothing, Columns_1 and Items_3 on the
// list, Items_9 on the tree, and Panels_0.Text. The lblTitle inside group comes after the first
// lblTitle and is ignored. sMessage and sEmpty serve LookupLangMsg.
const char* const kPack = R"(<?xml version="1.0" encoding="UTF-8"?>
<frmLangTest Caption="Test form">
  <lblTitle Caption="Title" Hint="The title" Color="clRed" Font.Style="[fsBold]" Font.Color="$00AFFFFF" Cursor="crHandPoint" Font.Nothing="x"/>
  <cbType Items_5="Sixth"/>
  <lvRows Columns_0.Caption="Code" Columns_1.Caption="Name" Items_0.Caption="One" Items_3.Caption="Four"/>
  <sbStatus Panels_0.Text="Wrong" Panels.Items_0.Text="Ready"/>
  <tvTree Items_2.Text="Branch 1" Items_3.Text="Root 2" Items_9.Text="none"/>
  <pnlExcluded Caption="Excluded"/>
  <lblInner Caption="Inner"/>
  <group><lblTitle Caption="Not the first"/></group>
  <sMessage Msg="A message"/>
  <sEmpty Msg=""/>
</frmLangTest>
)";

// The language folder follows the interface code page of the configuration;
// other code pages and missing folders give no folder, and the package file
// is then looked for in the current directory.
TEST(LanguageController, FolderFollowsTheInterfaceCodePage)
{
    // Every language folder exists, so only the configured code page decides which one is picked.
    LangInstall install;
    for (const char* language : {"CHS", "CHT", "ENG"})
        install.WritePack(language, "TfrmX", "<frmX/>");
    // Code pages 936, 950 and 437 map to CHS, CHT and ENG; any other code page, or none, gives an
    // empty folder.
    const std::pair<const char*, std::string> cases[] = {
        {"936", install.Folder("CHS")}, {"950", install.Folder("CHT")}, {"437", install.Folder("ENG")},
        {"1252", ""},                   {"", ""},
    };
    for (const auto& [codePage, folder] : cases) {
        install.UseCodePage(codePage);
        EXPECT_EQ(LanguageFolder(TCodeConverter::dtClient).toStdString(), folder) << codePage;
        TQvLangController controller(nullptr);
        controller.SetLangPackageName(QStringLiteral("TfrmX"));
        // With an empty folder the expected name is just TfrmX.Lng, which is looked for in the
        // current directory.
        EXPECT_EQ(controller.FileName().toStdString(), folder + "TfrmX.Lng") << codePage;
    }
    install.UseCodePage("950");
    // The configuration still names 950, but without the CHT folder the lookup gives an empty
    // string instead of a path that does not exist.
    std::filesystem::remove_all(install.Folder("CHT"));
    EXPECT_EQ(LanguageFolder(TCodeConverter::dtClient), QString()) << "a missing folder";
}

TEST(LanguageController, AppliesAttributePathsToTheComponentTree)
{
    LangInstall install;
    // The folder is CHS because LangInstall defaults to code page 936.
    install.WritePack("CHS", "TfrmLangTest", kPack);
    LangTestForm t;
    // Surrounding spaces and letter case are ignored when this entry is matched against
    // pnlExcluded.
    t.controller->ExcludeControls()->SetList({QStringLiteral("  PNLEXCLUDED ")});
    int formReads = 0;
    // The handler runs for each component read; only the calls for the form itself are counted.
    t.controller->BeforeLoadComponent = [&](TComponent* component, const pugi::xml_node&) {
        formReads += component == &t.form;
    };
    t.controller->SetLangPackageName(QStringLiteral("TfrmLangTest"));
    t.controller->SetActive(true);
    // The document is applied by name to every component the form owns, directly or through
    // another component such as the excluded panel.
    t.controller->GetReader()->LoadComponent(&t.form);

    EXPECT_EQ(t.form.Caption(), QStringLiteral("Test form"));
    EXPECT_EQ(formReads, 2) << "as the document element, then as the first element named after the form";
    EXPECT_EQ(t.label->Caption(), QStringLiteral("Title")) << "the first element of a name wins";
    EXPECT_EQ(t.label->Hint(), QStringLiteral("The title"));
    EXPECT_EQ(t.label->Color(), clRed);
    // Font.Style is written as a bracketed set and Font.Color as a number with a leading $.
    EXPECT_EQ(t.label->Font()->Style(), fsBold);
    EXPECT_EQ(t.label->Font()->Color(), 0x00AFFFFF);
    EXPECT_EQ(t.label->Cursor(), crHandPoint);

    // Items_5 on a two-item list pads indices 2 to 4 with empty strings so that the sixth item can
    // be set.
    EXPECT_EQ(t.combo->Items()->List(),
              QStringList({QStringLiteral("甲"), QStringLiteral("乙"), "", "", "", QStringLiteral("Sixth")}));
    EXPECT_EQ(t.combo->ItemIndex(), 1) << "the selection survives the new items";

    // Unlike combo items, list columns and rows beyond the current count are not created, so
    // Columns_1 and Items_3 change nothing.
    ASSERT_EQ(t.list->Columns()->Count(), 1) << "Columns_1 on a one-column list changes nothing";
    EXPECT_EQ(t.list->Columns()->Items(0)->Caption(), QStringLiteral("Code"));
    ASSERT_EQ(t.list->Items()->Count(), 1);
    EXPECT_EQ(t.list->Items()->Item(0)->Caption(), QStringLiteral("One"));

    auto* panel = qobject_cast<TStatusPanel*>(t.status->Panels()->Item(0));
    EXPECT_EQ(panel->Text(), QStringLiteral("Ready")) << "Panels_0.Text fails silently, Panels.Items_0.Text works";

    EXPECT_EQ(t.tree->Items()->Item(0).Text(), QStringLiteral("根"));
    EXPECT_EQ(t.tree->Items()->Item(2).Text(), QStringLiteral("Branch 1")) << "absolute order";
    EXPECT_EQ(t.tree->Items()->Item(3).Text(), QStringLiteral("Root 2"));

    EXPECT_EQ(t.excluded->Caption(), QStringLiteral("排除")) << "excluded by name";
    EXPECT_EQ(t.inner->Caption(), QStringLiteral("Inner")) << "what the excluded one owns is still read";
}

// The files of one show share their property look-ups, which go by class: a
// label has no Items where a combo box has. The document left open after the
// show still applies, with look-ups of its own.
TEST(LanguageController, LookupsSharedByOneShowGoByClass)
{
    LangInstall install;
    // Items_1 on the label must be skipped without stopping Items_1 on the combo box. The
    // lowercase caption must still reach the panel, which nothing excludes in this test.
    install.WritePack("CHS", "TfrmFirst", R"(<frmLangTest><lblTitle Items_1="x" Caption="First"/>
        <cbType Items_1="Second"/><pnlExcluded caption="Panel"/></frmLangTest>)");
    install.WritePack("CHS", "TfrmSecond", R"(<frmLangTest><lblInner Caption="Inner"/><lblTitle Hint="Hint"/>
        <cbType Items_0="First"/></frmLangTest>)");
    LangTestForm t;
    {
        // The hold keeps one folder for both files and makes them one show that shares property
        // lookups.
        const TLangFolderHold hold(*t.controller);
        for (const char* package : {"TfrmFirst", "TfrmSecond"}) {
            t.controller->SetLangPackageName(QString::fromLatin1(package));
            t.controller->SetActive(true);
            t.controller->GetReader()->LoadComponent(&t.form);
        }
    }
    EXPECT_EQ(t.label->Caption(), QStringLiteral("First"));
    EXPECT_EQ(t.combo->Items()->List(), QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_EQ(t.excluded->Caption(), QStringLiteral("Panel"));
    EXPECT_EQ(t.inner->Caption(), QStringLiteral("Inner"));

    // After the hold ends, the second file's document is still open, so reading again restores its
    // Hint over the changed one.
    t.label->SetHint(QStringLiteral("提示"));
    t.controller->GetReader()->LoadComponent(&t.form);
    EXPECT_EQ(t.label->Hint(), QStringLiteral("Hint"));
}

// Between two files of one show the tree may change: each file is applied to
// the components there are when it is applied, by the names they have then.
TEST(LanguageController, FilesOfOneShowFollowTheTreeAsItIs)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmFirst",
                      R"(<frmLangTest><lblTitle Caption="First"/></frmLangTest>)");
    install.WritePack("CHS", "TfrmSecond", R"(<frmLangTest><lblInner Caption="Old name"/>
        <lblRenamed Caption="New name"/><lblAdded Caption="Added"/><cbType Items_0="Gone"/>
        <lblTitle Caption="Second"/></frmLangTest>)");
    LangTestForm t;
    TLabel* added = nullptr;
    {
        const TLangFolderHold hold(*t.controller);
        t.controller->SetLangPackageName(QStringLiteral("TfrmFirst"));
        t.controller->SetActive(true);
        t.controller->GetReader()->LoadComponent(&t.form);

        // The second file must now miss lblInner, skip cbType, whose component is deleted, and
        // find both lblRenamed and the new lblAdded under the panel.
        t.inner->SetName(QStringLiteral("lblRenamed"));
        delete t.combo;
        added = new TLabel(t.excluded);
        added->SetName(QStringLiteral("lblAdded"));

        t.controller->SetLangPackageName(QStringLiteral("TfrmSecond"));
        t.controller->SetActive(true);
        t.controller->GetReader()->LoadComponent(&t.form);
    }
    EXPECT_EQ(t.label->Caption(), QStringLiteral("Second"));
    EXPECT_EQ(t.inner->Caption(), QStringLiteral("New name"));
    EXPECT_EQ(added->Caption(), QStringLiteral("Added"));
}

// Positions and sizes come as text: a number applies however it is written,
// the one already there too, and what is no number changes nothing.
TEST(LanguageController, NumbersApplyFromTheirText)
{
    LangTestForm t;
    t.label->SetLeft(40);
    // Trace: after 2147483647 the widget holds 16777215 and after -2147483648 it holds -16777215.
    // 12x is rejected, so Left stays at -16777215, and the final 40 applies again.
    const std::tuple<const char*, bool, int> cases[] = {
        // The int limits are read whole; a widget keeps its position within
        // what it can take (QWIDGETSIZE_MAX either way).
        {"40", true, 40},   {"-7", true, -7}, {"+12", true, 12}, {"2147483647", true, 16777215},
        {"-2147483648", true, -16777215}, {"12x", false, -16777215}, {"40", true, 40},
    };
    for (const auto& [value, applied, left] : cases) {
        EXPECT_EQ(ApplyLangAttribute(t.label, QStringLiteral("Left"), QString::fromLatin1(value)), applied) << value;
        EXPECT_EQ(t.label->Left(), left) << value;
    }
}

// Names that lead nowhere and values that do not fit are skipped silently,
// one by one; the rest of the node still applies.
TEST(LanguageController, PathsThatCannotBeAppliedAreSkipped)
{
    LangTestForm t;
    // A space-padded path with a trailing dot still reaches Font.Name, but an empty path or one of
    // only dots fails. Through Items.Items_0 only the status bar's panels are reached, not list
    // rows.
    const std::tuple<TComponent*, const char*, bool> cases[] = {
        {t.label, "Caption", true},
        {t.label, "Font.Name", true},
        {t.label, " Font . Name . ", true},
        {t.label, "Missing", false},
        {t.label, "Missing.Name", false},
        {t.label, "Width", false}, // not a number
        {t.label, "Font.Style", false},
        {t.label, "Caption.Name", false},
        {t.combo, "Items_x", false},
        {t.combo, "Items_1", true},
        {t.combo, "Items_9999", true},
        {t.combo, "Items_10000", false}, // would add thousands of empty lines
        {t.combo, "Items_2147483647", false},
        {t.list, "Columns_0.Caption", true},
        {t.list, "Columns_0.Missing", false},
        {t.list, "Items_0.Hint", false},
        {t.list, "Items.Items_0.Caption", false},
        {t.status, "Panels_0.Text", false},
        {t.status, "Panels.Items_7.Text", false},
        {t.tree, "Items_0.Caption", false},
        {t.tree, "Items_0.Text", true},
        {t.label, "", false},
        {t.label, "..", false},
    };
    for (const auto& [component, path, applied] : cases)
        EXPECT_EQ(ApplyLangAttribute(component, QString::fromLatin1(path), QStringLiteral("v")), applied) << path;
    // Font.Name holds v from the successful Font.Name paths above.
    EXPECT_EQ(t.label->Font()->Name(), QStringLiteral("v"));
    EXPECT_EQ(t.combo->Items()->Strings(1), QStringLiteral("v"));
    // Items_9999 grew the list to 10000 entries; the refused Items_10000 added none.
    EXPECT_EQ(t.combo->Items()->Count(), 10000);
}

TEST(LanguageController, OpensClosesAndReportsBadFiles)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmGood", kPack);
    install.WritePack("CHS", "TfrmBad", "<frmBad Caption=\"x\"><unclosed></frmBad>");
    TForm form(nullptr);
    auto* controller = new TQvLangController(&form);
    QStringList events;
    controller->BeforeOpen = [&](TObject*) { events << "BeforeOpen"; };
    controller->AfterOpen = [&](TObject*) { events << "AfterOpen"; };
    controller->BeforeClose = [&](TObject*) { events << "BeforeClose"; };
    controller->AfterClose = [&](TObject*) { events << "AfterClose"; };

    // BeforeOpen fires even for this attempt, which fails for lack of a file name; a failed open
    // never fires AfterOpen.
    EXPECT_THROW(controller->SetActive(true), ELanguageControllerError) << "no file name";
    try {
        controller->GetReader();
        ADD_FAILURE() << "a reader without a document";
    } catch (const ELanguageControllerError& e) {
        EXPECT_STREQ(e.what(), "No active LanguageController!");
    }

    controller->SetLangPackageName(QStringLiteral("TfrmGood"));
    controller->SetActive(true);
    EXPECT_TRUE(controller->Active());
    // Giving the same name again leaves the document open. A different name closes it, firing
    // BeforeClose and AfterClose.
    controller->SetLangPackageName(QStringLiteral("TfrmGood"));
    EXPECT_TRUE(controller->Active()) << "the same name keeps the document open";
    EXPECT_NE(controller->GetReader(), nullptr);

    controller->SetLangPackageName(QStringLiteral("TfrmBad"));
    EXPECT_FALSE(controller->Active()) << "a new file closes the document";
    try {
        controller->SetActive(true);
        ADD_FAILURE() << "a file that is not well-formed opens";
    } catch (const ELanguageControllerError& e) {
        EXPECT_NE(std::string(e.what()).find("Start-end tags mismatch"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(controller->Active());

    controller->SetLangPackageName(QStringLiteral("TfrmMissing"));
    EXPECT_THROW(controller->SetActive(true), ELanguageControllerError);
    // Trace: the nameless attempt; the good open with its AfterOpen; the close caused by the new
    // name; then the bad file and the missing file, each firing only BeforeOpen.
    EXPECT_EQ(events, QStringList({"BeforeOpen", "BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose",
                                   "BeforeOpen", "BeforeOpen"}));
}

TEST(LanguageController, ExclusionsChangedWhileOpenReachTheReader)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmLangTest", kPack);
    LangTestForm t;
    t.controller->SetLangPackageName(QStringLiteral("TfrmLangTest"));
    t.controller->SetActive(true);
    // The exclusion list is replaced after the open and the reader still sees it. So lblTitle
    // keeps its Chinese caption, and pnlExcluded, no longer excluded, takes its caption.
    t.controller->ExcludeControls()->SetList({QStringLiteral("lblTitle")});
    t.controller->GetReader()->LoadComponent(&t.form);
    EXPECT_EQ(t.label->Caption(), QStringLiteral("标题"));
    EXPECT_EQ(t.excluded->Caption(), QStringLiteral("Excluded"));
}

// A held folder serves every package name until the hold ends; the next
// look-up reads the configuration again, so an edited one takes effect.
TEST(LanguageController, HeldFolderServesUntilReleased)
{
    LangInstall install("936");
    TQvLangController controller(nullptr);
    for (const char* language : {"CHS", "ENG"})
        install.WritePack(language, "TfrmX", "<frmX/>");
    {
        // The hold fixes CHS, the folder for code page 936, so the switch to 437 just after is not
        // seen until the hold ends.
        const TLangFolderHold hold(controller);
        install.UseCodePage("437");
        controller.SetLangPackageName(QStringLiteral("TfrmX"));
        EXPECT_EQ(controller.FileName().toStdString(), install.Folder("CHS") + "TfrmX.Lng");
        // The folder is looked up again for the server design type, and this installation gives
        // none there, hence the bare file name.
        controller.SetDesignType(TCodeConverter::dtServer);
        controller.SetLangPackageName(QStringLiteral("TfrmY"));
        EXPECT_EQ(controller.FileName().toStdString(), "TfrmY.Lng") << "a new design type looks its folder up";
        // Set back to client before the hold ends, so the check after it uses the client folder.
        controller.SetDesignType(TCodeConverter::dtClient);
    }
    controller.SetLangPackageName(QStringLiteral("TfrmX"));
    EXPECT_EQ(controller.FileName().toStdString(), install.Folder("ENG") + "TfrmX.Lng");
}

// A show opens each class's file afresh: a class without a file (nothing of
// that name, a folder, a pipe) is skipped without an error and leaves the
// open document as it was; a file that is there is closed and opened again.
TEST(LanguageController, OpenAfreshSkipsWhatIsNoFile)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmGood", kPack);
    install.WritePack("CHS", "TfrmBad", "<frmBad><unclosed></frmBad>");
    install.WritePack("CHS", "TfrmDir.Lng/inner", "x");
    // A named pipe bearing the package's file name, which must count as no file.
    ASSERT_EQ(::mkfifo((install.Folder("CHS") + "TfrmPipe.Lng").c_str(), 0600), 0);
    TQvLangController controller(nullptr);
    QStringList events;
    controller.BeforeOpen = [&](TObject*) { events << "BeforeOpen"; };
    controller.AfterClose = [&](TObject*) { events << "AfterClose"; };

    controller.SetLangPackageName(QStringLiteral("TfrmGood"));
    // The second call closes the open document and opens the file again, which the events record
    // as AfterClose then BeforeOpen.
    EXPECT_TRUE(controller.OpenAfresh());
    EXPECT_TRUE(controller.OpenAfresh());
    EXPECT_EQ(events, QStringList({"BeforeOpen", "AfterClose", "BeforeOpen"}));
    EXPECT_TRUE(controller.Active());
    std::filesystem::remove(install.Folder("CHS") + "TfrmGood.Lng");
    // With the file deleted, OpenAfresh returns false and keeps the document it already had.
    EXPECT_FALSE(controller.OpenAfresh());
    EXPECT_TRUE(controller.Active()) << "nothing changes without a file";

    // Each new name closes the document, so Active is false afterwards even though nothing opens;
    // an empty name also counts as no file.
    for (const char* package : {"TfrmMissing", "TfrmDir", "TfrmPipe", ""}) {
        controller.SetLangPackageName(QString::fromLatin1(package));
        EXPECT_FALSE(controller.OpenAfresh()) << package;
        EXPECT_FALSE(controller.Active()) << package;
    }
    controller.SetLangPackageName(QStringLiteral("TfrmBad"));
    // A file that exists but does not parse throws, unlike one that is absent.
    EXPECT_THROW(controller.OpenAfresh(), ELanguageControllerError);
}

// Files that cannot be read as a document raise the error with a reason;
// names outside ASCII still find their element.
TEST(LanguageController, ReadsFilesOfEveryShape)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmEmpty", "");
    install.WritePack("CHS", "TfrmDir.Lng/inner", "x");
    // The length is passed explicitly because the bytes contain zeros, which would end a C string
    // early.
    install.WritePack("CHS", "TfrmUtf16", std::string("\xFF\xFE<\0f\0/\0>\0", 10));
    TQvLangController controller(nullptr);
    // Each reason is the parser's status text, expected somewhere inside the error message.
    const std::pair<const char*, const char*> failing[] = {
        {"TfrmEmpty", "No document element"}, {"TfrmDir", "Error reading"}, {"TfrmNone", "File was not found"}};
    for (const auto& [package, reason] : failing) {
        controller.SetLangPackageName(QString::fromLatin1(package));
        try {
            controller.SetActive(true);
            ADD_FAILURE() << package << " opens";
        } catch (const ELanguageControllerError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    controller.SetLangPackageName(QStringLiteral("TfrmUtf16"));
    controller.SetActive(true);
    EXPECT_TRUE(controller.Active()) << "the parser finds the encoding itself";

    install.WritePack("CHS", "TfrmWide",
                      "<frmWide><标签一 Caption=\"One\"/><lblTwo Caption=\"Two\"/><𠀀签 Caption=\"Three\"/></frmWide>");
    TForm form(nullptr);
    auto* wide = new TLabel(&form);
    wide->SetName(QStringLiteral("标签一"));
    auto* ascii = new TLabel(&form);
    ascii->SetName(QStringLiteral("lblTwo"));
    auto* beyond = new TLabel(&form); // a character of two UTF-16 units
    beyond->SetName(QStringLiteral("𠀀签"));
    controller.SetLangPackageName(QStringLiteral("TfrmWide"));
    controller.SetActive(true);
    // Names are matched after decoding, so non-ASCII element names, including one outside the
    // Basic Multilingual Plane, find their labels.
    controller.GetReader()->LoadComponent(&form);
    EXPECT_EQ(wide->Caption(), QStringLiteral("One"));
    EXPECT_EQ(ascii->Caption(), QStringLiteral("Two"));
    EXPECT_EQ(beyond->Caption(), QStringLiteral("Three"));
}

// While the controller loads, Active is only kept; it opens when loading ends.
TEST(LanguageController, ActiveGivenWhileLoadingAppliesWhenLoadingEnds)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmGood", kPack);
    TQvLangController controller(nullptr);
    controller.SetLangPackageName(QStringLiteral("TfrmGood"));
    controller.BeginLoading();
    // Between BeginLoading and EndLoading the request is only recorded; EndLoading then opens the
    // named file.
    controller.SetActive(true);
    EXPECT_FALSE(controller.Active());
    controller.EndLoading();
    EXPECT_TRUE(controller.Active());
}

TEST(LanguageController, LookupLangMsgGivesTheMessageOrTheDefaultUnchanged)
{
    LangInstall install;
    install.WritePack("CHS", "TfrmGood", kPack);
    install.WritePack("CHS", "TfrmBad", "<frmBad><sMessage Msg=\"x\"></frmBad>");
    // The nested sMessage has no Msg, so the lookup must go on to the later sMessage that carries
    // one.
    install.WritePack("CHS", "TfrmNested", "<a><b><sMessage Other=\"1\"/></b><sMessage Msg=\"second\"/></a>");
    // sEmpty shows that an empty Msg is returned as is rather than replaced by the default.
    // lblTitle has no Msg, and a bad or missing file gives the default without throwing.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"TfrmGood", "sMessage", "A message"},
        {"TfrmGood", "sEmpty", ""},
        {"TfrmGood", "sMissing", "默认"},
        {"TfrmGood", "lblTitle", "默认"},
        {"TfrmBad", "sMessage", "默认"},
        {"TfrmMissing", "sMessage", "默认"},
        {"TfrmNested", "sMessage", "second"},
    };
    for (const auto& [file, message, expected] : cases)
        EXPECT_EQ(LookupLangMsg(TCodeConverter::dtClient, QString::fromLatin1(file), QString::fromLatin1(message),
                                QStringLiteral("默认")),
                  QString::fromUtf8(expected))
            << file << " " << message;
}

} // namespace
