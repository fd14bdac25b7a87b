// The scheme list on the left of the form: the user's condition schemes of
// the program, kept by the application server and read through the provider
// "pvdConSave"; opening one restores its options, and a scheme can be
// deleted or given a new name in place. Names and values travel as typed to a
// server that stores Unicode, in the database's conversion otherwise.
#include "forms/base/BaseGene.h"

#include "env/DateStyle.h"
#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/ListView.h"

#include <QDate>
#include <QGuiApplication>
#include <QLocale>

namespace qv {

namespace {

// The hourglass while the server is asked.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A scheme name may take 20 bytes in the user's multi-byte encoding.
constexpr std::size_t kMaxSchemeNameBytes = 20;

const QString kSection = QStringLiteral("TfrmBaseGene");

// The creation date YYYYMMDD in the locale's short date format; a stored
// text that is no date is shown as it is.
QString ShownCreateDate(const std::string& date8)
{
    const double date = Date8ToDate(date8);
    if (date == 0)
        return QString::fromStdString(date8);
    const DateParts parts = DecodeDate(date);
    return QLocale::system().toString(QDate(parts.Year, parts.Month, parts.Day),
                                      QLocale::ShortFormat);
}

// Raises the text a scheme call answered, unless it is empty.
void RaiseAnswer(const Variant& answer)
{
    const QString text = TextOrEmpty(answer);
    if (!text.isEmpty())
        throw std::runtime_error(text.toStdString());
}

} // namespace

bool TfrmBaseGene::CheckSchemeNameLength(const QString& name)
{
    if (WideToAnsi(name.toStdString()).size() <= kMaxSchemeNameBytes)
        return true;
    ConverterMessageDlg(LocalText(kSection, QStringLiteral("sProjNameError"),
                                  QStringLiteral("方案名长度不可大于20!")),
                        mtError, Buttons({mbOK}));
    return false;
}

Variant TfrmBaseGene::SchemeKey(const QString& name)
{
    return Variant::ArrayOf({SchemeTextToServer(name), Text(UserCode), Text(ProgramCode)});
}

bool TfrmBaseGene::LoadSchemes()
{
    if (!IsObject(AppServer))
        return false;
    BusyCursor busy;
    TListItems* items = lstCondition->Items();
    const TViewStyle style = lstCondition->ViewStyle();
    // The user's view style and the list's updates come back however the
    // load ends.
    struct Restore
    {
        TListView* List;
        TViewStyle Style;
        ~Restore()
        {
            List->SetViewStyle(Style);
            List->Items()->EndUpdate();
        }
    };
    items->BeginUpdate();
    const Restore restore{lstCondition, style};
    lstCondition->SetViewStyle(vsList);
    items->Clear();

    RaiseAnswer(
        OleCall(AppServer, "LoadTable", {Variant::ArrayOf({Text(UserCode), Text(ProgramCode)})}));
    ClientDataSet1.Close();
    ClientDataSet1.Open();
    ClientDataSet1.First();
    const int count = ClientDataSet1.RecordCount();
    for (int i = 0; i < count; ++i, ClientDataSet1.Next()) {
        TListItem* item = items->Add();
        item->SetImageIndex(0);
        item->SetCaption(SchemeTextFromServer(ClientDataSet1.FieldByName("NCONDITION").Value()));
        item->AddSubItem(ShownCreateDate(ClientDataSet1.FieldByName("CREATE_DATE").AsString()));
    }
    return true;
}

void TfrmBaseGene::btnOpenClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    if (!item || !ClientDataSet1.Active())
        return;
    const Variant key = SchemeKey(item->Caption());
    ClientDataSet1.IndexName = "Index1";
    if (!ClientDataSet1.FindKey(key.Elements()))
        return;
    BusyCursor busy;
    // The property list stored with the scheme, not the form's current one:
    // a scheme of an older form restores what still exists.
    const QString properties = TextOrEmpty(ClientDataSet1.FieldByName("SCONDITION").Value());
    const QString values = SchemeTextFromServer(ClientDataSet1.FieldByName("VCONDITION").Value());
    if (!RestoreOptions(properties, values))
        ShowMessages(QStringLiteral("R;200235"));
    AfterSchemeOpened();
}

void TfrmBaseGene::btnDeleteClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    if (!item)
        return;
    const QString name = item->Caption();
    const QString question =
        LocalText(kSection, QStringLiteral("sDeleteProj"), QStringLiteral("确实要删除此方案吗？"));
    if (ConverterMessageDlg(question + name, mtConfirmation, Buttons({mbYes, mbNo})) != mrYes)
        return;
    RaiseAnswer(OleCall(AppServer, "DeleteConTable", {SchemeKey(name)}));
    LoadSchemes();
}

void TfrmBaseGene::lstConditionEdited(TObject*, TListItem* item, QString& text)
{
    if (!item)
        return;
    const QString previous = item->Caption();
    const auto refuse = [&](const char* key, const char* defaultText) {
        text = previous;
        ConverterMessageDlg(
            LocalText(kSection, QString::fromLatin1(key), QString::fromUtf8(defaultText)), mtError,
            Buttons({mbOK}));
    };
    // A name left as it was is no change: there is nothing to check (a name
    // stored before the length rule held stays usable).
    if (text == previous)
        return;
    if (text.trimmed().isEmpty())
        return refuse("sProjNameEmpty", "方案名不可空白!");
    if (!CheckSchemeNameLength(text)) {
        text = previous;
        return;
    }
    for (const TListItemPtr& other : lstCondition->Items()->All())
        if (other.get() != item && other->Caption() == text)
            return refuse("sProjNameExist", "此方案名称已经存在！");

    const Variant oldKey = SchemeKey(previous);
    const QString answer =
        TextOrEmpty(OleCall(AppServer, "ChangeConName", {oldKey, SchemeKey(text)}));
    if (!answer.isEmpty()) {
        refuse("sFailedRename", "更改方案名失败!");
        throw std::runtime_error(answer.toStdString());
    }
    ClientDataSet1.IndexName = "Index1";
    if (ClientDataSet1.Active() && ClientDataSet1.FindKey(oldKey.Elements())) {
        ClientDataSet1.Edit();
        ClientDataSet1.FieldByName("NCONDITION").SetValue(SchemeTextToServer(text));
        ClientDataSet1.Post();
    }
}

} // namespace qv
