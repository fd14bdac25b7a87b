/*
 * Reads and writes QObject properties by name through Qt's meta-object system, turning each value
 * to and from the text form the class library uses. A property is looked up by its exact name
 * first, then without regard to case. PropType sorts its meta type into a TTypeKind, and
 * GetPropValue and SetPropValue switch on that kind to format or parse the text. Integer
 * properties also take identifiers from fixed tables of colours, cursors and charsets, chosen by
 * the property's name. Component properties are resolved by name through the object's owners,
 * dotted paths step through class properties, and every failure throws EPropertyError.
 */
#include "platform/vcl/TypInfo.h"

#include "platform/vcl/Component.h"
#include "platform/vcl/VclTypes.h"

#include <cstdint>

#include <QMetaEnum>

namespace qv {

namespace {

// Every error path in this file ends here, so callers only ever see EPropertyError, carrying the
// text as its message.
[[noreturn]] void Fail(const QString& text)
{
    throw EPropertyError(text.toStdString());
}

QObject* ToObject(const QVariant& value)
{
    // Only a variant whose meta type is a pointer to a QObject class holds a QObject*, and its
    // data is that pointer, so it is read directly; any other variant gives null.
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        return *static_cast<QObject* const*>(value.constData());
    return nullptr;
}

// The component of that name: the owners' components, then the owners' owners'.
TComponent* FindByName(const QObject* object, const QString& name)
{
    // The search starts at the object's owner, not at the object itself, and an object that is not
    // a TComponent finds nothing. At each level the owner's own name is checked before
    // FindComponent is asked.
    auto* component = qobject_cast<const TComponent*>(object);
    for (const TComponent* owner = component ? component->Owner() : nullptr; owner; owner = owner->Owner()) {
        if (owner->Name().compare(name, Qt::CaseInsensitive) == 0)
            return const_cast<TComponent*>(owner);
        if (TComponent* found = owner->FindComponent(name))
            return found;
    }
    return nullptr;
}

// An identifier and the integer it stands for; identifiers are matched without regard to case.
struct IdentEntry
{
    const char* Name;
    int Value;
};

// Several names share a value (clLtGray with clSilver, clDkGray with clGray). The table is used
// only to turn names into numbers: GetPropValue writes integer properties back in decimal.
constexpr IdentEntry kColors[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", 0x008080},
    {"clNavy", clNavy},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clLtGray", clSilver},
    {"clDkGray", clGray},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", clSystemColor | 0},
    {"clBackground", clSystemColor | 1},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clSystemColor | 4},
    {"clWindow", clWindow},
    {"clWindowFrame", clSystemColor | 6},
    {"clMenuText", clSystemColor | 7},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clSystemColor | 10},
    {"clInactiveBorder", clSystemColor | 11},
    {"clAppWorkSpace", clSystemColor | 12},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", clSystemColor | 21},
    {"cl3DLight", clSystemColor | 22},
    {"clInfoText", clSystemColor | 23},
    {"clInfoBk", clInfoBk},
};

// Used only for a property named Cursor.
constexpr IdentEntry kCursors[] = {
    {"crDefault", crDefault},     {"crNone", crNone},         {"crArrow", crArrow},
    {"crCross", crCross},         {"crIBeam", crIBeam},       {"crSizeNESW", crSizeNESW},
    {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE}, {"crSizeWE", crSizeWE},
    {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crNo", crNo},
    {"crAppStart", crAppStart},   {"crHelp", crHelp},         {"crHandPoint", crHandPoint},
    {"crSizeAll", crSizeAll},
};

// Used only for a property named Charset.
constexpr IdentEntry kCharsets[] = {
    {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},       {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},         {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},      {"GB2312_CHARSET", 134},      {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},      {"TURKISH_CHARSET", 162},     {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},     {"ARABIC_CHARSET", 178},      {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204},    {"THAI_CHARSET", 222},        {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

// An integer as the class library writes it: decimal, or hexadecimal after
// "$" or "0x"; a 32-bit pattern above the signed range wraps, as colours do.
std::optional<long long> ParseInteger(const QString& text)
{
    // ok stays false for empty or malformed text, so any trailing junk rejects the whole text.
    bool ok = false;
    long long value = 0;
    // "$10" and "0x10" both give 16, and so does "0X10", because the prefix test ignores case;
    // anything else, "-5" included, is read in base 10.
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> IntegerIdentifier(const QMetaProperty& property, const QString& identifier)
{
    const QLatin1String name(property.name());
    // Gives the value of the first entry whose name matches the identifier.
    auto find = [&](const auto& table) -> std::optional<int> {
        for (const IdentEntry& entry : table)
            if (identifier.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
                return entry.Value;
        return std::nullopt;
    };
    // Color is matched as a suffix, so FontColor or BackgroundColor also use the colour table.
    // Cursor and Charset must be the whole name.
    if (name.endsWith(QLatin1String("Color"), Qt::CaseInsensitive))
        return find(kColors);
    if (name.compare(QLatin1String("Cursor"), Qt::CaseInsensitive) == 0)
        return find(kCursors);
    if (name.compare(QLatin1String("Charset"), Qt::CaseInsensitive) == 0)
        return find(kCharsets);
    return std::nullopt;
}

namespace {

// The index of the readable property of that name, -1 for none: the name as
// published first, then without regard to case.
int FindPropertyIndex(const QMetaObject* meta, const QString& name)
{
    // An exact match that is not readable falls through to the case-insensitive scan.
    if (const int exact = meta->indexOfProperty(name.toLatin1().constData()); exact >= 0)
        if (meta->property(exact).isReadable())
            return exact;
    // Qt numbers base-class properties first. Scanning from the top means that, when names differ
    // only in case, the most derived class's property wins.
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty property = meta->property(i);
        if (QLatin1String(property.name()).compare(name, Qt::CaseInsensitive) == 0 && property.isReadable())
            return i;
    }
    return -1;
}

// The property of a class by name. Answers are not kept: a class's meta
// object may live in a plug-in that is unloaded, and another class may later
// take its address.
std::optional<QMetaProperty> FindProperty(const QMetaObject* meta, const QString& name)
{
    const int index = FindPropertyIndex(meta, name);
    if (index < 0)
        return std::nullopt;
    return meta->property(index);
}

} // namespace

// A null object gives no property instead of failing.
std::optional<QMetaProperty> GetPropInfo(const QObject* object, const QString& name)
{
    if (!object)
        return std::nullopt;
    return FindProperty(object->metaObject(), name);
}

bool IsPublishedProp(const QObject* object, const QString& name)
{
    // objectName, declared by QObject itself, is never reported as published, whatever its case;
    // compare gives non-zero for any other name.
    return GetPropInfo(object, name).has_value() && name.compare(QLatin1String("objectName"), Qt::CaseInsensitive);
}

TTypeKind PropType(const QMetaProperty& property)
{
    // Flags are tested first, because Qt also counts a flag property as an enum type, and it would
    // otherwise come out as tkEnumeration.
    if (property.isFlagType())
        return TTypeKind::tkSet;
    if (property.isEnumType())
        return TTypeKind::tkEnumeration;
    const QMetaType type = property.metaType();
    // Any pointer to a QObject class is a class property, whatever the class.
    if (type.flags() & QMetaType::PointerToQObject)
        return TTypeKind::tkClass;
    switch (type.id()) {
    case QMetaType::Bool: return TTypeKind::tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: return TTypeKind::tkInteger;
    case QMetaType::QChar:
    case QMetaType::Char: return TTypeKind::tkChar;
    case QMetaType::Double:
    case QMetaType::Float: return TTypeKind::tkFloat;
    case QMetaType::QString: return TTypeKind::tkString;
    // Any other meta type is tkOther, and SetPropValue hands the text to it unchanged.
    default: return TTypeKind::tkOther;
    }
}

std::optional<TTypeKind> PropType(const QObject* object, const QString& name)
{
    const auto property = GetPropInfo(object, name);
    if (!property)
        return std::nullopt;
    return PropType(*property);
}

const char* TypeKindName(TTypeKind kind)
{
    switch (kind) {
    case TTypeKind::tkInteger: return "tkInteger";
    case TTypeKind::tkChar: return "tkChar";
    case TTypeKind::tkEnumeration: return "tkEnumeration";
    case TTypeKind::tkFloat: return "tkFloat";
    case TTypeKind::tkString: return "tkString";
    case TTypeKind::tkSet: return "tkSet";
    case TTypeKind::tkClass: return "tkClass";
    case TTypeKind::tkOther: return "tkOther";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "tkOther";
}

QString GetPropValue(const QObject* object, const QString& name)
{
    const auto property = GetPropInfo(object, name);
    // A missing property throws instead of giving empty text, so an empty result never means the
    // property is absent.
    if (!property)
        Fail(QStringLiteral("Property %1 does not exist").arg(name));
    return GetPropValue(object, *property);
}

QString GetPropValue(const QObject* object, const QMetaProperty& meta)
{
    const QMetaProperty* property = &meta;
    const QVariant value = property->read(object);
    switch (PropType(*property)) {
    case TTypeKind::tkEnumeration:
        if (property->metaType().id() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // valueToKey gives null for a value that has no key, so such a value reads as empty text.
        return QString::fromLatin1(property->enumerator().valueToKey(value.toInt()));
    case TTypeKind::tkSet: {
        const QMetaEnum meta = property->enumerator();
        // Each non-zero key whose bits are all set is listed, in key order; zero keys are skipped,
        // since every value contains them. With fsBold=1 and fsItalic=2, bits 3 gives
        // "[fsBold,fsItalic]" and bits 0 gives "[]".
        const int bits = value.toInt();
        QStringList names;
        for (int i = 0; i < meta.keyCount(); ++i)
            if (meta.value(i) != 0 && (bits & meta.value(i)) == meta.value(i))
                names << QString::fromLatin1(meta.key(i));
        return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case TTypeKind::tkClass: {
        // A held object that is not a TComponent reads as empty, the same as a null pointer.
        auto* component = qobject_cast<TComponent*>(ToObject(value));
        return component ? component->Name() : QString();
    }
    // Fifteen significant digits in 'g' form: 0.1 reads as "0.1", and very large or very small
    // values switch to exponent notation.
    case TTypeKind::tkFloat: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString();
    }
}

void SetPropValue(QObject* object, const QString& name, const QString& text)
{
    const auto property = GetPropInfo(object, name);
    if (!property)
        Fail(QStringLiteral("Property %1 does not exist").arg(name));
    SetPropValue(object, *property, text);
}

void SetPropValue(QObject* object, const QMetaProperty& meta, const QString& text)
{
    const QMetaProperty* property = &meta;
    const auto name = [property] { return QString::fromLatin1(property->name()); };
    // Writability is checked before any parsing, so a read-only property fails even when the text
    // is valid.
    if (!property->isWritable())
        Fail(QStringLiteral("Property %1 is read-only").arg(name()));
    QVariant value;
    bool ok = true;
    switch (PropType(*property)) {
    case TTypeKind::tkInteger: {
        const QString trimmed = text.trimmed();
        std::optional<long long> number;
        // Only text that starts with a letter is tried as an identifier. If it is not in the
        // property's table, it falls through to ParseInteger, which then rejects it.
        if (!trimmed.isEmpty() && trimmed.at(0).isLetter())
            if (const auto named = IntegerIdentifier(*property, trimmed))
                number = *named;
        if (!number)
            number = ParseInteger(trimmed);
        ok = number.has_value();
        // An int property accepts INT32_MIN to UINT32_MAX and keeps the low 32 bits. So
        // "$FFFFFFFF" becomes -1 and a colour written as an unsigned pattern keeps its bits, while
        // anything outside that range fails.
        if (ok && property->metaType().id() == QMetaType::Int) {
            ok = *number >= INT32_MIN && *number <= UINT32_MAX;
            value = int(std::uint32_t(*number));
        } else {
            // Other integer types get the 64-bit value as it stands, with no range check here.
            value = number.value_or(0);
        }
        break;
    }
    case TTypeKind::tkFloat: value = text.trimmed().toDouble(&ok); break;
    case TTypeKind::tkChar:
        // Exactly one UTF-16 unit is needed, and the text is not trimmed, so " a" is rejected.
        ok = text.size() == 1;
        value = ok ? QVariant(text.at(0)) : QVariant();
        break;
    case TTypeKind::tkString: value = text; break;
    case TTypeKind::tkEnumeration:
        if (property->metaType().id() == QMetaType::Bool) {
            // Only "True" or "False", in any case, pass; unlike enumeration names, this text is
            // not trimmed.
            ok = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                 text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
            value = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        } else {
            const QMetaEnum meta = property->enumerator();
            int found = -1;
            // The loop does not stop at a match, so when keys differ only in case, the last one in
            // key order wins.
            for (int i = 0; i < meta.keyCount(); ++i)
                if (QLatin1String(meta.key(i)).compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                    found = meta.value(i);
            ok = found >= 0;
            value = found;
        }
        break;
    case TTypeKind::tkSet: {
        const QMetaEnum meta = property->enumerator();
        // The brackets are optional: "fsBold,fsItalic" and "[fsBold,fsItalic]" give the same bits,
        // while "[]" or empty text gives 0 and is valid.
        QString inner = text.trimmed();
        if (inner.startsWith(QLatin1Char('[')) && inner.endsWith(QLatin1Char(']')))
            inner = inner.mid(1, inner.size() - 2);
        int bits = 0;
        for (const QString& part : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool known = false;
            for (int i = 0; i < meta.keyCount(); ++i)
                if (QLatin1String(meta.key(i)).compare(part.trimmed(), Qt::CaseInsensitive) == 0) {
                    bits |= meta.value(i);
                    known = true;
                }
            // Each unknown part clears ok, but parsing goes on, and the error message quotes the
            // whole text.
            ok = ok && known;
        }
        value = bits;
        break;
    }
    case TTypeKind::tkClass: {
        // Empty text clears the property to null; any other text must name a component that
        // FindByName finds. The variant is built with the property's own meta type, so it carries
        // the pointer type the property declares rather than QObject*.
        QObject* target = text.isEmpty() ? nullptr : FindByName(object, text);
        ok = text.isEmpty() || target;
        value = QVariant(property->metaType(), &target);
        break;
    }
    case TTypeKind::tkOther: value = text; break;
    }
    if (!ok)
        Fail(QStringLiteral("Invalid value '%1' for property %2").arg(text, name()));
    // write can still refuse, for instance when the variant does not convert to the property's
    // type, so that case has its own message.
    if (!property->write(object, value))
        Fail(QStringLiteral("Cannot write '%1' to property %2").arg(text, name()));
}

// A missing or non-class property gives null instead of throwing; WalkPath turns that into its own
// error.
QObject* GetObjectProp(const QObject* object, const QString& name)
{
    const auto property = GetPropInfo(object, name);
    if (!property || PropType(*property) != TTypeKind::tkClass)
        return nullptr;
    return ToObject(property->read(object));
}

namespace {
// Every part but the last must name a class property that holds a non-null object; the last part
// comes back through last. For "Font.Name", this reads the object's Font and leaves "Name" in
// last. A path with no dot returns the object itself.
QObject* WalkPath(const QObject* object, const QString& path, QString& last)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    const QObject* current = object;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        current = GetObjectProp(current, parts.at(i));
        if (!current)
            Fail(QStringLiteral("Property path %1 does not lead to an object").arg(path));
    }
    last = parts.last();
    // The const object is handed back as non-const so that SetPropPath can write through it.
    return const_cast<QObject*>(current);
}
} // namespace

// A broken path throws in WalkPath before the final property is looked up.
QString GetPropPath(const QObject* object, const QString& path)
{
    QString last;
    QObject* target = WalkPath(object, path, last);
    return GetPropValue(target, last);
}

void SetPropPath(QObject* object, const QString& path, const QString& text)
{
    QString last;
    QObject* target = WalkPath(object, path, last);
    SetPropValue(target, last, text);
}

} // namespace qv
