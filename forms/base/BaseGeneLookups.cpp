// F2 lookups: the host's lookup windows, the date quick-pick, common phrases
// and the validated look-up of a typed code.
#include "forms/base/BaseGene.h"

#include "controls/SelectPanel.h"
#include "env/DateStyle.h"
#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/BitBtn.h"

namespace qv {

namespace {

QString TextOf(const Variant& v) { return QString::fromStdString(v.ToString()); }

// The form's window as the host's lookup windows take it: a number.
long long WindowHandleOf(const TForm& form)
{
    return form.Widget() ? static_cast<long long>(form.Widget()->winId()) : 0;
}

bool IsEmptyAnswer(const Variant& answer)
{
    if (VarIsBlank(answer))
        return true;
    if (answer.IsArray())
        return answer.ElementCount() == 0;
    if (answer.Type() == VarType::Dispatch)
        return false;
    return answer.ToString().empty();
}

// The text of one cell of a lookup's answer. A cell that cannot be read as
// text (an array, an object) becomes the empty text and is counted.
QString CellText(const Variant& cell, int& unreadable)
{
    try {
        return TextOf(cell);
    } catch (const std::exception&) {
        ++unreadable;
        return {};
    }
}

// The texts of one lookup row: its first four columns, or all of them. A
// value that is not an array is a row of one column.
QStringList RowTexts(const Variant& row, bool allColumns, int& unreadable)
{
    if (!row.IsArray() || row.DimCount() != 1)
        return {CellText(row, unreadable)};
    QStringList texts;
    for (const Variant& value : row.Elements()) {
        if (!allColumns && texts.size() == 4)
            break;
        texts << CellText(value, unreadable);
    }
    return texts;
}

// A row answered for a single edit: the answer itself, or its first row when
// it came as an array of rows.
Variant FirstRow(const Variant& answer)
{
    if (answer.IsArray() && answer.DimCount() == 1 && answer.ElementCount() > 0 &&
        answer.Elements().front().IsArray())
        return answer.Elements().front();
    return answer;
}

} // namespace

void TfrmBaseGene::OpenLookup(const QString& table, const QString& queryNo, const Variant& params,
                              const QString& text, bool multi, Variant& result)
{
    result = Variant();
    if (!IsObject(LookupService))
        return;
    const TCodeConverter& converter = *QvConverter();
    Variant request = Variant::Array(0, 18);
    request[0] = Text(table);
    request[1] = Text(queryNo);
    request[2] = converter.ConvertDBVariantBack(params);
    request[3] = multi;
    request[4] = converter.ConvertDBVariantBack(Text(text));
    request[5] = Text(CompanyCode);
    request[6] = Text(CompanyDb);
    request[7] = WindowHandleOf(*this);
    request[8] = 1;
    request[9] = false;
    request[10] = ProductCode;
    request[11] = "";
    request[12] = "";
    request[13] = "";
    request[14] = Text(DataLimit);
    request[15] = RightsChar8;
    request[16] = RightsChar7;
    request[17] = Manager;
    request[18] = Text(UserCode);
    try {
        result = converter.ConvertDBVariant(OleCall(LookupService, "F2GetData", {request}));
    } catch (const std::exception& e) {
        // A failing lookup window answers nothing; the error is kept in the
        // form's logs rather than stopping the user.
        AddErrorText(QString::fromStdString(e.what()));
    }
}

void TfrmBaseGene::SelectPanelLookup(TWinControl* control, const QString& table, const QString& queryNo,
                                     const Variant& params, const QString& text, bool allColumns)
{
    TSelectPanel* panel = nullptr;
    for (TWinControl* c = control ? control->Parent() : nullptr; c && !panel; c = c->Parent())
        panel = qobject_cast<TSelectPanel*>(c);
    const bool isList = panel && control == panel->List();
    const bool isEdit = panel && (control == panel->BeginEdit() || control == panel->EndEdit());
    if (!isList && !isEdit) {
        ConverterMessageDlg(LocalText(QStringLiteral("TfrmBaseGene"), QStringLiteral("sBBM"),
                                      QStringLiteral("同学, 你吗帮帮忙, 这个 Procedure 是专门给TSelectPanel元件用的!")),
                            mtError, Buttons({mbOK}));
        return;
    }
    // With UseDiscard a row becomes one text, its columns joined by Discard.
    // Cells that cannot be read as text are left empty and reported once.
    int unreadable = 0;
    auto rowForPanel = [&](const Variant& row) {
        QStringList texts = RowTexts(row, allColumns, unreadable);
        if (panel->UseDiscard())
            texts = QStringList{texts.join(panel->Discard())};
        return texts;
    };
    auto reportUnreadable = [&] {
        if (unreadable > 0)
            AddErrorText(QStringLiteral("The lookup %1 answered %2 value(s) that are not texts; they were left empty.")
                             .arg(table)
                             .arg(unreadable));
    };

    Variant answer;
    if (isList) {
        OpenLookup(table, queryNo, params, text, true, answer);
        if (IsEmptyAnswer(answer))
            return;
        // Every row is built before the list changes, so the rows already
        // there are never lost.
        std::vector<QStringList> rows;
        if (answer.IsArray() && answer.DimCount() == 1 && answer.Elements().front().IsArray())
            for (const Variant& row : answer.Elements())
                rows.push_back(rowForPanel(row));
        else
            rows.push_back(rowForPanel(answer));
        panel->AddRows(std::move(rows));
        reportUnreadable();
        return;
    }

    OpenLookup(table, queryNo, params, text, false, answer);
    if (IsEmptyAnswer(answer))
        return;
    QString value;
    if (panel->UseDiscard())
        value = rowForPanel(FirstRow(answer)).value(0);
    else
        value = RowTexts(FirstRow(answer), false, unreadable).value(0);
    control->SetText(value);
    reportUnreadable();
}

QString TfrmBaseGene::DatePick(const QString& text, bool fullDate)
{
    if (!IsObject(LookupService))
        return {};
    const QString start = text.size() == 8 ? text : QString::fromStdString(DateToDate8(Today()));
    QString picked;
    try {
        const Variant request =
            Variant::ArrayOf({Variant(DateFormatType() > 3), Text(start), Text(CompanyDb)});
        picked = TextOf(OleCall(LookupService, "ShowInputDay", {request})).trimmed();
    } catch (const std::exception& e) {
        AddErrorText(QString::fromStdString(e.what()));
    }
    if (picked.isEmpty())
        return text;
    const double date = Date8ToDate(picked.toStdString());
    const std::string separator = DateSeparator().toStdString();
    return QString::fromStdString(fullDate ? FormatDateStyle(DateFormatType(), separator, date)
                                           : FormatMonthStyle(DateFormatType(), separator, date));
}

void TfrmBaseGene::PickPhrase(TWinControl* control)
{
    if (!control || !IsObject(LookupService))
        return;
    try {
        const Variant phrase = QvConverter()->ConvertDBVariant(
            OleCall(LookupService, "GetPhrase", {Text(UserCode), Text(CompanyDb), WindowHandleOf(*this)}));
        if (!IsEmptyAnswer(phrase))
            control->SetText(TextOf(phrase));
    } catch (const std::exception& e) {
        AddErrorText(QString::fromStdString(e.what()));
    }
}

bool TfrmBaseGene::CheckField(const QString& table, const QString& queryNo, const QString& severity, int index,
                              Variant& value, const Variant& params)
{
    // Leaving a field for the cancel button must not hold the user back.
    if (ActiveControl() && ActiveControl() == btnCancel)
        return true;
    Variant record;
    bool found = false;
    if (!VarIsBlank(params))
        found = index == -2 ? QueryData(table, queryNo, params, record) : CheckValue(table, queryNo, params, record);
    if (!found) {
        QString notFound;
        try {
            notFound = MessageText(QStringLiteral("I"), QStringLiteral("000008"));
        } catch (const std::exception&) {
            // The key alone still tells the user the code was not found.
        }
        QString key;
        if (severity.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0)
            key = QStringLiteral("E;000001;") + notFound;
        else if (severity.compare(QLatin1String("W"), Qt::CaseInsensitive) == 0)
            key = QStringLiteral("W;000004;") + notFound;
        ShowMessages(key);
        return false;
    }
    const bool inBounds = record.IsArray() && record.DimCount() == 1 && index >= record.LowBound() &&
                          index <= record.HighBound();
    value = inBounds ? record[index] : record;
    ShowMessages(QString());
    return true;
}

} // namespace qv
