/*
 * Implements the condition form's life cycle, its report condition array and its handling of host
 * commands. The constructor loads the design properties, points the scheme dataset at the
 * connection and binds the form's events. The controller then calls InitParams once. InitParams
 * reads the host parameters and runs PrepareForm, which ends in SetProgramInfo and fixes
 * ProgramCode. It then checks that code against the form's name and opens the application server.
 * On confirmation, BuildConditions asks the three fill hooks for the environment, option texts and
 * option values and checks each array. FormDestroy empties the shared state and the service
 * objects.
 */
#include "forms/base/BaseGene.h"

#include "controls/DBLabel.h"
#include "controls/ExtPageControl.h"
#include "controls/F2Button.h"
#include "controls/SelectPanel.h"
#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/TypInfo.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>

namespace qv {

namespace {


// The selection panel a control belongs to (itself, or a panel it is
// inside), or null.
} // namespace

// BeginLoading and EndLoading bracket the design properties and CreateComponents. The event
// handlers are bound afterwards, so none of them runs while the components are built.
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

    // Scheme records come from provider "pvdConSave" through MainMidas. Index1 keeps them ordered
    // by condition, creator and program.
    ClientDataSet1.ProviderName = "pvdConSave";
    ClientDataSet1.RemoteServer = &MainMidas;
    ClientDataSet1.AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
    ClientDataSet1.IndexName = "Index1";

    VersionStamp = QStringLiteral("870401-0.00.00");
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnKeyPress = [this](TObject* sender, QChar& key) { FormKeyPress(sender, key); };

    // The date and required-field checks are kept as bound members. The OnDateFieldEnter,
    // OnDateFieldExit and OnRequiredExit getters hand out these same handlers, so a control set to
    // one of them calls back into this form.
    m_onDateFieldEnter = [this](TObject* sender) { DateFieldEnter(sender); };
    m_onDateFieldExit = [this](TObject* sender) { DateFieldExit(sender); };
    m_onRequiredExit = [this](TObject* sender) { RequiredExit(sender); };
    // LastFocused starts at the form itself, so it has a value before any control takes focus.
    LastFocused = this;
}

TfrmBaseGene::~TfrmBaseGene()
{
    BeforeDestruction();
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
    // Each F2 lookup button among the form's components is made flat. This covers buttons of
    // derived layers too, because DoCreate runs after they exist.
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
    // A second call does nothing and returns false. m_initialised is set before any work, so a
    // call that failed part way still blocks a re-run.
    if (!CompanyCode.isEmpty() || m_initialised)
        return false;
    m_initialised = true;
    try {
        ResetWorkState();
        BaseOptionCount = 1;
        ClearMessageLogs();
        edPrintDate->SetText(QString());
        HostCommand = Variant::Null();
        HostFlag = true;
        HostConditionsAccepted = false;

        // High is -1 for a non-array, so no element is read. For bounds 0..4, high is 4: the
        // window handle (3) and the host value (4) are both read.
        const int high = params.IsArray() ? params.Bounds().High : -1;
        HostWindow = nullptr;
        if (high > 2) {
            try {
                // A zero handle, or one that no widget has, leaves HostWindow null.
                const WId handle = WId(params[3].ToInt64());
                HostWindow = handle ? QWidget::find(handle) : nullptr;
            } catch (const EVariantError&) {
                // Not a window handle: there is no host window to repaint.
            }
        }
        // Without parameter 4 the form shows E;000038 and posts its close. It still reads its
        // identity and prepares, but it returns false before connecting.
        const bool hostValueGiven = high >= 4;
        if (hostValueGiven) {
            HostValue = params[4];
        } else {
            ShowMessages(QStringLiteral("E;000038"));
            PostClose();
        }
        Hide();
        try {
            // Reading stops at the first parameter that cannot be converted; the codes read before
            // it are kept.
            UserCode = QString::fromStdString(params[0].ToString());
            CompanyCode = QString::fromStdString(params[1].ToString());
            CompanyDb = QString::fromStdString(params[2].ToString());
        } catch (const std::exception&) {
            // The values read so far stay; the rest stays empty.
        }
        PrepareForm();
        // The form closes for the missing host value, and the user has been
        // told: it knows who it is, but connects to nothing on its way out
        // and has nothing more to say.
        if (!hostValueGiven)
            return false;

        // Characters 3..5 of the form's name must match the first three of ProgramCode, case
        // aside. For example, a name with "INS" at that place passes for ProgramCode "INSP12". A
        // mismatch shows E;000036 and posts the close.
        if (Name().mid(3, 3).compare(ProgramCode.left(3), Qt::CaseInsensitive) != 0) {
            ShowMessages(QStringLiteral("E;000036"));
            PostClose();
            return true;
        }
        // The connection is closed first so that the set-up starts from nothing.
        // ConfigureConnection then lets a derived form name the server object, and the server is
        // opened only when a server name was set.
        MainMidas.Close();
        if (SetupConnection()) {
            ConfigureConnection(MainMidas);
            if (!MainMidas.ServerName.empty())
                OpenApplicationServer();
        }
        // If no application server object is available after the set-up, the form shows E;000006
        // and closes.
        if (!IsObject(AppServer)) {
            ShowMessages(QStringLiteral("E;000006"));
            PostClose();
            return false;
        }
    } catch (const std::exception& e) {
        // Any exception from the steps above is recorded as a raw error text, and the call fails.
        AddErrorText(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::PrepareForm()
{
    // The order matters. Colours are recorded before anything changes them. The service objects
    // must exist before SetProgramInfo queries ADMMB. CreateLookupService comes last, after
    // SetProgramInfo has set ServiceFlags.
    RecordColors();
    CreateServiceObjects();
    OleCall(Manager, "VersionType");
    try {
        ProductCode = OleCall(Manager, "ProductID").ToInt();
    } catch (const std::exception&) {
        // ProductCode stays 3 when Manager cannot answer ProductID.
        ProductCode = 3;
    }
    SetProgramInfo();
    CreateLookupService();
}

QString TfrmBaseGene::ProgramCodeOf(const QString& moduleFileName)
{
    // Backslashes become slashes so that a Windows-style path also yields the bare file name. For
    // "INSP12C.so": extension ".so", library, so the length is 10 - 3 - 1 = 6, giving "INSP12".
    // For "INSP12CA.exe": 12 - 4 - 2 = 6. The length is never below 6, so "AB.so" (max(6, 1) = 6)
    // comes back whole.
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
    // Base SetProgramInfo runs first with n = 0: OptionCount becomes 0 + 1 = 1. A derived level
    // then calls SetOptionCount(3). Since 1 < 1 is false, the result is 3 + 1 = 4. A further
    // level, seeing 1 < 4, gets its n alone, so it must pass the full total.
    OptionCount = n + (BaseOptionCount < OptionCount ? 0 : BaseOptionCount);
}

void TfrmBaseGene::SetProgramInfo()
{
    SetDateFields(QStringLiteral("edPrintDate"));
    ProgramKind = QStringLiteral("R");
    // EnvCount 9 matches the nine settings that FillEnvSettings writes.
    EnvCount = 9;
    ServiceFlags = 0;
    SetOptionCount(0);
    ProgramCode = QLocale().toUpper(ProgramCodeOf(ModuleFileName));
    ServerProgID = ProgramCode + QStringLiteral("S.Class1");

    QString name;
    try {
        Variant record;
        // Record elements used: 0 is the program name, 4 is "Y" when the program wants logging,
        // and 7 (when present) is the name shown under UI code page 437. If CheckValue finds
        // nothing, the name stays empty.
        if (CheckValue(QStringLiteral("ADMMB"), QStringLiteral("01"), Variant::ArrayOf({Text(ProgramCode)}),
                       record)) {
            name = QString::fromStdString(record[0].ToString());
            m_wantLog = record[4].ToString() == "Y";
            if (record.Bounds().High >= 7 && UICodePage() == QLatin1String("437"))
                name = QString::fromStdString(record[7].ToString());
        }
    } catch (const std::exception&) {
        // On an error the caption falls back to the program code and logging is off.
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

    // The columns are rebuilt on every show, so clearing first keeps them from doubling. Each
    // width is the caption's width in the list's font plus 16 pixels.
    lstCondition->Columns()->Clear();
    const QFontMetrics metrics(lstCondition->Widget()->font());
    struct ColumnLayout
    {
        const char* Key;
        const char* Default;
        TAlignment Alignment;
    };
    const ColumnLayout columns[] = {{"sProjectName", "方案名称", taRightJustify}, {"sCreateTime", "创建时间", taLeftJustify}};
    for (const ColumnLayout& wanted : columns) {
        TListColumn* column = lstCondition->Columns()->Add();
        column->SetCaption(LocalText(QStringLiteral("TfrmBaseGene"), QString::fromLatin1(wanted.Key),
                                     QString::fromUtf8(wanted.Default)));
        column->SetAlignment(wanted.Alignment);
        column->SetWidth(metrics.horizontalAdvance(column->Caption()) + 16);
    }
    // A scheme list that cannot be loaded goes to the default error
    // handling; the rest of the show (of derived forms too) goes on.
    try {
        LoadSchemes();
    } catch (...) {
        Application()->HandleException(this);
    }
}

TTabSheet* TfrmBaseGene::PageOf(const TControl* control) const
{
    // The walk goes up through the parents, and only sheets of pgOption count. A control inside
    // another page control's sheet is reported under the pgOption sheet that holds that page
    // control.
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
    // Nothing can be built without environment elements. Options may be missing only when the
    // host's conditions were accepted.
    if (envCount <= 0 || (optionCount <= 0 && !HostConditionsAccepted)) {
        ShowMessages(QStringLiteral("I;000003"));
        return false;
    }
    // All three arrays are 1-based. With zero options the option arrays run 1..0 and are empty,
    // and every element starts Null so that any element a hook does not fill is caught as blank.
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
        // Because the arrays start at 1, the upper bound must equal the count. W;000002 reports
        // the section, the expected count and the bound found. W;000003 reports the first blank
        // index.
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

    // For example, OptionCount 4 and BaseOptionCount 1 give ownCount 3. The most derived form
    // fills 1..3 and the base fills element 4 with the print date.
    const int ownCount = optionCount - BaseOptionCount;
    // Texts, values and environment are filled and checked in that order. The first failure stops
    // the build and leaves Conditions as it was.
    if (!FillOptionTexts(texts, ownCount) || !complete(texts, optionCount, "sOption", "选择条件文字"))
        return false;
    if (!FillOptionValues(values, ownCount) || !complete(values, optionCount, "sOptionInf", "选择条件信息"))
        return false;
    if (!FillEnvSettings(env, envCount) || !complete(env, envCount, "sEnvSetting", "环境设置"))
        return false;

    // A server that stores Unicode keeps the texts as the user sees them; one
    // that stores code-page bytes gets them in the database's characters.
    if (ServerStoresUnicode())
        Conditions = Variant::ArrayOf({env, texts, values});
    else
        Conditions = Variant::ArrayOf({env, QvConverter()->ConvertDBVariantBack(texts),
                                       QvConverter()->ConvertDBVariantBack(values)});
    return true;
}

void TfrmBaseGene::SelectPanelValue(const TSelectPanel& panel, Variant& values, int index)
{
    // In range mode the value always goes into the element at the index.
    Variant value = panel.ConditionValue();
    if (!panel.IsRangeMode() && index < 0)
        values = std::move(value);
    else
        values[index] = std::move(value);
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
    // Only the smallest of the requested count, the array's bound and the nine settings is
    // written. A shorter array takes the first entries, and elements after 9 are left for derived
    // forms.
    const int last = std::min({count, env.Bounds().High, int(std::size(settings))});
    for (int i = 1; i <= last; ++i)
        env[i] = settings[i - 1];
    return true;
}

bool TfrmBaseGene::FillOptionTexts(Variant& texts, int ownCount)
{
    try {
        // The text entry is a pair: the caption of lblToday and the name of the date control.
        texts[ownCount + BaseOptionCount] = Variant::ArrayOf({Text(lblToday->Caption()), Variant("edPrintDate")});
        OptionTextsFilled = true;
    } catch (const std::exception&) {
        QString argument;
        try {
            argument = MessageText(QStringLiteral("I"), QStringLiteral("000011"));
        } catch (const std::exception&) {
        }
        // The failure message carries the text of I;000011 as its argument, or nothing when that
        // text cannot be read.
        ShowMessages(QStringLiteral("E;000030;") + argument);
        return false;
    }
    // An empty key clears the messages once the texts are filled.
    ShowMessages(QString());
    return true;
}

bool TfrmBaseGene::FillOptionValues(Variant& values, int ownCount)
{
    try {
        const QString text = edPrintDate->GetText().trimmed();
        const QString separator = DateSeparator();
        // A date still holding mask separators at either end after trimming counts as unfilled. It
        // goes to the server as an empty text instead of being normalised.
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
    // An empty or non-array command is only stored; nothing runs.
    if (!command.IsArray() || command.ElementCount() == 0)
        return;
    const int low = command.Bounds().Low;
    // Elements are read relative to each array's lower bound. Modes 0 and 1 show the result. Mode
    // 0 never marks the host's conditions as accepted, even when they pass.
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
        // On the first command the form is translated. Under system code page 950 the program name
        // is converted from GB to Big5 and the caption is redrawn.
        if (SystemCodePage() == QLatin1String("950")) {
            ProgramName = QvConverter()->GBToBig5Text(ProgramName);
            SetCaption(ProgramName + QLatin1Char('[') + CompanyName + QLatin1Char(']'));
        }
    }
    // For example, mode 1 with accepted conditions clicks OK; mode 3 with accepted conditions goes
    // to RunHostMode instead.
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
                // Each entry names its control in its second element; an entry too short to have
                // one names nothing and fails.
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
        // Any error while reading the entries fails the check with the same W;000014 message.
        passed = false;
    }
    if (!passed)
        ShowMessages(QStringLiteral("W;000014"));
    return passed;
}

// ---- scheme panel ----------------------------------------------------------------------

void TfrmBaseGene::btnInsertClick(TObject*)
{
    // Leaving the current control runs its exit check; a failed check stops
    // the save (derived forms test CheckFailed after this).
    CheckFailed = false;
    // Moving the focus to the scheme list fires the current control's exit check. If the list
    // cannot take focus, no check runs and CheckFailed stays false.
    if (lstCondition->CanFocus())
        lstCondition->SetFocus();
}

// ---- base hooks without behaviour of their own ---------------------------------------------

void TfrmBaseGene::ReservedHook() {}
// With HostFlag off, the base accepts no host conditions; only an override can.
bool TfrmBaseGene::ApplyHostConditions(const Variant&) { return false; }
void TfrmBaseGene::ToggleDirectPrint() {}
void TfrmBaseGene::AfterRightsLoaded() {}
void TfrmBaseGene::ConfigureConnection(TSocketConnection&) {}
// The base lets an opened scheme proceed.
bool TfrmBaseGene::AfterSchemeOpened() { return true; }
bool TfrmBaseGene::RunHostMode(int) { return true; }
void TfrmBaseGene::BeforeRestoreValue(TComponent*, const QString&) {}
void TfrmBaseGene::AfterRestoreValue(TComponent*, const QString&) {}

// ---- closing -----------------------------------------------------------------------

void TfrmBaseGene::btnOkClick(TObject*) {}

void TfrmBaseGene::btnCancelClick(TObject*)
{
    // Closing frees the form, because FormClose sets caFree.
    Close();
}

void TfrmBaseGene::FormClose(TObject*, TCloseAction& action)
{
    action = caFree;
}

void TfrmBaseGene::ResetWorkState()
{
    // This runs at the start of InitParams and again in FormDestroy. It drops the recorded
    // handlers, the page-end controls and the counter, validator and lookup service objects.
    SysParams.clear();
    PageEndControls.clear();
    SavedColors.clear();
    SavedHandlers.clear();
    RequiredHandlers.clear();
    Counter = Variant();
    Validator = Variant();
    LookupService = Variant();
}

void TfrmBaseGene::FormDestroy(TObject*)
{
    ResetWorkState();
    // A server created in this process is not closed through MainMidas here. Resetting
    // m_serverTextKind makes the next connection ask the server about its texts again.
    if (!LocalServer)
        MainMidas.Close();
    AppServer = Variant();
    m_serverTextKind = 0;
    Manager = Variant();
    DateConditions.clear();
}

} // namespace qv
