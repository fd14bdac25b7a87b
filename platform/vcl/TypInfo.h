#pragma once

#include "platform/vcl/VclExport.h"

#include <QMetaProperty>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qv {

// Published properties found and handled by name at run time, as option
// capture, scheme restore and language files need them.

enum class TTypeKind { tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkOther };

// Raised when a property is missing, read-only, or given a text that does
// not fit its type.
class QV_VCL_EXPORT EPropertyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The published property of that name, compared without regard to case.
QV_VCL_EXPORT std::optional<QMetaProperty> GetPropInfo(const QObject* object, const QString& name);
QV_VCL_EXPORT bool IsPublishedProp(const QObject* object, const QString& name);
// Booleans count as enumerations, as in the class library.
QV_VCL_EXPORT TTypeKind PropType(const QMetaProperty& property);
QV_VCL_EXPORT std::optional<TTypeKind> PropType(const QObject* object, const QString& name);
QV_VCL_EXPORT const char* TypeKindName(TTypeKind kind);

// The value as text: numbers in decimal, enumerations by identifier
// ("sp_Range"), Booleans "True"/"False", sets as "[fsBold,fsItalic]", class
// properties by the name of the component they hold (empty for none).
QV_VCL_EXPORT QString GetPropValue(const QObject* object, const QString& name);
QV_VCL_EXPORT QString GetPropValue(const QObject* object, const QMetaProperty& property);
// Writes the text by the property's type; a component property takes the
// component of that name among those the object's owners own. An integer
// property whose values have names takes a name as well as a number
// ("clWindow", "crHourGlass", "GB2312_CHARSET"; see IntegerIdentifier);
// numbers may be written in hexadecimal as "$00AFFFFF". A set is written
// "[fsBold,fsItalic]". Raises EPropertyError.
QV_VCL_EXPORT void SetPropValue(QObject* object, const QString& name, const QString& text);
QV_VCL_EXPORT void SetPropValue(QObject* object, const QMetaProperty& property, const QString& text);
// The value of an identifier of the integer property's kind, chosen by the
// property's name: colours for names ending in "Color", cursors for
// "Cursor", character sets for "Charset" (compared without regard to case).
QV_VCL_EXPORT std::optional<int> IntegerIdentifier(const QMetaProperty& property, const QString& identifier);
// The object a class property holds.
QV_VCL_EXPORT QObject* GetObjectProp(const QObject* object, const QString& name);

// Dotted paths ("Font.Name"): every part but the last names a class property.
QV_VCL_EXPORT QString GetPropPath(const QObject* object, const QString& path);
QV_VCL_EXPORT void SetPropPath(QObject* object, const QString& path, const QString& text);

} // namespace qv
