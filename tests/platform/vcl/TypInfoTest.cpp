/*
 * Tests the property reflection helpers on Qt properties: a local component declares one MEMBER
 * property for each kind, and the helpers find properties by name, sort them into TTypeKind and
 * convert their values to and from text. Later tests run the same calls on real controls,
 * including dotted paths such as Font.Name and integer properties that accept identifiers. Refused
 * texts and unknown names are expected to throw EPropertyError, and the checks on Count and Color
 * show that the stored value stays as it was.
 */
#include "platform/vcl/Edit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/TypInfo.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A component with one published property of every kind.
class TAllKinds : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(QChar Separator MEMBER Separator)
    Q_PROPERTY(qv::Vcl::TAlign Placement MEMBER Placement)
    Q_PROPERTY(bool Active MEMBER Active)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(qv::Vcl::TFontStyles Styles MEMBER Styles)
    Q_PROPERTY(qv::TComponent* Link MEMBER Link)
    Q_PROPERTY(QStringList Other MEMBER Other)

public:
    using TComponent::TComponent;
    // Each default gives its property a known starting text for the read-back test.
    int Count = 3;
    QChar Separator = QLatin1Char(';');
    TAlign Placement = alTop;
    bool Active = true;
    double Ratio = 1.5;
    QString Title = QStringLiteral("条件");
    TFontStyles Styles = fsBold;
    TComponent* Link = nullptr;
    QStringList Other;
};

} // namespace

TEST(TypInfo, ClassifiesEveryKind)
{
    TAllKinds object(nullptr);
    // The mixed-case names show the lookup ignores case; a bool counts as an enumeration, and a
    // QStringList falls into tkOther.
    const std::pair<const char*, TTypeKind> cases[] = {
        {"count", TTypeKind::tkInteger},   {"SEPARATOR", TTypeKind::tkChar},  {"Placement", TTypeKind::tkEnumeration},
        {"Active", TTypeKind::tkEnumeration}, {"Ratio", TTypeKind::tkFloat},  {"Title", TTypeKind::tkString},
        {"Styles", TTypeKind::tkSet},      {"Link", TTypeKind::tkClass},      {"Other", TTypeKind::tkOther},
    };
    for (const auto& [name, kind] : cases) {
        const auto found = PropType(&object, QString::fromLatin1(name));
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_EQ(*found, kind) << name << " is " << TypeKindName(*found);
    }
    // An unknown name gives an empty optional rather than throwing.
    EXPECT_FALSE(PropType(&object, QStringLiteral("Missing")).has_value());
}

TEST(TypInfo, ReadsAndWritesEveryKindAsText)
{
    TComponent owner(nullptr);
    auto* object = new TAllKinds(&owner);
    auto* target = new TAllKinds(&owner);
    // Setting Link to the text "lstTarget" must resolve to this object, as the check after the
    // loop confirms.
    target->SetName(QStringLiteral("lstTarget"));
    // Each row gives the text before and after a write: sets read as bracketed, comma-separated
    // names, a bool as True or False, and an empty Link as an empty text.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Count", "3", "42"},
        {"Separator", ";", "|"},
        {"Placement", "alTop", "alClient"},
        {"Active", "True", "False"},
        {"Ratio", "1.5", "0.25"},
        {"Title", "条件", "方案"},
        {"Styles", "[fsBold]", "[fsItalic,fsUnderline]"},
        {"Link", "", "lstTarget"},
    };
    for (const auto& [name, before, after] : cases) {
        EXPECT_EQ(GetPropValue(object, QString::fromLatin1(name)), QString::fromUtf8(before)) << name;
        SetPropValue(object, QString::fromLatin1(name), QString::fromUtf8(after));
        EXPECT_EQ(GetPropValue(object, QString::fromLatin1(name)), QString::fromUtf8(after)) << name;
    }
    EXPECT_EQ(object->Link, target);
    EXPECT_EQ(object->Placement, alClient);
}

TEST(TypInfo, RefusesTextsThatDoNotFitTheType)
{
    TAllKinds object(nullptr);
    // Title is left out because any text is a valid string.
    for (const char* name : {"Count", "Placement", "Active", "Ratio", "Separator", "Styles", "Link"})
        EXPECT_THROW(SetPropValue(&object, QString::fromLatin1(name), QStringLiteral("nonsense words")),
                     EPropertyError)
            << name;
    EXPECT_THROW(SetPropValue(&object, QStringLiteral("Missing"), QStringLiteral("1")), EPropertyError);
    EXPECT_EQ(object.Count, 3);
}

TEST(TypInfo, DottedPathsReachNestedObjects)
{
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    // The paths go into the Font object; the lower-case second path shows that each segment is
    // matched without regard to case.
    SetPropPath(label, QStringLiteral("Font.Name"), QStringLiteral("SimSun"));
    SetPropPath(label, QStringLiteral("font.charset"), QStringLiteral("134"));
    SetPropPath(label, QStringLiteral("Font.Style"), QStringLiteral("[fsBold]"));
    EXPECT_EQ(label->Font()->Name(), QStringLiteral("SimSun"));
    EXPECT_EQ(label->Font()->Charset(), 134);
    EXPECT_EQ(GetPropPath(label, QStringLiteral("Font.Style")), QStringLiteral("[fsBold]"));
    // Caption is not an object, so a path that goes past it throws.
    EXPECT_THROW(SetPropPath(label, QStringLiteral("Caption.Name"), QStringLiteral("x")), EPropertyError);
}

// Integer properties of colours, cursors and character sets take their
// identifiers; other integers and unknown identifiers stay numbers only.
TEST(TypInfo, IntegerPropertiesTakeTheIdentifiersOfTheirKind)
{
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    // Each case writes a text and reads back a number: identifiers of the property's own kind,
    // padded lower-case names, dollar-prefixed hex and plain decimal all resolve.
    const std::tuple<const char*, const char*, long long> cases[] = {
        {"Color", "clRed", clRed},
        {"Color", " clwindow ", clWindow},
        {"Color", "$00AFFFFF", 0x00AFFFFF},
        {"Color", "$FF000005", clWindow},
        {"Color", "255", 255},
        {"Font.Color", "clNavy", clNavy},
        {"Cursor", "crHourGlass", crHourGlass},
        {"Cursor", "-21", crHandPoint},
        {"Font.Charset", "CHINESEBIG5_CHARSET", 136},
        {"Font.Charset", "GB2312_CHARSET", 134},
    };
    for (const auto& [path, text, expected] : cases) {
        SetPropPath(label, QString::fromLatin1(path), QString::fromLatin1(text));
        EXPECT_EQ(GetPropPath(label, QString::fromLatin1(path)).toLongLong(), expected) << path << "=" << text;
    }
    // Width takes no colour names and Color takes no cursor names; "$1FFFFFFFF" has nine hex
    // digits, beyond 32 bits. All three throw.
    EXPECT_THROW(SetPropValue(label, QStringLiteral("Width"), QStringLiteral("clRed")), EPropertyError);
    EXPECT_THROW(SetPropValue(label, QStringLiteral("Color"), QStringLiteral("crHourGlass")), EPropertyError);
    EXPECT_THROW(SetPropValue(label, QStringLiteral("Color"), QStringLiteral("$1FFFFFFFF")), EPropertyError);
    EXPECT_EQ(label->Color(), clRed);
}

TEST(TypInfo, PublishedPropertiesOfControlsUseTheLibraryNames)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    SetPropValue(edit, QStringLiteral("Text"), QStringLiteral("A01"));
    // Published control properties are reached by their names, and Enabled takes the text "False"
    // like a bool.
    SetPropValue(edit, QStringLiteral("Enabled"), QStringLiteral("False"));
    EXPECT_EQ(edit->Text(), QStringLiteral("A01"));
    EXPECT_FALSE(edit->Enabled());
    // A TEdit publishes Hint but not Caption, while a TLabel does publish Caption.
    EXPECT_TRUE(IsPublishedProp(edit, QStringLiteral("Hint")));
    EXPECT_FALSE(IsPublishedProp(edit, QStringLiteral("Caption")));
    EXPECT_TRUE(IsPublishedProp(new TLabel(&form), QStringLiteral("Caption")));
}

#include "TypInfoTest.moc"
