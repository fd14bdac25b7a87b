/*
 * Checks a language folder against the product's form classes. Classes supplies a base form and a
 * derived form, each with a factory. CheckLangPack reads every .Lng file of the folder, and Lines
 * flattens the report's findings into one line each, so a whole report can be compared at once.
 * FormTexts is checked on its own first, because the coverage counts depend on which texts belong
 * to each class.
 */
#include "lang/LangPackCheck.h"

#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A base form with a label, and a derived one that adds a combo box and
// gives the label a caption of its own.
class TfrmCheckBase : public TForm
{
    Q_OBJECT

public:
    explicit TfrmCheckBase(TComponent* owner) : TForm(owner)
    {
        // Both classes share this form name, which is also the root element their language files
        // use.
        SetName(QStringLiteral("frmCheck"));
        label = new TLabel(this);
        label->SetName(QStringLiteral("lblName"));
        label->SetCaption(QStringLiteral("名称"));
        label->SetHint(QStringLiteral("Name"));
    }
    TLabel* label;
};

class TfrmCheckOwn : public TfrmCheckBase
{
    Q_OBJECT

public:
    explicit TfrmCheckOwn(TComponent* owner) : TfrmCheckBase(owner)
    {
        label->SetCaption(QStringLiteral("品名"));
        auto* combo = new TComboBox(this);
        combo->SetName(QStringLiteral("cbKind"));
        // Only 甲 is expected among this combo's texts in the first test; the second item, B, is
        // not.
        combo->Items()->SetList({QStringLiteral("甲"), QStringLiteral("B")});
    }
};

std::vector<LangPackClass> Classes()
{
    auto base = []() -> std::unique_ptr<TForm> { return std::make_unique<TfrmCheckBase>(nullptr); };
    auto own = []() -> std::unique_ptr<TForm> { return std::make_unique<TfrmCheckOwn>(nullptr); };
    // Each entry gives the class, its base (empty for none), a factory for a fresh form and its
    // messages. Listing sAsked here is why the report warns about sUnused alone.
    return {{"TfrmCheckBase", "", base, {"sAsked"}}, {"TfrmCheckOwn", "TfrmCheckBase", own, {}}};
}

QStringList Lines(const LangPackReport& report)
{
    // f.What is used directly as the index, so kinds are read as 0 error, 1 warning, 2
    // untranslated.
    static const char* const kinds[] = {"error", "warning", "untranslated"};
    QStringList lines;
    for (const LangPackFinding& f : report.Findings)
        lines << f.File + QStringLiteral(": ") + QLatin1String(kinds[f.What]) + QStringLiteral(": ") + f.Text;
    return lines;
}

TEST(LangPackCheck, OwnTextsOfEachClassAreTheOnesItsBaseDoesNotShow)
{
    TfrmCheckOwn form(nullptr);
    // The hint Name is left as the base set it, so it is absent. The caption is listed because the
    // derived class replaced 名称 with 品名.
    EXPECT_EQ(FormTexts(form), (std::vector<TextSlot>{{"lblName", "Caption", QStringLiteral("品名")},
                                                      {"cbKind", "Items_0", QStringLiteral("甲")}}));
}

TEST(LangPackCheck, ReportsWhatDoesNotExistWhatIsUnusedAndWhatIsLeftOut)
{
    qvtest::TempFolder dir;
    dir.Write("ENG/TfrmCheckBase.Lng", R"(<frmCheck>
  <lblName Caption="Name" Captoin="x" Font.Bold="True"/>
  <lblMissing Caption="x"/>
  <sAsked Msg="Asked"/>
  <sUnused Msg="Never asked"/>
</frmCheck>)");
    dir.Write("ENG/TfrmCheckOwn.Lng", R"(<frmCheck><cbKind Items_0="第一"/></frmCheck>)");
    dir.Write("ENG/TfrmGone.Lng", "<frmGone/>");
    // Findings come first for the file that matches no class, then per class in Classes order.
    // TfrmCheckBase covers its caption and sAsked, 2 of 2. TfrmCheckOwn covers Items_0, given
    // though still Chinese, but not its own caption, which its file lacks, so 1 of 2.
    const LangPackReport report = CheckLangPack(QString::fromStdString(dir / "ENG"), Classes());
    EXPECT_EQ(Lines(report), QStringList({
                                 "TfrmGone.Lng: error: names no form class of the product",
                                 "TfrmCheckBase.Lng: error: lblName.Captoin names no property or cannot be applied",
                                 "TfrmCheckBase.Lng: error: lblName.Font.Bold names no property or cannot be applied",
                                 "TfrmCheckBase.Lng: error: element lblMissing names no component",
                                 "TfrmCheckBase.Lng: warning: message sUnused is never asked for",
                                 "TfrmCheckOwn.Lng: untranslated: cbKind.Items_0 is still Chinese: 第一",
                                 "TfrmCheckOwn.Lng: untranslated: lblName.Caption \"品名\"",
                             }));
    EXPECT_TRUE(report.HasErrors());
    ASSERT_EQ(report.Coverage.size(), 2u);
    EXPECT_EQ(report.Coverage[0].Covered, 2) << "the base's caption and its message";
    EXPECT_EQ(report.Coverage[0].Total, 2);
    EXPECT_EQ(report.Coverage[1].Covered, 1) << "the item is given, though still in Chinese";
    EXPECT_EQ(report.Coverage[1].Total, 2);
    EXPECT_FALSE(report.FullCoverage());
}

TEST(LangPackCheck, FileThatIsNotWellFormedIsAnErrorAndCoversNothing)
{
    qvtest::TempFolder dir;
    // lblName is never closed, so the parser fails at the end tag of frmCheck.
    dir.Write("CHS/TfrmCheckBase.Lng", R"(<frmCheck><lblName Caption="名称"></frmCheck>)");
    const LangPackReport report = CheckLangPack(QString::fromStdString(dir / "CHS"), Classes());
    ASSERT_FALSE(report.Findings.empty());
    EXPECT_TRUE(Lines(report).first().startsWith("TfrmCheckBase.Lng: error: not well-formed: Start-end tags mismatch"))
        << Lines(report).first().toStdString();
    // A file that fails to parse counts nothing as covered, not even the caption it holds.
    EXPECT_EQ(report.Coverage[0].Covered, 0);
    EXPECT_TRUE(report.HasErrors());
}

} // namespace

#include "LangPackCheckTest.moc"
