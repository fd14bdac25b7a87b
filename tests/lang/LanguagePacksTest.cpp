// The product's language packs as built: the traditional-Chinese pack
// survives the conversion a 950 interface applies after it, and the
// inspection form speaks the language of the interface code page.
#include "controls/BitCheckBox.h"
#include "host/Workspace.h"
#include "controls/ExtPageControl.h"
#include "controls/SelectPanel.h"
#include "lang/Translator.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/GroupBox.h"
#include "platform/vcl/TabSheet.h"

#include "tests/forms/report/ReportFormFixture.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace {

namespace fs = std::filesystem;

// Every attribute value of every file of a pack, with where it stands.
std::vector<std::pair<std::string, std::string>> PackTexts(const std::string& language)
{
    // Each key joins the file name, the element name and the attribute name, so the same attribute
    // in two packs gets the same key.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : fs::directory_iterator(fs::path(LANGUAGE_PACKS) / language)) {
        pugi::xml_document document;
        // A file that fails to load is reported by EXPECT and the loop goes on with the next file.
        EXPECT_TRUE(document.load_file(entry.path().c_str())) << entry.path();
        for (const pugi::xpath_node& node : document.select_nodes("//*"))
            for (const pugi::xml_attribute& attribute : node.node().attributes())
                texts.emplace_back(entry.path().filename().string() + " " + node.node().name() + "." +
                                       attribute.name(),
                                   attribute.value());
    }
    // Sorting the pairs by key and then by value puts entries of the two packs that have equal
    // keys at the same index for the pairwise checks below.
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(LanguagePacks, TraditionalPackIsGeneratedAndSurvivesTheInterfaceConversion)
{
    const auto simplified = PackTexts("CHS");
    const auto traditional = PackTexts("CHT");
    // Equal sizes are required before the loop indexes both vectors with the same i.
    ASSERT_EQ(simplified.size(), traditional.size());
    // More than 200 entries keeps the test from passing on two nearly empty packs.
    ASSERT_GT(traditional.size(), 200u);
    qv::TTranslator translator;
    int changed = 0;
    for (std::size_t i = 0; i < traditional.size(); ++i) {
        EXPECT_EQ(traditional[i].first, simplified[i].first) << "the same elements and attributes";
        // GBtoBIG5 applied to traditional text must give back the same text, because a 950
        // interface converts the pack's texts again after loading them.
        EXPECT_EQ(translator.GBtoBIG5(traditional[i].second), traditional[i].second) << traditional[i].first;
        // The comparison adds 1 for each value that differs between the two packs and 0 for each
        // equal one.
        changed += traditional[i].second != simplified[i].second;
    }
    // More than 100 differing values shows that the CHT pack was converted and not copied from
    // CHS.
    EXPECT_GT(changed, 100) << "converted, not copied";
}

TEST(LanguagePacks, NewWorkspaceTakesThePacksInstalledBesideTheLibraries)
{
    qvtest::TempFolder installation;
    installation.Write("share/halvex/MultiLanguage/ENG/TfrmInsp12.Lng", "<frmInsp12/>");
    fs::create_directories(installation / "lib");
    qvtest::TempFolder home;
    halvex::host::Workspace workspace(home / "ws");
    // Init is given the installation's lib folder; the pack written under share beside it must
    // appear in the new workspace's MultiLanguage folder.
    workspace.Init({false, "437", installation / "lib"});
    EXPECT_TRUE(fs::exists(home / "ws/MultiLanguage/ENG/TfrmInsp12.Lng"));
}

// The pack and the code page an installation runs with; the host's message
// table answers in the same language.
struct Localised
{
    const char* CodePage;
    const char* Language;
    const char* Period;       // caption of the periodic page
    const char* Background;   // the OK button of a report
    const char* SignIn;       // the sign-off group
    const char* ItemHint;     // a lookup hint of the item panel
    const char* DateType;     // first date type
    const char* OutputMessage;
    // False when the message box keeps the platform's button captions; the test then expects every
    // caption to be empty.
    bool LocalisedButtons;
};

// Keeps the discovered test names short: the language, not the bytes of the case.
[[maybe_unused]] void PrintTo(const Localised& l, std::ostream* os)
{
    *os << l.Language;
}

// Each parameter writes a client configuration with its own code page and copies every built pack
// into the fixture's installation before the form is opened.
class InspectionFormLanguage : public ::testing::TestWithParam<Localised>
{
protected:
    InspectionFormLanguage()
    {
        const Localised& l = GetParam();
        fixture.install.dir.Write("HalvexC.ini", "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n"
                                                 "[CodePage]\nUICodePage=" +
                                                     std::string(l.CodePage) + "\n");
        // The recursive copy brings every language folder, so only the code page in the ini
        // decides which pack the form uses.
        fs::copy(LANGUAGE_PACKS, fixture.install.dir / "MultiLanguage", fs::copy_options::recursive);
        // The host's message I000005 gets the text of this language; clicking the view box below
        // must show a box whose text starts with it.
        fixture.host.Messages["I000005"] = l.OutputMessage;
    }
    formtest::ReportFormFixture fixture;
};

TEST_P(InspectionFormLanguage, CaptionsHintsItemsAndMessagesFollowTheInterfaceCodePage)
{
    const Localised& l = GetParam();
    qv::TfrmInsp12* form = fixture.Open();
    ASSERT_TRUE(fixture.initialised);
    auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
    EXPECT_EQ(form->tsPeriodOption->Caption(), text(l.Period));
    EXPECT_EQ(form->btnOk->Caption(), text(l.Background));
    EXPECT_EQ(form->grpSignIn->Caption(), text(l.SignIn));
    // The second child hint of the item panel is the lookup hint being compared.
    EXPECT_EQ(form->sp02->ChildHints()->Strings(1), text(l.ItemHint));
    EXPECT_EQ(form->cboDateType->Items()->Strings(0), text(l.DateType));

    // With HTML and direct print off and view checked, the click must show the output message of
    // this language.
    form->chkHTML->SetChecked(false);
    form->chkDirectPrint->SetChecked(false);
    form->chkView->SetChecked(true);
    form->chkView->Click();
    ASSERT_FALSE(fixture.dialogs->Shown().empty());
    const qv::MessageDialog& box = fixture.dialogs->Shown().back().Message;
    EXPECT_TRUE(box.Text.startsWith(text(l.OutputMessage))) << box.Text.toStdString();
    // An empty caption is expected exactly when the language keeps the platform's buttons.
    for (const auto& [button, caption] : box.ButtonCaptions)
        EXPECT_EQ(caption.isEmpty(), !l.LocalisedButtons) << caption.toStdString();

    // Only when the variable names a folder is the system page rendered and saved, one picture per
    // language.
    if (const char* folder = std::getenv("HALVEX_SCREENSHOTS")) {
        form->pgOption->SetActivePage(form->tsOption2);
        // The widget is resized to the form's size before it is grabbed, so the picture shows the
        // whole form.
        form->Widget()->resize(form->Width(), form->Height());
        form->Widget()->grab().save(QString::fromLocal8Bit(folder) + "/insp12-system-page-" +
                                    QString::fromLatin1(l.Language) + ".png");
    }
}

// The name generator returns the Language field, so the three instances are named ENG, CHT and
// CHS.
INSTANTIATE_TEST_SUITE_P(
    CodePages, InspectionFormLanguage,
    ::testing::Values(Localised{"437", "ENG", "Periodic Settings", "Background", "Sign-off", "[F2] Look up items",
                                "YYYYMMDD", "Choose at least one kind of report output.", false},
                      Localised{"950", "CHT", "週期性設定", "背景處理", "簽核", "[F2]品號資訊查詢", "西元 YYYYMMDD",
                                "請選擇報表生成選項", true},
                      Localised{"936", "CHS", "周期性设置", "后台处理", "签核", "[F2]品号信息查询", "公历 YYYYMMDD",
                                "请选择报表生成选项", true}),
    [](const ::testing::TestParamInfo<Localised>& info) { return std::string(info.param.Language); });

} // namespace
