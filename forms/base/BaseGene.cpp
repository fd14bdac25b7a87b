#include "forms/base/BaseGene.h"

#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "controls/QvRadioGroup.h"
#include "controls/SelectPanel.h"
#include "forms/base/HostServices.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/ImageList.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/StringGrid.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/ToolButton.h"
#include "platform/vcl/TypInfo.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>

namespace qv {

namespace {

Variant Text(const QString& text)
{
    return Variant(text.toStdString());
}

// The selection panel a control belongs to (itself, or a panel it is
// inside), or null.
TSelectPanel* PanelOf(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* panel = qobject_cast<TSelectPanel*>(c))
            return panel;
    return nullptr;
}

// The children of a container in tab order.
std::vector<TWinControl*> TabOrdered(const TWinControl* parent)
{
    std::vector<TWinControl*> children;
    for (TControl* c : parent->ControlList())
        if (auto* win = qobject_cast<TWinControl*>(c))
            children.push_back(win);
    std::stable_sort(children.begin(), children.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    return children;
}

// Every control below parent that takes the focus itself, in tab order.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& stops)
{
    for (TWinControl* win : TabOrdered(parent)) {
        if (!win->Visible() || !win->Enabled())
            continue;
        if (win->ControlCount() == 0) {
            if (win->TabStop() && win->CanFocus())
                stops.push_back(win);
        } else {
            CollectTabStops(win, stops);
        }
    }
}

} // namespace

TfrmBaseGene::TfrmBaseGene(TComponent* owner) : TQVForm(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmBaseGene"));
    SetBounds(0, 0, 509, 355);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    Font()->SetName(QStringLiteral("宋体"));
    Font()->SetHeight(-13);
    CreateComponents();
    EndLoading();

    VersionStamp = QStringLiteral("870401-0.00.00");
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnKeyPress = [this](TObject* sender, QChar& key) { FormKeyPress(sender, key); };

    m_onDateFieldEnter = [this](TObject* sender) { DateFieldEnter(sender); };
    m_onDateFieldExit = [this](TObject* sender) { DateFieldExit(sender); };
    m_onRequiredExit = [this](TObject* sender) { RequiredExit(sender); };
    LastFocused = this;
}

TfrmBaseGene::~TfrmBaseGene()
{
    BeforeDestruction();
}

void TfrmBaseGene::CreateComponents()
{
    auto named = [](auto* component, const char* name) {
        component->SetName(QString::fromLatin1(name));
        return component;
    };

    ImageList1 = named(new TImageList(this), "ImageList1");
    ImageList1->SetWidth(18);
    ImageList1->SetHeight(18);
    ImageList2 = named(new TImageList(this), "ImageList2");
    ImageList2->SetWidth(24);
    ImageList2->SetHeight(24);

    mnList = named(new TPopupMenu(this), "mnList");
    const char* viewNames[] = {"N7", "N8", "N9", "N10"};
    const char* viewCaptions[] = {"大型图标(&G)", "小型图标(&M)", "清单(&L)", "详细信息(&D)"};
    TMenuItem** viewItems[] = {&N7, &N8, &N9, &N10};
    for (int i = 0; i < 4; ++i) {
        TMenuItem* item = named(new TMenuItem(this), viewNames[i]);
        item->SetCaption(QString::fromUtf8(viewCaptions[i]));
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
        item->OnClick = [this, i](TObject*) { SetViewStyle(i); };
        mnList->Items()->Add(item);
        *viewItems[i] = item;
    }
    N7->SetChecked(true);

    muOperation = named(new TPopupMenu(this), "muOperation");
    N2 = named(new TMenuItem(this), "N2");
    N2->SetCaption(QStringLiteral("开启(&O)"));
    N2->OnClick = [this](TObject* sender) { btnOpenClick(sender); };
    N3 = named(new TMenuItem(this), "N3");
    N3->SetCaption(QStringLiteral("删除(&D)"));
    N3->OnClick = [this](TObject* sender) { btnDeleteClick(sender); };
    muOperation->Items()->Add(N2);
    muOperation->Items()->Add(N3);

    // The button bar first, so that the pages take what is left of the
    // client area.
    Panel1 = named(new TPanel(this), "Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alBottom);
    Panel1->SetHeight(43);
    Panel1->SetCaption(QString());
    btnOk = named(new TBitBtn(this), "btnOk");
    btnOk->SetParent(Panel1);
    btnOk->SetBounds(336, 9, 75, 25);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetHint(QStringLiteral("确定"));
    btnOk->OnClick = [this](TObject* sender) { btnOkClick(sender); };
    btnCancel = named(new TBitBtn(this), "btnCancel");
    btnCancel->SetParent(Panel1);
    btnCancel->SetBounds(420, 9, 75, 25);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetHint(QStringLiteral("取消"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->OnClick = [this](TObject* sender) { btnCancelClick(sender); };

    pnlCondition = named(new TPanel(this), "pnlCondition");
    pnlCondition->SetParent(this);
    pnlCondition->SetAlign(alLeft);
    pnlCondition->SetWidth(151);
    pnlCondition->SetCaption(QString());
    lblCondition = named(new TLabel(this), "lblCondition");
    lblCondition->SetParent(pnlCondition);
    lblCondition->SetAutoSize(false);
    lblCondition->SetAlign(alTop);
    lblCondition->SetHeight(21);
    lblCondition->SetCaption(QStringLiteral(" 条件方案"));

    ToolBar1 = named(new TToolBar(this), "ToolBar1");
    ToolBar1->SetParent(pnlCondition);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetFlat(true);
    ToolBar1->SetButtonWidth(25);
    ToolBar1->SetButtonHeight(24);
    ToolBar1->SetImages(ImageList1);
    struct ToolSpec
    {
        TToolButton** Button;
        const char* Name;
        const char* Caption;
        const char* Hint;
        int Image;
    };
    const ToolSpec tools[] = {
        {&btnInsert, "btnInsert", "保存(&S)", "保存", 1},
        {&btnOpen, "btnOpen", "开启(&O)", "开启", 2},
        {&btnDelete, "btnDelete", "删除(&D)", "删除", 3},
        {&ToolButton1, "ToolButton1", "ViewIcon", "", 4},
    };
    for (const ToolSpec& spec : tools) {
        TToolButton* button = named(new TToolButton(this), spec.Name);
        button->SetParent(ToolBar1);
        button->SetCaption(QString::fromUtf8(spec.Caption));
        button->SetHint(QString::fromUtf8(spec.Hint));
        button->SetImageIndex(spec.Image);
        *spec.Button = button;
    }
    ToolButton1->SetStyle(tbsDropDown);
    ToolButton1->SetDropdownMenu(mnList);
    btnInsert->OnClick = [this](TObject* sender) { btnInsertClick(sender); };
    btnOpen->OnClick = [this](TObject* sender) { btnOpenClick(sender); };
    btnDelete->OnClick = [this](TObject* sender) { btnDeleteClick(sender); };
    ToolButton1->OnClick = [this](TObject* sender) { ToolButton1Click(sender); };

    lstCondition = named(new TListView(this), "lstCondition");
    lstCondition->SetParent(pnlCondition);
    lstCondition->SetAlign(alClient);
    lstCondition->SetLargeImages(ImageList2);
    lstCondition->SetSmallImages(ImageList1);
    lstCondition->SetSortType(stText);
    lstCondition->SetColumnClick(false);
    lstCondition->SetPopupMenu(muOperation);
    lstCondition->OnDblClick = [this](TObject* sender) { btnOpenClick(sender); };

    Splitter1 = named(new TSplitter(this), "Splitter1");
    Splitter1->SetParent(this);
    Splitter1->SetAlign(alLeft);
    Splitter1->SetLeft(151);
    Splitter1->SetWidth(3);

    pgOption = named(new TExtPageControl(this), "pgOption");
    pgOption->SetParent(this);
    pgOption->SetAlign(alClient);
    pgOption->SetHint(QStringLiteral("请输入选项条件"));
    tsOption1 = named(new TTabSheet(this), "tsOption1");
    tsOption1->SetPageControl(pgOption);
    tsOption1->SetCaption(QStringLiteral("基本选项"));
    tsOption2 = named(new TTabSheet(this), "tsOption2");
    tsOption2->SetPageControl(pgOption);
    tsOption2->SetCaption(QStringLiteral("系统选项"));
    tsOption2->OnShow = [this](TObject* sender) { tsOption2Show(sender); };
    pgOption->SetActivePage(tsOption1);
    pgOption->OnChange = [this](TObject* sender) { pgOptionChange(sender); };
    pgOption->OnChanging = [this](TObject* sender, bool& allow) { pgOptionChanging(sender, allow); };

    edPrintDate = named(new TMaskEdit(this), "edPrintDate");
    edPrintDate->SetParent(tsOption2);
    edPrintDate->SetBounds(60, 8, 85, 21);
    edPrintDate->SetHint(QStringLiteral("[F2]日期快手"));
    lblToday = named(new TDBLabel(this), "lblToday");
    lblToday->SetParent(tsOption2);
    lblToday->SetCaption(QStringLiteral("制表日期"));
    lblToday->SetFocusControl(edPrintDate);
    btnPrintDate = named(new TF2Button(this), "btnPrintDate");
    btnPrintDate->SetParent(tsOption2);
    btnPrintDate->SetHint(QStringLiteral("日期快手"));
    btnPrintDate->SetGlyphIndex(9);
    btnPrintDate->SetF2Control(edPrintDate);
}

// ---- creation, initialisation, identity ----------------------------------------------

void TfrmBaseGene::DoCreate()
{
    TQVForm::DoCreate();
    Application()->SetHintHidePause(500000);
    CompanyCode.clear();
    ProgramCode.clear();
    ProgramName.clear();
    RequiredFields.clear();
    DateFields.clear();
    YearMonthFields.clear();
    CheckFailed = false;
    SystemPageArranged = false;
    LastFocused = this;
    PageChanging = false;
    ShowResult = true;
    ConvertDataSets();
    DateConditions.clear();
    for (TComponent* component : ComponentList())
        if (auto* f2 = qobject_cast<TF2Button*>(component))
            f2->SetFlat(true);
}

void TfrmBaseGene::ConvertDataSets()
{
    // The scheme dataset has no display labels or text handlers of its own:
    // the scheme calls convert its texts where they read and write them.
}

bool TfrmBaseGene::InitParams(const Variant& params)
{
    if (!CompanyCode.isEmpty() || m_initialised)
        return false;
    m_initialised = true;
    try {
        SysParams.clear();
        PageEndControls.clear();
        SavedColors.clear();
        SavedHandlers.clear();
        RequiredHandlers.clear();
        Counter = Variant();
        Validator = Variant();
        LookupService = Variant();
        BaseOptionCount = 1;
        MessageKeyLog.clear();
        MessageTextLog.clear();
        edPrintDate->SetText(QString());
        HostCommand = Variant::Null();
        HostFlag = true;
        HostConditionsAccepted = false;

        const int high = params.IsArray() ? params.Bounds().High : -1;
        HostWindow = nullptr;
        if (high > 2) {
            const WId handle = WId(params[3].ToInt64());
            HostWindow = handle ? QWidget::find(handle) : nullptr;
        }
        if (high >= 4) {
            HostValue = params[4];
        } else {
            ShowMessages(QStringLiteral("E;000038"));
            PostClose();
        }
        Hide();
        try {
            UserCode = QString::fromStdString(params[0].ToString());
            CompanyCode = QString::fromStdString(params[1].ToString());
            CompanyDb = QString::fromStdString(params[2].ToString());
        } catch (const std::exception&) {
            // The values read so far stay; the rest stays empty.
        }
        PrepareForm();

        if (Name().mid(3, 3).compare(ProgramCode.left(3), Qt::CaseInsensitive) != 0) {
            ShowMessages(QStringLiteral("E;000036"));
            PostClose();
            return true;
        }
        MainMidas.Close();
        if (SetupConnection()) {
            ConfigureConnection(MainMidas);
            if (!MainMidas.ServerName.empty())
                OpenApplicationServer();
        }
        if (!IsObject(AppServer)) {
            ShowMessages(QStringLiteral("E;000006"));
            PostClose();
            return false;
        }
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::PrepareForm()
{
    RecordColors();
    CreateServiceObjects();
    OleCall(Manager, "VersionType");
    try {
        ProductCode = OleCall(Manager, "ProductID").ToInt();
    } catch (const std::exception&) {
        ProductCode = 3;
    }
    SetProgramInfo();
    CreateLookupService();
}

QString TfrmBaseGene::ProgramCodeOf(const QString& moduleFileName)
{
    const QString name = QFileInfo(QString(moduleFileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    const bool isLibrary = extension.compare(QLatin1String(".dll"), Qt::CaseInsensitive) == 0 ||
                           extension.compare(QLatin1String(".so"), Qt::CaseInsensitive) == 0;
    const int length = std::max(6, int(name.size() - extension.size()) - (isLibrary ? 1 : 2));
    return name.left(length);
}

void TfrmBaseGene::SetOptionCount(int n)
{
    OptionCount = n + (BaseOptionCount < OptionCount ? 0 : BaseOptionCount);
}

void TfrmBaseGene::SetProgramInfo()
{
    SetDateFields(QStringLiteral("edPrintDate"));
    ProgramKind = QStringLiteral("R");
    EnvCount = 9;
    ServiceFlags = 0;
    SetOptionCount(0);
    ProgramCode = QLocale().toUpper(ProgramCodeOf(ModuleFileName));
    ServerProgID = ProgramCode + QStringLiteral("S.Class1");

    QString name;
    try {
        Variant record;
        if (CheckValue(QStringLiteral("ADMMB"), QStringLiteral("01"), Variant::ArrayOf({Text(ProgramCode)}),
                       record)) {
            name = QString::fromStdString(record[0].ToString());
            m_wantLog = record[4].ToString() == "Y";
            if (record.Bounds().High >= 7 && UICodePage() == QLatin1String("437"))
                name = QString::fromStdString(record[7].ToString());
        }
    } catch (const std::exception&) {
        name = ProgramCode;
        m_wantLog = false;
    }
    ProgramName = name;
    SetCaption(ProgramName);
}

// ---- showing, pages, arranging --------------------------------------------------------

void TfrmBaseGene::FormShow(TObject*)
{
    SetCaption(ProgramName + QLatin1Char('[') + CompanyName + QLatin1Char(']'));
    if (pgOption->PageCount() > 0)
        pgOption->SetActivePage(pgOption->Pages(0));
    FocusFirstControl();
    TranslateOnce();

    lstCondition->Columns()->Clear();
    const QFontMetrics metrics(lstCondition->Widget()->font());
    struct ColumnSpec
    {
        const char* Key;
        const char* Default;
        TAlignment Alignment;
    };
    const ColumnSpec columns[] = {{"sProjectName", "方案名称", taRightJustify}, {"sCreateTime", "创建时间", taLeftJustify}};
    for (const ColumnSpec& spec : columns) {
        TListColumn* column = lstCondition->Columns()->Add();
        column->SetCaption(LocalText(QStringLiteral("TfrmBaseGene"), QString::fromLatin1(spec.Key),
                                     QString::fromUtf8(spec.Default)));
        column->SetAlignment(spec.Alignment);
        column->SetWidth(metrics.horizontalAdvance(column->Caption()) + 16);
    }
    try {
        LoadSchemes();
    } catch (const std::exception& e) {
        ShowDialog(QString::fromUtf8(e.what()), mtError, Buttons({mbOK}));
    }
}

void TfrmBaseGene::FocusFirstControl()
{
    TTabSheet* page = pgOption->ActivePage();
    if (!page)
        return;
    for (TWinControl* control : TabOrdered(page)) {
        if (!control->Enabled() || !control->Visible())
            continue;
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            const bool editMode = panel->Style() == TSelectPanel::sp_Range ||
                                  (panel->Style() == TSelectPanel::sp_UserChoice && panel->UserChoice());
            TWinControl* target = editMode ? static_cast<TWinControl*>(panel->BeginEdit())
                                           : static_cast<TWinControl*>(panel->List());
            if (target->CanFocus())
                target->SetFocus();
        } else if (control->CanFocus()) {
            control->SetFocus();
        }
        return;
    }
}

void TfrmBaseGene::pgOptionChange(TObject*)
{
    FocusFirstControl();
    PageChanging = false;
}

void TfrmBaseGene::pgOptionChanging(TObject*, bool& allowChange)
{
    PageChanging = true;
    CheckFailed = false;
    TWinControl* control = ActiveControl();
    if (TSelectPanel* panel = PanelOf(control))
        control = panel;
    if (control && control->OnExit)
        control->OnExit(control);
    allowChange = !CheckFailed;
    if (!allowChange)
        PageChanging = false;
}

void TfrmBaseGene::tsOption2Show(TObject*)
{
    if (!SystemPageArranged)
        ArrangeSystemPage();
}

void TfrmBaseGene::ArrangeSystemPage()
{
    tsOption2->Font()->Assign(*Font());
    tsOption2->Font()->SetSize(9);
    if (Width() < 315)
        SetWidth(315);
    if (Height() < 110)
        SetHeight(110);
    lblToday->SetAutoSize(true);
    lblToday->SetBounds(8, 12, lblToday->Width(), lblToday->Height());
    edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    btnPrintDate->Align();
    SystemPageArranged = true;
}

TTabSheet* TfrmBaseGene::PageOf(const TControl* control) const
{
    for (const TControl* c = control; c; c = c->Parent())
        if (auto* page = qobject_cast<const TTabSheet*>(c); page && page->PageControl() == pgOption)
            return const_cast<TTabSheet*>(page);
    return nullptr;
}

// ---- the report condition array ---------------------------------------------------------

bool TfrmBaseGene::BuildConditions()
{
    const int envCount = EnvCount;
    const int optionCount = OptionCount;
    if (envCount <= 0 || (optionCount <= 0 && !HostConditionsAccepted)) {
        ShowMessages(QStringLiteral("I;000003"));
        return false;
    }
    Variant env = Variant::Array(1, envCount);
    Variant texts = Variant::Array(1, std::max(optionCount, 0));
    Variant values = Variant::Array(1, std::max(optionCount, 0));
    for (Variant* array : {&env, &texts, &values})
        for (Variant& element : array->MutableElements())
            element = Variant::Null();

    // Each section must come back with its expected size and no blank element.
    auto complete = [this](const Variant& array, int expected, const char* key, const char* defaultText) {
        const QString section =
            LocalText(QStringLiteral("TfrmBaseGene"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
        const int high = array.IsArray() ? array.Bounds().High : -1;
        if (high != expected) {
            ShowMessageFmt(QStringLiteral("W"), QStringLiteral("000002"), 0,
                           {section, QString::number(expected), QString::number(high)});
            return false;
        }
        for (int i = 1; i <= expected; ++i)
            if (VarIsBlank(array[i])) {
                ShowMessageFmt(QStringLiteral("W"), QStringLiteral("000003"), 0,
                               {section, QString::number(expected), QString::number(i)});
                return false;
            }
        return true;
    };

    const int ownCount = optionCount - BaseOptionCount;
    if (!FillOptionTexts(texts, ownCount) || !complete(texts, optionCount, "sOption", "选择条件文字"))
        return false;
    if (!FillOptionValues(values, ownCount) || !complete(values, optionCount, "sOptionInf", "选择条件信息"))
        return false;
    if (!FillEnvSettings(env, envCount) || !complete(env, envCount, "sEnvSetting", "环境设置"))
        return false;

    Conditions = Variant::ArrayOf(
        {env, QvConverter()->ConvertDBVariantBack(texts), QvConverter()->ConvertDBVariantBack(values)});
    return true;
}

bool TfrmBaseGene::FillEnvSettings(Variant& env, int count)
{
    const Variant settings[] = {Text(ProgramCode.toUpper()),
                                Variant(EnvCount),
                                Variant(OptionCount),
                                Text(CompanyCode),
                                Text(UserCode),
                                Text(CompanyDb),
                                Variant::FromDate(Now()),
                                Text(ServerProgID),
                                Text(ProgramKind.toUpper())};
    const int last = std::min({count, env.Bounds().High, int(std::size(settings))});
    for (int i = 1; i <= last; ++i)
        env[i] = settings[i - 1];
    return true;
}

bool TfrmBaseGene::FillOptionTexts(Variant& texts, int ownCount)
{
    try {
        texts[ownCount + BaseOptionCount] = Variant::ArrayOf({Text(lblToday->Caption()), Variant("edPrintDate")});
        OptionTextsFilled = true;
    } catch (const std::exception&) {
        QString argument;
        try {
            argument = MessageText(QStringLiteral("I"), QStringLiteral("000011"));
        } catch (const std::exception&) {
        }
        ShowMessages(QStringLiteral("E;000030;") + argument);
        return false;
    }
    ShowMessages(QString());
    return true;
}

bool TfrmBaseGene::FillOptionValues(Variant& values, int ownCount)
{
    try {
        const QString text = edPrintDate->GetText().trimmed();
        const QString separator = DateSeparator();
        const bool blank = text.isEmpty() || text.startsWith(separator) || text.endsWith(separator);
        values[ownCount + BaseOptionCount] = Text(blank ? QString() : NormaliseDate(text));
    } catch (const std::exception&) {
        ShowMessages(QStringLiteral("E;000030"));
        return false;
    }
    ShowMessages(QString());
    return true;
}

// ---- host commands ---------------------------------------------------------------------

void TfrmBaseGene::ExecuteHostCommand(const Variant& command)
{
    HostCommand = command;
    if (!command.IsArray() || command.ElementCount() == 0)
        return;
    const int low = command.Bounds().Low;
    const int mode = command[low].ToInt();
    ShowResult = mode == 0 || mode == 1;
    HostConditionsAccepted = false;
    bool accepted = false;

    const Variant detail = command.Bounds().High > low ? command[low + 1] : Variant();
    if (detail.IsArray() && detail.ElementCount() > 0) {
        const int detailLow = detail.Bounds().Low;
        HostFlag = detail[detailLow].ToBool();
        const Variant conditions = detail.Bounds().High > detailLow ? detail[detailLow + 1] : Variant();
        if (conditions.IsArray() && conditions.ElementCount() > 0)
            accepted = HostFlag ? RunsGenericCheck(conditions) : ApplyHostConditions(conditions);
        HostConditionsAccepted = accepted && mode != 0;
    }

    if (!Translated()) {
        TranslateOnce();
        if (SystemCodePage() == QLatin1String("950")) {
            ProgramName = QvConverter()->GBToBig5Text(ProgramName);
            SetCaption(ProgramName + QLatin1Char('[') + CompanyName + QLatin1Char(']'));
        }
    }
    if (mode > 2 && accepted)
        RunHostMode(mode);
    else if (HostConditionsAccepted)
        btnOk->Click();
}

bool TfrmBaseGene::RunsGenericCheck(const Variant& conditions)
{
    // Every entry must name a control the form can take a value for: a host
    // that names one the form lacks gets told, whatever entries follow.
    bool passed = conditions.IsArray() && conditions.ElementCount() > 0;
    try {
        const Variant entries = conditions[conditions.Bounds().Low];
        passed = passed && entries.IsArray() && entries.ElementCount() > 0;
        if (passed)
            for (const Variant& entry : entries.Elements()) {
                const QString name = entry.IsArray() && entry.Bounds().High >= entry.Bounds().Low + 1
                                         ? QString::fromStdString(entry[entry.Bounds().Low + 1].ToString())
                                         : QString();
                TComponent* component = name.isEmpty() ? nullptr : FindComponent(name);
                const bool takesValue =
                    component && (qobject_cast<TSelectPanel*>(component) || qobject_cast<TComboBox*>(component) ||
                                  IsPublishedProp(component, QStringLiteral("ItemIndex")) ||
                                  IsPublishedProp(component, QStringLiteral("Checked")) ||
                                  IsPublishedProp(component, QStringLiteral("Text")) ||
                                  IsPublishedProp(component, QStringLiteral("Lines")));
                if (!takesValue) {
                    passed = false;
                    break;
                }
            }
    } catch (const std::exception&) {
        passed = false;
    }
    if (!passed)
        ShowMessages(QStringLiteral("W;000014"));
    return passed;
}

// ---- keys ------------------------------------------------------------------------------

QString TfrmBaseGene::HelpTopic() const
{
    const QString code = ProgramCode.toUpper();
    if (code.size() < 4)
        return {};
    QChar kind = code.at(3);
    QString topic = QStringLiteral("1");
    if (kind == QLatin1Char('A') || kind == QLatin1Char('M')) {
        topic = kind == QLatin1Char('A') ? QStringLiteral("6") : QStringLiteral("8");
        kind = code.size() > 4 ? code.at(4) : QChar();
    }
    if (kind == QLatin1Char('B'))
        topic += QLatin1Char('3');
    else if (kind == QLatin1Char('R'))
        topic += QLatin1Char('2');
    else
        return {};
    return topic + code.right(2) + QStringLiteral("0000");
}

void TfrmBaseGene::FormKeyDown(TObject*, Word& key, TShiftState shift)
{
    const bool ctrl = shift & ssCtrl;
    switch (key) {
    case VK_ESCAPE:
        key = 0;
        Close();
        return;
    case VK_F1:
        if (const QString topic = HelpTopic(); !topic.isEmpty()) {
            try {
                OleCall(Manager, "CallHelp", {Variant::ArrayOf({Text(ProgramCode.left(3)), Text(topic)})});
            } catch (const std::exception&) {
                // No help service: F1 does nothing.
            }
        }
        return;
    case VK_F2:
        HandleF2(VK_F2, ActiveControl());
        return;
    case VK_TAB:
        if (ctrl) {
            key = 0;
            pgOption->SelectNextPage(!(shift & ssShift));
        }
        return;
    case VK_PRIOR:
    case VK_NEXT:
        if (ctrl) {
            pgOption->SelectNextPage(key == VK_NEXT);
            key = 0;
        }
        return;
    default:
        break;
    }
    if (key == 'V' && ctrl && (shift & ssAlt)) {
        // The library's file properties: where it lives, its size and age.
        const QFileInfo info(ModuleFileName);
        ConverterMessageDlg(QStringLiteral("%1\r%2 bytes\r%3\r%4")
                                .arg(info.absoluteFilePath())
                                .arg(info.size())
                                .arg(QLocale().toString(info.lastModified(), QLocale::ShortFormat))
                                .arg(VersionStamp),
                            mtInformation, Buttons({mbOK}));
        key = 0;
    }
}

void TfrmBaseGene::HandleF2(Word key, TWinControl* control)
{
    Q_UNUSED(key);
    if (!control)
        return;
    if (control->CanFocus())
        control->SetFocus();
    if (control == edPrintDate)
        edPrintDate->SetText(DatePick(edPrintDate->GetText(), true));
}

void TfrmBaseGene::FormKeyPress(TObject*, QChar& key)
{
    if (key != QChar(13))
        return;
    TWinControl* active = ActiveControl();
    if (!active)
        return;
    auto* memo = qobject_cast<TMemo*>(active);
    const int line = memo ? memo->CaretLine() : 0;
    const bool memoKeepsEnter = memo && line + 1 < 3;

    if (auto* grid = qobject_cast<TStringGrid*>(active)) {
        key = QChar();
        if (grid->Col() >= grid->ColCount() - 1) {
            if (grid->Row() >= grid->RowCount() - 1)
                grid->SetRowCount(grid->RowCount() + 1);
            grid->SetRow(grid->Row() + 1);
            grid->SetCol(grid->FixedCols());
        } else {
            grid->SetCol(grid->Col() + 1);
        }
        return;
    }

    // The end edit and the list of a selection panel stand for their panel,
    // a button of a radio group for its group.
    TWinControl* endCandidate = active;
    if (TSelectPanel* panel = PanelOf(active); panel && active != panel->BeginEdit())
        endCandidate = panel;
    else if (auto* group = qobject_cast<TQvRadioGroup*>(active->Parent()))
        endCandidate = group;
    const bool endsPage =
        std::find(PageEndControls.begin(), PageEndControls.end(), endCandidate) != PageEndControls.end();

    if (memoKeepsEnter)
        return;
    key = QChar();
    if (!endsPage) {
        SelectNextControl(active);
        return;
    }
    const int index = pgOption->ActivePageIndex();
    if (index >= 0 && index < pgOption->PageCount() - 1)
        pgOption->SelectNextPage(true);
}

void TfrmBaseGene::SelectNextControl(TWinControl* current)
{
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    if (stops.empty())
        return;
    auto it = std::find(stops.begin(), stops.end(), current);
    const std::size_t next = it == stops.end() ? 0 : std::size_t(it - stops.begin() + 1) % stops.size();
    stops[next]->SetFocus();
}

void TfrmBaseGene::ActiveControlChanged(TWinControl* control)
{
    if (control)
        LastFocused = control;
}

int TfrmBaseGene::HandleMessage(int message, TObject* param)
{
    if (message == WM_LOOKUP_REQUEST) {
        HandleF2(VK_F2, qobject_cast<TWinControl*>(param));
        return 0;
    }
    return TQVForm::HandleMessage(message, param);
}

void TfrmBaseGene::BoundsChanged()
{
    TQVForm::BoundsChanged();
    if (HostWindow)
        HostWindow->update();
}

// ---- scheme panel ----------------------------------------------------------------------

void TfrmBaseGene::SetViewStyle(int style)
{
    lstCondition->SetViewStyle(TViewStyle(style));
    TMenuItem* items[] = {N7, N8, N9, N10};
    items[style]->SetChecked(true);
}

void TfrmBaseGene::ViewIconExecute() { SetViewStyle(vsIcon); }
void TfrmBaseGene::ViewSmallIconExecute() { SetViewStyle(vsSmallIcon); }
void TfrmBaseGene::ViewListExecute() { SetViewStyle(vsList); }
void TfrmBaseGene::ViewReportExecute() { SetViewStyle(vsReport); }

void TfrmBaseGene::ToolButton1Click(TObject*)
{
    static const char* const methods[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};
    const int tag = (ToolButton1->Tag() + 1) % 4;
    ToolButton1->SetTag(tag);
    QMetaObject::invokeMethod(this, (QByteArray(methods[tag]) + "Execute").constData(), Qt::DirectConnection);
}

void TfrmBaseGene::btnInsertClick(TObject*)
{
    // Leaving the current control runs its exit check; a failed check stops
    // the save (derived forms test CheckFailed after this).
    CheckFailed = false;
    if (lstCondition->CanFocus())
        lstCondition->SetFocus();
}

void TfrmBaseGene::btnOpenClick(TObject*) {}

void TfrmBaseGene::btnDeleteClick(TObject*) {}

// ---- base hooks without behaviour of their own ---------------------------------------------

void TfrmBaseGene::ReservedHook() {}
bool TfrmBaseGene::ApplyHostConditions(const Variant&) { return false; }
void TfrmBaseGene::ToggleDirectPrint() {}
void TfrmBaseGene::AfterRightsLoaded() {}
void TfrmBaseGene::ConfigureConnection(TSocketConnection&) {}
bool TfrmBaseGene::SaveScheme(const QString&, const QString&, bool) { return false; }
bool TfrmBaseGene::RestoreOptions(const QString&, const QString&) { return false; }
// The scheme list needs the application server's scheme table; without it
// there is nothing to list.
bool TfrmBaseGene::LoadSchemes() { return false; }
bool TfrmBaseGene::AfterSchemeOpened() { return true; }
bool TfrmBaseGene::RunHostMode(int) { return true; }
void TfrmBaseGene::BeforeRestoreValue(TComponent*, const QString&) {}
void TfrmBaseGene::AfterRestoreValue(TComponent*, const QString&) {}

// ---- closing -----------------------------------------------------------------------

void TfrmBaseGene::btnOkClick(TObject*) {}

void TfrmBaseGene::btnCancelClick(TObject*)
{
    Close();
}

void TfrmBaseGene::FormClose(TObject*, TCloseAction& action)
{
    action = caFree;
}

void TfrmBaseGene::FormDestroy(TObject*)
{
    SysParams.clear();
    PageEndControls.clear();
    SavedColors.clear();
    SavedHandlers.clear();
    RequiredHandlers.clear();
    Counter = Variant();
    Validator = Variant();
    LookupService = Variant();
    if (!LocalServer)
        MainMidas.Close();
    AppServer = Variant();
    Manager = Variant();
    DateConditions.clear();
}

} // namespace qv
