/*
 * Edits the list of people notified when a job is done, as rows of an eight-column grid, and
 * converts between that grid and the receiver XML. LoadReceivers fills the grid and the rule combo
 * from XML before the dialog is shown. The user edits cells, adds rows with Down, removes them
 * with Ctrl+Delete, and picks a receiver in column 0 through its edit button or F2, either from
 * the owner form's lookup or from the portal's user list. Confirming closes the cell editor and
 * stores MakeReceiverXml's result in ReceiverXml. PortalInUse, read from the two portal settings,
 * decides which receiver kind is offered.
 */
#include "forms/report/QvNotify.h"

#include "env/XmlKit.h"
#include "forms/base/BaseGene.h"
#include "forms/base/VariantText.h"
#include "forms/report/NotifyRule.h"
#include "forms/report/PortalUser.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StringAlignGrid.h"
#include "platform/vcl/Strings.h"

#include <memory>
#include <sstream>

namespace qv {

namespace {

const QString kSection = QStringLiteral("TfrmNotify");
// The same declaration heads the working document and is put back in front of the printed root
// element, since only the element itself is printed.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="GB2312"?>)";
constexpr int kColumnCount = 8;
// Columns 0 to 3 name the receiver: user number, name, mobile and mail.
constexpr int kPersonColumns = 4;
// Column 4 holds a kind line such as "1.系统用户", of which only the first character is stored;
// columns 5 to 7 are the three Y/N flags.
constexpr int kKindColumn = 4;
constexpr int kFirstFlagColumn = 5;

// The portal's error box: a plain message box, not a program message.
void ShowPortalError(const QString& text)
{
    MessageDlg(QStringLiteral("Call portal webservice error! ") + text, mtCustom, Buttons({mbOK}));
}

// A code put between the quotes of an attribute.
QString AttributeValue(const QString& text)
{
    // Escapes &, <, > and the double quote, so a code cannot end the attribute early.
    return text.toHtmlEscaped();
}

QString Utf8(const std::string& text)
{
    // Texts from the XML library and the web service are read as UTF-8.
    return QString::fromStdString(text);
}

} // namespace

TfrmNotify::TfrmNotify(TComponent* owner, const QString& portalStartup,
                       const QString& portalService)
    : TQVForm(owner), PortalStartup(portalStartup), PortalService(portalService)
{
    BeginLoading();
    SetName(QStringLiteral("frmNotify"));
    SetCaption(QStringLiteral("被通知人"));
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(539);
    SetClientHeight(234);
    SetKeyPreview(true);
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-12);

    grReceive = new TStringAlignGrid(this);
    grReceive->SetName(QStringLiteral("grReceive"));
    grReceive->SetParent(this);
    grReceive->SetBounds(4, 4, 531, 190);
    grReceive->SetColCount(kColumnCount);
    grReceive->SetRowCount(2);
    grReceive->SetFixedCols(0);
    grReceive->SetFixedRows(1);
    grReceive->SetEditing(true);
    grReceive->SetAlwaysEdit(true);
    // The mobile and kind columns are a little wider than designed, so that
    // an 11-digit number and the traditional-Chinese kinds show whole in the
    // fonts at hand.
    const int widths[kColumnCount] = {47, 50, 90, 133, 88, 33, 32, 32};
    const char* const captions[kColumnCount] = {"收件人", "姓名", "手机号码", "邮箱地址",
                                                "类型",   "消息", "短信",     "邮件"};
    for (int c = 0; c < kColumnCount; ++c) {
        grReceive->SetColWidths(c, widths[c]);
        grReceive->SetCells(c, 0, QString::fromUtf8(captions[c]));
    }

    me01 = new TMemo(this);
    me01->SetName(QStringLiteral("me01"));
    me01->SetParent(this);
    me01->SetBounds(8, 200, 60, 25);
    me01->SetVisible(false);
    // Hidden store of the kind lines; KindList filters them by their first character.
    me01->Lines()->SetList({QStringLiteral("1.系统用户"), QStringLiteral("5.Portal用户")});

    me04 = new TMemo(this);
    me04->SetName(QStringLiteral("me04"));
    me04->SetParent(this);
    me04->SetBounds(72, 200, 60, 25);
    me04->SetVisible(false);
    // Hidden store of the column-0 hint shown while a cell is edited.
    me04->Lines()->SetList({QStringLiteral("[F2]系统用户开窗")});

    lblRule = new TLabel(this);
    lblRule->SetName(QStringLiteral("lblRule"));
    lblRule->SetParent(this);
    lblRule->SetCaption(QStringLiteral("通知条件"));
    lblRule->SetBounds(6, 206, 60, 13);
    cboRule = new TComboBox(this);
    cboRule->SetName(QStringLiteral("cboRule"));
    cboRule->SetParent(this);
    cboRule->SetStyle(csDropDownList);
    cboRule->SetBounds(68, 203, 292, 21);
    for (const char* item :
         {"总是通知", "报表有记录时才通知", "与上次运行不同时才通知", "有不合格记录时才通知"})
        cboRule->Items()->Add(QString::fromUtf8(item));
    // The item order must match NotifyRuleCodes, since the item index is the code's index there.
    cboRule->SetItemIndex(0);
    lblRule->SetFocusControl(cboRule);

    BitBtn1 = new TBitBtn(this);
    BitBtn1->SetName(QStringLiteral("BitBtn1"));
    BitBtn1->SetParent(this);
    BitBtn1->SetCaption(QStringLiteral("确定"));
    BitBtn1->SetBounds(372, 202, 75, 25);
    BitBtn1->SetDefault(true);
    BitBtn1->SetModalResult(mrOk);

    BitBtn2 = new TBitBtn(this);
    BitBtn2->SetName(QStringLiteral("BitBtn2"));
    BitBtn2->SetParent(this);
    BitBtn2->SetCaption(QStringLiteral("取消"));
    BitBtn2->SetBounds(456, 202, 75, 25);
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(mrCancel);
    EndLoading();

    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        FormKeyDown(sender, key, shift);
    };
    grReceive->OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        grReceiveKeyDown(sender, key, shift);
    };
    grReceive->OnShowHintCell = [this](TObject* sender, int col, int row, QString& hint) {
        grReceiveShowHintCell(sender, col, row, hint);
    };
    grReceive->OnEditButtonClick = [this](TObject* sender, int, int) {
        grReceiveEditButtonClick(sender);
    };
    BitBtn1->OnClick = [this](TObject* sender) { BitBtn1Click(sender); };
}

TfrmNotify::~TfrmNotify()
{
    BeforeDestruction();
}

void TfrmNotify::DoCreate()
{
    TQVForm::DoCreate();
    // Editor kinds are set here, after construction: column 0 gets an edit button that opens the
    // receiver lookup, and the kind and flag columns get pick lists.
    grReceive->SetEditorKind(0, TStringAlignGrid::edEditBtn);
    grReceive->SetEditorKind(kKindColumn, TStringAlignGrid::edPickList);
    for (int c = kFirstFlagColumn; c < kColumnCount; ++c) {
        grReceive->SetEditorKind(c, TStringAlignGrid::edPickList);
        grReceive->ColItems(c)->SetList({QStringLiteral("Y"), QStringLiteral("N")});
    }
    ApplyKinds();
    // Header captions come from the language file under keys Cells00 to Cells70; for example,
    // column 3 reads "Cells3" + "0" = "Cells30", and the built-in caption is kept when none is
    // given.
    for (int c = 0; c < kColumnCount; ++c)
        grReceive->SetCells(c, 0,
                            LocalText(kSection, QStringLiteral("Cells%1").arg(c) + QLatin1Char('0'),
                                      grReceive->Cells(c, 0)));
}

void TfrmNotify::DoShow()
{
    TQVForm::DoShow();
    // The language file may have given the kinds in another language.
    ApplyKinds();
}

bool TfrmNotify::PortalInUse() const
{
    // The comparison is case-sensitive: only an exact "Y" together with a non-empty service
    // address enables the portal.
    return PortalStartup == QLatin1String("Y") && !PortalService.isEmpty();
}

QStringList TfrmNotify::KindList() const
{
    // With the default lines of me01, this yields one line: "5.Portal用户" or "1.系统用户".
    const QChar wanted = PortalInUse() ? QLatin1Char('5') : QLatin1Char('1');
    QStringList kinds;
    for (const QString& line : me01->Lines()->List())
        if (line.startsWith(wanted))
            kinds.append(line);
    return kinds;
}

QString TfrmNotify::KindLineFor(const QString& type) const
{
    if (type.isEmpty())
        return {};
    // Lines match on the first character only, so a stored "5" and a whole line "5.xxx" both give
    // the current line; a type whose kind is not offered gives an empty text.
    for (const QString& line : KindList())
        if (line.startsWith(type.at(0)))
            return line;
    return {};
}

void TfrmNotify::ApplyKinds()
{
    grReceive->ColItems(kKindColumn)->SetList(KindList());
    // Existing cells are remapped through KindLineFor, so a kind not in the current list becomes
    // empty.
    for (int r = grReceive->FixedRows(); r < grReceive->RowCount(); ++r) {
        const QString kind = grReceive->Cells(kKindColumn, r);
        if (!kind.isEmpty())
            grReceive->SetCells(kKindColumn, r, KindLineFor(kind));
    }
}

void TfrmNotify::LoadReceivers(const QString& receivers)
{
    std::unique_ptr<XmlDocument> document;
    try {
        // A parse failure leaves document null; the null root then has no children, so rows stays
        // 0 and one empty row is shown.
        document = LoadXmlText(receivers.toStdString());
    } catch (const EXmlError&) {
        // Not a receiver list: the user starts from one empty row.
    }
    const XmlNode root = document ? document->document_element() : XmlNode();

    // Receiver k stands in row k. A list whose rows had gaps (R1 and R3) has
    // fewer children than its highest number, so the rows reach that number;
    // a number beyond any sensible list gets the next row after the others.
    constexpr int kHighestRow = 1000;
    int rows = 0;
    std::vector<std::pair<int, XmlNode>> placed;
    std::vector<XmlNode> farOut;
    // Every element child counts as a row, even one not named R plus a positive number; such
    // children are counted but not placed, which leaves their rows blank.
    for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        ++rows;
        const QString name = Utf8(child.name());
        bool isNumber = false;
        // "R3" gives k = 3, while "R", "Rx", "R0" and "Item" are skipped.
        const int k = name.startsWith(QLatin1Char('R')) ? name.mid(1).toInt(&isNumber) : 0;
        if (!isNumber || k < 1)
            continue;
        if (k > kHighestRow)
            farOut.push_back(child);
        else
            placed.emplace_back(k, child);
    }
    // Children R1 and R3 give rows = 2, then 3 from the highest number, so row 2 stays empty; an
    // R5000 would then be placed in row 4.
    for (const auto& [k, element] : placed)
        rows = std::max(rows, k);
    for (XmlNode element : farOut)
        placed.emplace_back(++rows, element);

    // The rule is read from the receiver text itself and selected by its position in
    // NotifyRuleCodes.
    cboRule->SetItemIndex(
        static_cast<int>(NotifyRuleCodes().indexOf(NotifyRuleOfReceivers(receivers))));
    grReceive->HideEditor();
    // There is at least one data row, and all data cells are cleared so that no text from an
    // earlier list remains.
    grReceive->SetRowCount(grReceive->FixedRows() + std::max(rows, 1));
    for (int r = grReceive->FixedRows(); r < grReceive->RowCount(); ++r)
        for (int c = 0; c < kColumnCount; ++c)
            grReceive->SetCells(c, r, QString());

    // The vector is indexed by receiver number, which is also the grid row since FixedRows is 1;
    // slot 0 is unused.
    std::vector<bool> filled(std::size_t(rows) + 1, false);
    for (const auto& [k, element] : placed) {
        // The first of two elements of one number counts.
        if (filled[std::size_t(k)])
            continue;
        filled[std::size_t(k)] = true;
        auto attribute = [&](const char* name) { return Utf8(GetAttributeText(element, name)); };
        grReceive->SetCells(0, k, attribute("ID"));
        grReceive->SetCells(1, k, attribute("Name"));
        grReceive->SetCells(2, k, attribute("Mob"));
        grReceive->SetCells(3, k, attribute("Mail"));
        // The stored type character becomes the offered kind line, or an empty text when that kind
        // is not offered.
        grReceive->SetCells(kKindColumn, k, KindLineFor(attribute("Type")));
        // Msg holds up to three characters for the flag columns in order. Only a Y writes a cell;
        // any other character leaves it empty, so "YNY" sets columns 5 and 7.
        const QString flags = attribute("Msg");
        for (int i = 0; i < 3; ++i)
            if (flags.size() > i && flags.at(i) == QLatin1Char('Y'))
                grReceive->SetCells(kFirstFlagColumn + i, k, QStringLiteral("Y"));
    }
}

QString TfrmNotify::MakeReceiverXml()
{
    // The document is built from text, so the declaration is part of it from the start.
    const std::unique_ptr<XmlDocument> document =
        LoadXmlText(std::string(kDeclaration) + "<Root/>");
    const XmlNode root = document->document_element();
    bool written = false;
    // Rows without a user number are skipped, and each written row keeps its grid row as its
    // number, so R1 and R3 stay apart across a gap, as LoadReceivers expects.
    for (int k = grReceive->FixedRows(); k < grReceive->RowCount(); ++k) {
        const QString id = grReceive->Cells(0, k);
        if (id.isEmpty())
            continue;
        const XmlNode element = GetChildElement(root, "R" + std::to_string(k), true);
        auto set = [&](const char* name, const QString& value) {
            SetAttributeText(element, name, value.toStdString());
        };
        set("ID", id);
        set("Name", grReceive->Cells(1, k));
        if (const QString mobile = grReceive->Cells(2, k); !mobile.isEmpty())
            set("Mob", mobile);
        if (const QString mail = grReceive->Cells(3, k); !mail.isEmpty())
            set("Mail", mail);
        // Only the first character of the kind line is stored, so "5.Portal用户" gives Type="5".
        if (const QString kind = grReceive->Cells(kKindColumn, k); !kind.isEmpty())
            set("Type", kind.left(1));
        // Each flag keeps its place: a cell left empty is a "N".
        QString flags;
        // Cells holding "Y", nothing and " y " give Msg="YNY"; trimming and the case-insensitive
        // comparison accept typed variants.
        for (int c = kFirstFlagColumn; c < kColumnCount; ++c)
            flags += grReceive->Cells(c, k).trimmed().compare(QLatin1String("Y"),
                                                              Qt::CaseInsensitive) == 0
                         ? QLatin1Char('Y')
                         : QLatin1Char('N');
        set("Msg", flags);
        written = true;
    }
    // With no receiver at all, the result is the single letter N rather than an XML text.
    if (!written)
        return QStringLiteral("N");
    std::ostringstream text;
    // Prints the root element alone, without indentation, in UTF-8; the declaration is prefixed by
    // hand, and the chosen rule is then added to the text.
    root.print(text, "", pugi::format_raw, pugi::encoding_utf8);
    return ReceiversWithNotifyRule(Utf8(std::string(kDeclaration) + text.str()),
                                   NotifyRuleCodes().value(cboRule->ItemIndex()));
}

QString TfrmNotify::GetPortalUsers()
{
    // Without a service address there is nothing to call, and no message is shown.
    if (PortalService.isEmpty())
        return {};
    // The user and company codes come from the owner form when it is a TfrmBaseGene; otherwise
    // they are sent empty.
    const auto* form = qobject_cast<const TfrmBaseGene*>(Owner());
    const QString userCode = form ? form->UserCode : QString();
    const QString companyCode = form ? form->CompanyCode : QString();
    const QString codePage = QvConverter()->SystemCodePage();
    // The system code page picks the locale: 936 gives zh_CN, 950 gives zh_TW, and any other gives
    // ch_US.
    const QString locale = codePage == QLatin1String("936")   ? QStringLiteral("zh_CN")
                           : codePage == QLatin1String("950") ? QStringLiteral("zh_TW")
                                                              : QStringLiteral("ch_US");
    const QString request = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><Request>)") +
                            QStringLiteral("   <Access>     <Authentication user=\"") +
                            AttributeValue(userCode) + QStringLiteral("\" password=\"\"/> ") +
                            QStringLiteral("    <Connection application=\"ZARVO\" source=\"\"/> ") +
                            QStringLiteral("    <Organization name=\"") +
                            AttributeValue(companyCode) + QStringLiteral("\"/> ") +
                            QStringLiteral("    <Locale language=\"") + locale +
                            QStringLiteral("\"/> ") + QStringLiteral("  </Access> ") +
                            QStringLiteral("  <RequestContent/> ") + QStringLiteral("</Request>");
    std::string answer;
    try {
        // Any std::exception from the call is shown together with whatever answer text was
        // received, and the method returns empty.
        CallWebService(PortalService.toStdString(), "PORTAL.getAllUser", request.toStdString(),
                       answer);
    } catch (const std::exception& error) {
        ShowPortalError(Utf8(error.what()) + QStringLiteral("\n\rResult:") + Utf8(answer));
        return {};
    }
    // An empty answer returns empty without a message.
    if (answer.empty())
        return {};
    std::unique_ptr<XmlDocument> document;
    try {
        document = LoadCompletedXml(answer);
    } catch (const EXmlError& error) {
        ShowPortalError(Utf8(error.what()) + QStringLiteral("\n\rResult:") + Utf8(answer));
        return {};
    }
    const XmlNode top = *document;
    // The first Status element with a code decides; any value other than "0" shows that Status's
    // Description and returns empty.
    const std::string code =
        GetAttributeText(GetChildElement(top, "//Status[@code]", false), "code");
    if (code != "0") {
        ShowPortalError(QStringLiteral("\n\r") +
                        Utf8(GetAttributeText(GetChildElement(top, "//Status[@Description]", false),
                                              "Description")));
        return {};
    }
    // The raw answer text is returned, and the caller parses it again for its records.
    return Utf8(answer);
}

bool TfrmNotify::ChoosePortalUser(const Variant& users, Variant& user)
{
    // The dialog is owned by this form and is deleted when the method returns.
    std::unique_ptr<TfrmPortalUser> dialog(CreateForm<TfrmPortalUser>(this));
    dialog->SetUsers(users);
    if (dialog->ShowModal() != mrOk) {
        // On cancel, the user is set to an empty-text Variant rather than left unchanged.
        user = Variant("");
        return false;
    }
    // The modal loop ends on the modal result without asking OnCloseQuery.
    bool canClose = true;
    dialog->FormCloseQuery(dialog.get(), canClose);
    // SelectedUser may be an empty Variant when no user row was current, so callers check its
    // shape even when the result is true.
    user = dialog->SelectedUser;
    return true;
}

void TfrmNotify::FillReceiverRow(int row, const QStringList& values)
{
    // The row is the new receiver's as a whole: a portal user comes without
    // mobile and mail, and those of the receiver it replaces are not its own.
    for (int c = 0; c < kPersonColumns; ++c)
        grReceive->SetCells(c, row, values.value(c));
    // The kind is the first one offered, and only the first flag column, the message flag, is set
    // to Y; the other two flag cells keep their values.
    grReceive->SetCells(kKindColumn, row, KindList().value(0));
    grReceive->SetCells(kFirstFlagColumn, row, QStringLiteral("Y"));
}

void TfrmNotify::grReceiveEditButtonClick(TObject*)
{
    const int row = grReceive->Row();
    // Acts only while a data cell of column 0 is being edited, which covers both the edit button
    // and F2.
    if (!grReceive->EditorMode() || grReceive->Col() != 0 || row < grReceive->FixedRows())
        return;
    if (!PortalInUse()) {
        auto* form = qobject_cast<TfrmBaseGene*>(Owner());
        if (!form)
            return;
        Variant answer;
        // The lookup answers either one row of values or a list of rows.
        form->OpenLookup(QStringLiteral("QVRMA"), QStringLiteral("04"), Variant::ArrayOf({""}),
                         QString(), false, answer);
        // One row, or rows of which the first counts.
        Variant user = answer;
        if (answer.IsArray() && answer.ElementCount() > 0 && answer.Elements().front().IsArray())
            user = answer.Elements().front();
        if (!user.IsArray() || user.ElementCount() == 0)
            return;
        QStringList values;
        // Up to four values fill number, name, mobile and mail; any that are missing are empty.
        for (int i = 0; i < 4; ++i)
            values.append(std::size_t(i) < user.ElementCount()
                              ? TextOrEmpty(user.Elements()[std::size_t(i)])
                              : QString());
        FillReceiverRow(row, values);
        return;
    }

    // GetPortalUsers has already shown any failure it reports, so an empty answer simply ends the
    // click here.
    const QString answer = GetPortalUsers();
    if (answer.isEmpty())
        return;
    const std::unique_ptr<XmlDocument> document = LoadCompletedXml(answer.toStdString());
    std::vector<Variant> users;
    // Each Record becomes [Id, Name], taken from the value attributes of its Field children.
    for (const pugi::xpath_node& record : document->select_nodes("//Record")) {
        const XmlNode node = record.node();
        users.push_back(Variant::ArrayOf(
            {Variant(GetAttributeText(GetChildElement(node, "Field[@name='Id']", false), "value")),
             Variant(
                 GetAttributeText(GetChildElement(node, "Field[@name='Name']", false), "value"))}));
    }
    Variant user;
    // Only a confirmed choice with at least a number and a name fills the row, and FillReceiverRow
    // then clears mobile and mail.
    if (ChoosePortalUser(Variant::ArrayOf(std::move(users)), user) && user.IsArray() &&
        user.ElementCount() >= 2)
        FillReceiverRow(row, {TextOrEmpty(user[0]), TextOrEmpty(user[1])});
}

void TfrmNotify::grReceiveKeyDown(TObject*, Word& key, TShiftState shift)
{
    const int row = grReceive->Row();
    // Down without modifiers on the last row appends a row and moves to it; clearing the key stops
    // the grid from handling it again.
    if (key == VK_DOWN && shift == 0 && row == grReceive->RowCount() - 1) {
        grReceive->SetRowCount(grReceive->RowCount() + 1);
        grReceive->SetRow(grReceive->RowCount() - 1);
        key = 0;
    } else if (key == VK_DELETE && (shift & ssCtrl) && row >= grReceive->FixedRows()) {
        // Ctrl+Delete removes the current row unless it is the only data row, which is blanked
        // instead.
        if (grReceive->RowCount() - grReceive->FixedRows() > 1) {
            grReceive->DeleteRow(row);
        } else {
            // The grid keeps one row to type into.
            grReceive->HideEditor();
            for (int c = 0; c < kColumnCount; ++c)
                grReceive->SetCells(c, row, QString());
        }
        key = 0;
    }
}

void TfrmNotify::grReceiveShowHintCell(TObject*, int col, int, QString& hint)
{
    // The hint appears only in column 0 while editing, where F2 or the edit button opens the
    // lookup.
    if (col == 0 && grReceive->EditorMode())
        hint = me04->Lines()->List().join(QLatin1Char('\n'));
}

void TfrmNotify::HandleF2(Word, TWinControl* control)
{
    // F2 in an open grid editor runs the receiver lookup; anywhere else it only focuses the given
    // control.
    if (control == grReceive && grReceive->EditorFocused())
        grReceiveEditButtonClick(grReceive);
    else if (control && control->CanFocus())
        control->SetFocus();
}

void TfrmNotify::FormKeyDown(TObject*, Word& key, TShiftState)
{
    // KeyPreview lets the form see F2 before the focused control; other keys pass through
    // unchanged.
    if (key == VK_F2)
        HandleF2(key, ActiveControl());
}

void TfrmNotify::BitBtn1Click(TObject*)
{
    // What is typed in the open cell counts.
    grReceive->HideEditor();
    // The button's modal result then closes the dialog with mrOk, after which ChooseReceivers
    // reads ReceiverXml.
    ReceiverXml = MakeReceiverXml();
}

} // namespace qv
