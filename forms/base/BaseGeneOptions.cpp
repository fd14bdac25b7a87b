// Option capture and restore: the value text of the controls a property list
// names, and setting the controls back from it.
//
// One line per entry of the property list, by the control and the kind of
// the property named:
//   missing control or malformed entry            empty
//   selection panel (listed with its style)       the panel's saved value;
//                                                 a date range (a panel of
//                                                 DateFields in sp_Range)
//                                                 holds its two date values
//   unpublished property of a combo box           its item index
//   integer, character or set property            the ordinal value
//   enumeration (Boolean too), floating point     the identifier, the number
//   string property of a date field               the date value
//   string property of a year-month field         YYYYMM
//   other string property                         the text
//   anything else                                 empty
// A date value is the date as YYYYMMDD, or the date its relative rule gives
// when the field's entry in DateConditions turns the rule on; when
// DateConditions has entries but none for the field, the value is empty.
#include "forms/base/BaseGene.h"

#include "controls/SelectPanel.h"
#include "dates/RelativeDate.h"
#include "env/DateStyle.h"
#include "env/StrUtils.h"
#include "forms/base/BaseGeneU.h"
#include "forms/base/HostServices.h"
#include "forms/base/SchemeText.h"
#include "forms/base/VariantText.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/TypInfo.h"

#include <QMetaProperty>

namespace qv {

namespace {

const QString kFieldSeparator(QChar(3));

QString Field(const QString& text, int index)
{
    return QString::fromStdString(GetField(text.toStdString(), "\x03", index));
}

long long IntegerOf(const QString& line)
{
    bool ok = false;
    const long long value = line.trimmed().toLongLong(&ok);
    if (!ok)
        throw EPropertyError("'" + line.toStdString() + "' is not a valid integer value");
    return value;
}

bool BooleanOf(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EPropertyError("'" + text.toStdString() + "' is not a valid Boolean value");
}

QString OrdinalText(const QObject& object, const QMetaProperty& property)
{
    const QVariant value = property.read(&object);
    if (property.metaType().id() == QMetaType::QChar)
        return QString::number(value.toChar().unicode());
    if (property.metaType().id() == QMetaType::Char)
        return QString::number(int(value.value<char>()));
    return QString::number(value.toLongLong());
}

void WriteOrdinal(QObject& object, const QMetaProperty& property, long long value)
{
    QVariant written;
    if (property.metaType().id() == QMetaType::QChar)
        written = QVariant(QChar(char16_t(value)));
    else if (property.metaType().id() == QMetaType::Char)
        written = QVariant::fromValue(char(value));
    else if (property.isFlagType() || property.isEnumType())
        written = QVariant(int(value));
    else
        written = QVariant(value);
    if (!property.write(&object, written))
        throw EPropertyError("Cannot write " + std::to_string(value) + " to property " +
                             property.name());
}

std::vector<QStringList> RowsOf(const std::vector<ItemRow>& rows)
{
    std::vector<QStringList> result;
    result.reserve(rows.size());
    for (const ItemRow& row : rows) {
        QStringList texts;
        for (const std::string& cell : row)
            texts << QString::fromStdString(cell);
        result.push_back(std::move(texts));
    }
    return result;
}

} // namespace

// ---- capture ---------------------------------------------------------------------------------

QString TfrmBaseGene::CaptureOptions(const QString& properties)
{
    QString text;
    for (const std::string& entry : SplitPropertyList(properties.toStdString()))
        text += CaptureValue(QString::fromStdString(entry)) + QLatin1String("\r\n");
    return text;
}

QString TfrmBaseGene::CaptureValue(const QString& entry)
{
    std::string componentName, propertyName;
    if (!SplitPropertyEntry(entry.toStdString(), componentName, propertyName))
        return {};
    TComponent* component = FindComponent(QString::fromStdString(componentName));
    if (!component)
        return {};
    const QString property = QString::fromStdString(propertyName);
    const QString name = component->Name();

    if (auto* panel = qobject_cast<TSelectPanel*>(component)) {
        if (panel->Style() == TSelectPanel::sp_Range && NameInFieldList(DateFields, name))
            return QStringLiteral("sp_Range") + kFieldSeparator +
                   DateValue(name, panel->BeginEdit()->Text(), panel->EndEdit()->Text(), true);
        return panel->SavedValue();
    }
    const auto info = GetPropInfo(component, property);
    if (!info || !IsPublishedProp(component, property)) {
        if (auto* combo = qobject_cast<TComboBox*>(component))
            return QString::number(combo->ItemIndex());
        return {};
    }
    switch (PropType(*info)) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkSet:
        return OrdinalText(*component, *info);
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkFloat:
        return GetPropValue(component, property);
    case TTypeKind::tkString:
        if (NameInFieldList(DateFields, name))
            return DateValue(name, GetPropValue(component, property), {}, false);
        if (NameInFieldList(YearMonthFields, name))
            return NormaliseYearMonth(GetPropValue(component, property));
        return GetPropValue(component, property);
    default:
        return {};
    }
}

QString TfrmBaseGene::DateValue(const QString& controlName, const QString& begin,
                                const QString& end, bool range)
{
    const std::string beginDate = NormaliseDate(begin).toStdString();
    const std::string endDate = range ? NormaliseDate(end).toStdString() : std::string();
    // The save dialog prepares an entry for every date field; without any
    // entries at all there are no rules, and the dates are kept as they are.
    if (DateConditions.isEmpty())
        return QString::fromStdString(range ? beginDate + "\x03" + endDate : beginDate);
    std::vector<std::string> entries;
    entries.reserve(std::size_t(DateConditions.size()));
    for (const QString& entry : std::as_const(DateConditions))
        entries.push_back(entry.toStdString());
    return QString::fromStdString(
        EvaluateOwnDate(FindDateCondition(entries, controlName.toStdString()), beginDate, endDate));
}

bool TfrmBaseGene::SaveScheme(const QString& properties, const QString& schemeName, bool replace)
{
    try {
        const QString values = CaptureOptions(properties);
        Variant scheme = Variant::Array(0, 6);
        scheme[0] = SchemeTextToServer(schemeName);
        scheme[1] = Text(UserCode);
        scheme[2] = FormatDateStyle(1, "", Today());
        scheme[3] = Text(ProgramCode);
        scheme[4] = Text(properties);
        scheme[5] = SchemeTextToServer(values);
        scheme[6] = Variant(replace);
        const QString answer = TextOrEmpty(OleCall(AppServer, "InsertConTable", {scheme}));
        if (!answer.isEmpty())
            throw std::runtime_error(answer.toStdString());
        return true;
    } catch (const std::exception& e) {
        // The user must not believe the scheme saved: one box says so and
        // why (the server's answer). The form's controls keep their values.
        const QString reason = QString::fromUtf8(e.what()).trimmed();
        AddErrorText(reason);
        ConverterMessageDlg(LocalText(QStringLiteral("TfrmBaseGene"), QStringLiteral("sFailedSave"),
                                      QStringLiteral("保存方案失败!")) +
                                QLatin1Char('\r') + reason,
                            mtError, Buttons({mbOK}));
        return false;
    }
}

// ---- restore ---------------------------------------------------------------------------------

bool TfrmBaseGene::RestoreOptions(const QString& properties, const QString& valueText)
{
    try {
        const std::vector<std::string> entries = SplitPropertyList(properties.toStdString());
        const std::vector<std::string> lines = SplitValueLines(valueText.toStdString());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::string componentName, propertyName;
            if (!SplitPropertyEntry(entries[i], componentName, propertyName))
                continue;
            TComponent* component = FindComponent(QString::fromStdString(componentName));
            if (!component)
                continue;
            const QString line = i < lines.size() ? QString::fromStdString(lines[i]) : QString();
            BeforeRestoreValue(component, line);
            RestoreValue(*component, QString::fromStdString(propertyName), line);
            AfterRestoreValue(component, line);
        }
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::RestoreValue(TComponent& component, const QString& property, const QString& line)
{
    if (auto* panel = qobject_cast<TSelectPanel*>(&component)) {
        RestorePanel(*panel, line);
        return;
    }
    const auto info = GetPropInfo(&component, property);
    if (!info || !IsPublishedProp(&component, property)) {
        if (auto* combo = qobject_cast<TComboBox*>(&component))
            combo->SetItemIndex(int(IntegerOf(line)));
        return;
    }
    const QString name = component.Name();
    const std::string separator = DateSeparator().toStdString();
    switch (PropType(*info)) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkSet:
        WriteOrdinal(component, *info, IntegerOf(line));
        break;
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkFloat:
        SetPropValue(&component, property, line);
        break;
    case TTypeKind::tkString:
        if (NameInFieldList(DateFields, name)) {
            if (auto* edit = qobject_cast<TMaskEdit*>(&component))
                edit->SetEditMask(DateMask());
            SetPropValue(&component, property,
                         QString::fromStdString(FormatDateStyle(DateFormatType(), separator,
                                                                Date8ToDate(line.toStdString()))));
        } else if (NameInFieldList(YearMonthFields, name)) {
            if (auto* edit = qobject_cast<TMaskEdit*>(&component))
                edit->SetEditMask(YearMonthMask());
            SetPropValue(&component, property,
                         QString::fromStdString(FormatMonthStyle(
                             DateFormatType(), separator,
                             Date8ToDate((line + QLatin1String("01")).toStdString()))));
        } else {
            SetPropValue(&component, property, line);
        }
        break;
    default:
        // Nothing is captured for a property of another kind: there is
        // nothing to put back, and the entries after it are still restored.
        break;
    }
}

void TfrmBaseGene::RestorePanel(TSelectPanel& panel, const QString& line)
{
    // The panel keeps its own style; the line's first field says how the
    // rest was saved.
    const QString kind = Field(line, 1);
    if (kind == QLatin1String("sp_Range")) {
        QString begin = Field(line, 2);
        QString end = Field(line, 3);
        if (NameInFieldList(DateFields, panel.Name())) {
            panel.SetEditMask(DateMask());
            const std::string separator = DateSeparator().toStdString();
            begin = QString::fromStdString(
                FormatDateStyle(DateFormatType(), separator, Date8ToDate(begin.toStdString())));
            end = QString::fromStdString(
                FormatDateStyle(DateFormatType(), separator, Date8ToDate(end.toStdString())));
        }
        panel.BeginEdit()->SetText(begin);
        panel.EndEdit()->SetText(end);
    } else if (kind == QLatin1String("sp_Discrete")) {
        panel.ClearRows();
        panel.AddRows(RowsOf(ParseItemList(Field(line, 2).toStdString())));
    } else if (kind == QLatin1String("sp_UserChoice")) {
        const bool range = BooleanOf(Field(line, 2));
        panel.SetUserChoice(range);
        if (range) {
            panel.BeginEdit()->SetText(Field(line, 3));
            panel.EndEdit()->SetText(Field(line, 4));
        } else {
            panel.ClearRows();
            panel.AddRows(RowsOf(ParseItemList(Field(line, 3).toStdString())));
        }
    }
}

} // namespace qv
