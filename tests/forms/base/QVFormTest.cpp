#include "controls/F2Button.h"
#include "controls/SelectPanel.h"
#include "forms/base/DisabledGlyph.h"
#include "forms/base/QVForm.h"
#include "forms/base/RunningWinC.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/Label.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <memory>

using namespace qv;

namespace {

class CodePages : public ::testing::Test
{
protected:
    ~CodePages() override { SetCodePageSettingsReader(nullptr); }
    static void Use(const std::string& system, const std::string& ui)
    {
        SetCodePageSettingsReader([=](int) {
            CodePageSettings s;
            s.SystemCodePage = system;
            s.UICodePage = ui;
            s.UIKind = ComputeUIKind(ui, system);
            return s;
        });
    }
};

class TfrmSample : public TQVForm
{
    Q_OBJECT

public:
    explicit TfrmSample(TComponent* owner) : TQVForm(owner)
    {
        label = new TLabel(this);
        label->SetParent(this);
        label->SetCaption(QStringLiteral("制表日期"));
        f2 = new TF2Button(this);
        f2->SetParent(this);
        panel = new TSelectPanel(this);
        panel->SetParent(this);
    }
    TLabel* label;
    TF2Button* f2;
    TSelectPanel* panel;
};

} // namespace

TEST(DisabledGlyph, EmbossesTheOutlineAndTheDarkPixels)
{
    const QRgb T = qRgb(255, 0, 255), W = qRgb(255, 255, 255), K = qRgb(0, 0, 0);
    const QRgb F = qRgb(200, 200, 200), H = qRgb(250, 250, 250), S = qRgb(100, 100, 100);
    // 5 x 4: a white square with one black pixel inside, on the transparent colour.
    const QRgb pixels[4][5] = {{T, T, T, T, T}, {T, W, W, W, T}, {T, W, K, W, T}, {T, W, W, W, T}};
    QImage glyph(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            glyph.setPixel(x, y, pixels[y][x]);
    const QImage disabled = DisabledImage(glyph, T, F, H, S);
    // The white pixels beside the transparent colour and the black one are
    // marked; the bottom middle pixel (the border counts as itself) is not,
    // and shows the highlight of the pixel above and left of it.
    const QRgb expected[4][5] = {{F, F, F, F, F}, {F, S, S, S, F}, {F, S, S, S, H}, {F, S, H, S, H}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(disabled.pixel(x, y) & 0xFFFFFF, expected[y][x] & 0xFFFFFF) << x << "," << y;

    // A light pixel away from the edge is not marked.
    QImage big(5, 5, QImage::Format_RGB32);
    big.fill(W);
    big.setPixel(0, 4, T);
    const QImage inner = DisabledImage(big, T, F, H, S);
    EXPECT_EQ(inner.pixel(2, 2) & 0xFFFFFF, F & 0xFFFFFF);
    EXPECT_EQ(inner.pixel(0, 4) & 0xFFFFFF, F & 0xFFFFFF) << "the transparent pixel itself is not marked";
    EXPECT_EQ(inner.pixel(0, 3) & 0xFFFFFF, S & 0xFFFFFF) << "its neighbour is";
}

// The pair is kept per picture: a second glyph of the same picture gets the
// same pair, a glyph of another picture its own.
TEST(DisabledGlyph, EachPictureGetsItsOwnPair)
{
    auto pairOf = [](QRgb inner) {
        QImage picture(6, 6, QImage::Format_RGB32);
        picture.fill(qRgb(255, 0, 255));
        for (int i = 1; i < 5; ++i)
            picture.setPixel(i, i, inner);
        TBitmap glyph;
        glyph.SetImage(picture);
        AddDisabledGlyph(glyph);
        return glyph.Image();
    };
    const QImage black = pairOf(qRgb(0, 0, 0));
    EXPECT_EQ(black.width(), 12);
    EXPECT_EQ(pairOf(qRgb(0, 0, 0)), black);
    const QImage white = pairOf(qRgb(255, 255, 255));
    EXPECT_NE(white, black);
    EXPECT_EQ(white.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu) << "its own picture on the left";
}

TEST_F(CodePages, CreationGivesSingleGlyphButtonsTheirDisabledLook)
{
    Use("936", "936");
    auto* form = CreateForm<TfrmSample>(nullptr);
    EXPECT_EQ(form->f2->NumGlyphs(), 2);
    EXPECT_EQ(form->f2->Glyph()->Width(), 32);
    EXPECT_EQ(form->panel->ListF2()->NumGlyphs(), 2) << "the selection panel's lookup buttons";
    EXPECT_EQ(form->QvConverter()->Name(), QStringLiteral("QvConverter"));
    EXPECT_EQ(form->ClassChain(), (QStringList{"TQVForm", "TfrmSample"}));
    delete form;
}

// Every form loads its glyphs afresh; the buttons of two forms still share
// one icon per picture, so the pixmaps Qt caches for the icons do not grow
// with each form opened.
TEST_F(CodePages, FormsShareTheIconsOfTheSamePictures)
{
    Use("936", "936");
    std::unique_ptr<TfrmSample> first(CreateForm<TfrmSample>(nullptr));
    std::unique_ptr<TfrmSample> second(CreateForm<TfrmSample>(nullptr));
    auto icon = [](TSpeedButton* button) {
        return qobject_cast<QAbstractButton*>(button->Widget())->icon().cacheKey();
    };
    EXPECT_EQ(icon(first->f2), icon(second->f2));
    EXPECT_EQ(icon(first->panel->ListF2()), icon(second->panel->ListF2()));

    TBitmap red, blue;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    red.SetImage(picture);
    picture.fill(Qt::blue);
    blue.SetImage(picture);
    EXPECT_NE(GlyphIcon(red, 1).cacheKey(), GlyphIcon(blue, 1).cacheKey()) << "different pictures";
    EXPECT_NE(GlyphIcon(red, 1).cacheKey(), GlyphIcon(red, 2).cacheKey()) << "cut differently";
}

TEST_F(CodePages, WesternInterfaceGetsTahomaAndTextsConvertOnce)
{
    Use("437", "437");
    auto* western = CreateForm<TfrmSample>(nullptr);
    EXPECT_EQ(western->label->Font()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(western->label->Font()->Charset(), 134);
    delete western;

    Use("936", "950");
    auto* form = CreateForm<TfrmSample>(nullptr);
    form->TranslateOnce();
    EXPECT_EQ(form->label->Caption(), QStringLiteral("製表日期"));
    form->label->SetCaption(QStringLiteral("制表"));
    form->TranslateOnce();
    EXPECT_EQ(form->label->Caption(), QStringLiteral("制表")) << "translated once";
    EXPECT_TRUE(form->Translated());
    EXPECT_EQ(form->LocalText("TfrmBaseGene", "sOption", QStringLiteral("选择条件文字")),
              QStringLiteral("選擇條件文字"));
    delete form;
}

TEST_F(CodePages, BusyWindowStartsStillAndAnimatesOnRequest)
{
    Use("936", "936");
    TForm owner(nullptr);
    auto* busy = CreateForm<TfrmRunningWinC>(&owner);
    EXPECT_EQ(QSize(busy->Width(), busy->Height()), QSize(158, 51));
    EXPECT_EQ(busy->BorderStyle(), bsNone);
    EXPECT_EQ(busy->Color(), clAqua);
    EXPECT_EQ(busy->Label1->Caption(), QStringLiteral("报表开启中，请稍候..."));
    EXPECT_EQ(busy->Label1->Font()->Color(), clRed);
    EXPECT_FALSE(busy->Running());
    busy->SetRunning(true);
    EXPECT_TRUE(busy->Running());
    busy->SetRunning(false);
    EXPECT_FALSE(busy->Running());
}

#include "QVFormTest.moc"
