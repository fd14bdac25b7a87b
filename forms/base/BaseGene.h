#pragma once

#include "forms/base/QVForm.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/SocketConnection.h"
#include "platform/core/Variant.h"

#include <QStringList>

#include <map>
#include <vector>

namespace qv {

class TBitBtn;
class TDBLabel;
class TExtPageControl;
class TF2Button;
class TImageList;
class TLabel;
class TListItem;
class TListView;
class TMaskEdit;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSelectPanel;
class TSplitter;
class TTabSheet;
class TToolBar;
class TToolButton;

// The base of every condition form: the user picks a report's conditions on
// option pages, keeps named condition schemes in the panel on the left, and
// confirms. The form lives under the plug-in's controller: the controller
// creates it hidden, hands it the library's path and the host's Manager, and
// calls InitParams with the host's parameters; the form connects to the
// application server, declares the program through the SetProgramInfo chain,
// and frees itself when it closes.
//
// Derived forms add pages and controls in their constructors and override the
// hooks below; every override calls the inherited hook first. A hook that
// fails returns false and has already shown its own message.
//
// The form's routines are spread over a few files by concern: BaseGene.cpp
// (life cycle, conditions, host commands), BaseGeneLayout.cpp (components),
// BaseGeneKeys.cpp (keys and option pages), BaseGeneConnection.cpp (host
// services and the application server),
// BaseGeneMessages.cpp (program messages), BaseGeneLookups.cpp (F2 lookups)
// BaseGeneFields.cpp (date, year-month and required fields),
// BaseGeneOptions.cpp (option capture and restore) and BaseGeneSchemes.cpp
// (the scheme list).
class TfrmBaseGene : public TQVForm
{
    Q_OBJECT
    Q_PROPERTY(bool WantLog READ WantLog)

public:
    explicit TfrmBaseGene(TComponent* owner);
    ~TfrmBaseGene() override;

    // ---- components ----------------------------------------------------
    TPanel* pnlCondition;
    TLabel* lblCondition;
    TToolBar* ToolBar1;
    TToolButton* btnInsert;
    TToolButton* btnOpen;
    TToolButton* btnDelete;
    TToolButton* ToolButton1;
    TListView* lstCondition;
    TSplitter* Splitter1;
    TExtPageControl* pgOption;
    TTabSheet* tsOption1;
    TTabSheet* tsOption2;
    TDBLabel* lblToday;
    TMaskEdit* edPrintDate;
    TF2Button* btnPrintDate;
    TPanel* Panel1;
    TBitBtn* btnOk;
    TBitBtn* btnCancel;
    TPopupMenu* muOperation;
    TMenuItem* N2;
    TMenuItem* N3;
    TPopupMenu* mnList;
    TMenuItem* N7;
    TMenuItem* N8;
    TMenuItem* N9;
    TMenuItem* N10;
    TImageList* ImageList1;
    TImageList* ImageList2;
    // The application server's connection; callbacks are not used.
    TSocketConnection MainMidas;
    // The scheme records of provider "pvdConSave".
    TClientDataSet ClientDataSet1;

    // ---- form state (shared by every layer) --------------------------------
    // Parameters 0, 1, 2 of the host; a non-empty CompanyCode means the form
    // has been initialised.
    QString UserCode, CompanyCode, CompanyDb;
    // The host's main window (parameter 3): repainted when the form moves.
    QWidget* HostWindow = nullptr;
    Variant HostValue;
    // The plug-in library's full path, from which the program code derives.
    QString ModuleFileName;
    QString ProgramCode;
    QString ServerProgID;
    QString ProgramName;
    QString CompanyName;
    QString VersionStamp;
    QString ProgramKind;
    int EnvCount = 0;
    int OptionCount = 0;
    int BaseOptionCount = 0;
    // Bit value 4: the form wants the lookup service.
    unsigned char ServiceFlags = 0;
    QString DateFields, YearMonthFields, RequiredFields, SchemeProperties;
    std::vector<TWinControl*> PageEndControls;
    Variant Conditions;
    Variant HostCommand;
    bool HostFlag = true;
    bool HostConditionsAccepted = false;
    bool ShowResult = true;
    int JobSubmitted = 0;
    Variant JobResult;
    bool CheckFailed = false;
    bool PageChanging = false;
    TWinControl* LastFocused = nullptr;
    bool SystemPageArranged = false;
    // Host and server objects (automation references; empty when missing).
    Variant Manager, AppServer, Counter, Validator, LookupService;
    int ProductCode = 3;
    // True when the application server was created in this process.
    bool LocalServer = false;
    // Relative-date conditions attached to date fields.
    QStringList DateConditions;
    // name=colour lines of every control, recorded by PrepareForm.
    QStringList SavedColors;
    // name=value lines of the system parameters, filled once.
    QStringList SysParams;
    QString MessageKeyLog, MessageTextLog;
    // Set when the texts hook has run: a design run then passes flag 1 to
    // the server program.
    bool OptionTextsFilled = false;

    // The user's rights (ParseRights).
    QString RightsCode;
    bool RightsFlagA = false, RightsFlagB = false;
    QString RightsLetters, RightsItem5, RightsItem6, RightsText2, RightsText3;
    bool RightsChar7 = true, RightsChar8 = true;
    QString DataLimit;

    bool WantLog() const { return m_wantLog; }

    // A scheme name may take 20 bytes in the user's multi-byte encoding (10
    // two-byte characters). False, after the error box that says so, for a
    // longer name; the save dialog and renaming in place both ask here.
    bool CheckSchemeNameLength(const QString& name);

    // ---- texts toward the report server -------------------------------------
    // Whether the report server keeps texts as they are sent: it answers
    // "UNICODE" to TextEncoding, which also tells it this client's code page.
    // Asked once per connection; a server that raises or answers otherwise
    // stores code-page bytes.
    bool ServerStoresUnicode();
    // The request as the server stores it: as it is toward a Unicode server,
    // the texts' bytes read as GBK toward a code-page server.
    Variant ConditionsForServer(const Variant& conditions);
    // The request as the form's own server library reads it after the
    // server registered it: as it is, or the texts as GBK bytes.
    Variant ConditionsForLocalRun(const Variant& conditions);
    // A scheme's name or value text toward the scheme store and back: as it
    // is toward a Unicode server, through the database conversion otherwise.
    Variant SchemeTextToServer(const QString& text);
    QString SchemeTextFromServer(const Variant& value);

    // ---- hooks, in slot order ----------------------------------------------
    // 1: lays out the system page the first time it is shown.
    virtual void ArrangeSystemPage();
    // 2: builds Conditions from the three fill hooks; false with a message
    // when there is nothing to build or an array is incomplete.
    virtual bool BuildConditions();
    // 3: declares the program; each level calls SetOptionCount once.
    virtual void SetProgramInfo();
    // 4: puts a common phrase from the lookup service into the control.
    virtual void PickPhrase(TWinControl* control);
    // 5: marks required controls and routes the action buttons through the
    // required-field check.
    virtual void SetRequiredFields(const QString& list);
    // 6: runs the program's server library in this process (see
    // BaseGeneConnection.cpp for the arguments).
    virtual bool RunServerProgram(const QString& p1, const QString& p2, const QString& p3, const QString& p4,
                                  const QString& p5, const QString& p6, const QString& p7, const QString& p8,
                                  const Variant& p9, int p10, const QString& p11);
    // 7: code-page conversion for the form's client datasets.
    virtual void ConvertDataSets();
    // 8: colours, service objects, product code, SetProgramInfo, lookups.
    virtual void PrepareForm();
    // 9: called once by the controller with the host's parameter array.
    virtual bool InitParams(const Variant& params);
    // 10: unused.
    virtual void ReservedHook();
    // 11, 15: own count K = OptionCount - BaseOptionCount; the most derived
    // form fills 1..K, base classes the entries after K.
    virtual bool FillOptionValues(Variant& values, int ownCount);
    // 12: takes a host condition array when the host's flag is off.
    virtual bool ApplyHostConditions(const Variant& conditions);
    // 13: clicks the direct-print box of report forms.
    virtual void ToggleDirectPrint();
    // 14: environment elements 1..9; derived forms fill 10 and up.
    virtual bool FillEnvSettings(Variant& env, int count);
    virtual bool FillOptionTexts(Variant& texts, int ownCount);
    // 16: after the user-rights record was read.
    virtual void AfterRightsLoaded();
    // 17: the F2 lookup window; Result is a row, or an array of rows with
    // multi, or unassigned.
    virtual void OpenLookup(const QString& table, const QString& queryNo, const Variant& params,
                            const QString& text, bool multi, Variant& result);
    // 18: names the server object on the connection before it is opened.
    virtual void ConfigureConnection(TSocketConnection& connection);
    // 19..22: condition schemes. SaveScheme stores the controls of the
    // property list under the name (false, after an error box with the
    // reason, when it cannot); RestoreOptions sets them back from a value
    // text (false at the first value that cannot be applied, the values
    // before it kept); LoadSchemes lists the user's schemes of the program
    // (false without an application server; a server error is raised).
    virtual bool SaveScheme(const QString& properties, const QString& schemeName, bool replace);
    virtual bool RestoreOptions(const QString& properties, const QString& valueText);
    virtual bool LoadSchemes();
    virtual bool AfterSchemeOpened();
    // 23: host modes above 2 with accepted conditions.
    virtual bool RunHostMode(int mode);
    // 24, 25: around each restored value.
    virtual void BeforeRestoreValue(TComponent* component, const QString& value);
    virtual void AfterRestoreValue(TComponent* component, const QString& value);

    // F2 (key 113) in a control; derived forms add their lookups.
    virtual void HandleF2(Word key, TWinControl* control);

    // ---- host commands, keys, pages --------------------------------------------
    // A command [mode, [flag, conditions]] from the controller.
    void ExecuteHostCommand(const Variant& command);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, QChar& key);
    virtual void pgOptionChange(TObject* sender);
    virtual void pgOptionChanging(TObject* sender, bool& allowChange);
    // The help topic of F1 ("" when the program has none).
    QString HelpTopic() const;

    // OptionCount := n + (BaseOptionCount unless it is below OptionCount).
    void SetOptionCount(int n);
    // ProgramCode from a library file name ("INSP12C.so" gives "INSP12").
    static QString ProgramCodeOf(const QString& moduleFileName);

    // ---- host services and the application server ------------------------------
    QString SysParam(const QString& name);
    int DateFormatType();
    QString DateSeparator();
    bool CheckValue(const QString& table, const QString& queryNo, const Variant& params, Variant& result);
    bool QueryData(const QString& table, const QString& queryNo, const Variant& params, Variant& result);
    Variant GetCounter(const QString& name, Variant& value);
    // Reads the user-rights record R (the answer of GetPower).
    void ParseRights(const Variant& rights);

    // ---- program messages --------------------------------------------------
    QString MessageText(const QString& type, const QString& number);
    void ShowMessages(const QString& key);
    int ShowMessageFmt(const QString& type, const QString& number, TMsgDlgButtons buttons,
                       const QStringList& arguments);
    void AddErrorText(const QString& text);
    int ShowDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

    // The value text of the controls the property list names: one line per
    // entry, each ended by CR LF (see BaseGeneOptions.cpp for the lines).
    QString CaptureOptions(const QString& properties);

    // Writes a selection panel's condition value into the array at the
    // index; in list mode a negative index makes the value replace the array.
    void SelectPanelValue(const TSelectPanel& panel, Variant& values, int index);

    // ---- lookups and field checks ------------------------------------------
    void SelectPanelLookup(TWinControl* control, const QString& table, const QString& queryNo,
                           const Variant& params, const QString& text, bool allColumns);
    QString DatePick(const QString& text, bool fullDate);
    bool CheckField(const QString& table, const QString& queryNo, const QString& severity, int index,
                    Variant& value, const Variant& params);
    QString NormaliseDate(const QString& text);
    QString NormaliseYearMonth(const QString& text);
    QString DateMask();
    QString YearMonthMask();
    QString BlankDate();
    QString BlankYearMonth();
    bool DateCheck(TComponent* control, bool setMaskOnly);
    bool YearMonthCheck(TComponent* control, bool setMaskOnly);
    void SetDateFields(const QString& list);
    // True when a required field of the list is empty (and shown so).
    bool CheckRequired(const QString& list);
    // name=colour of every control, searched through nested containers.
    void RecordColors();
    void RestoreColors();

    // Published handlers bound at creation to the form's own checks.
    TNotifyEvent OnDateFieldEnter() const { return m_onDateFieldEnter; }
    TNotifyEvent OnDateFieldExit() const { return m_onDateFieldExit; }
    TNotifyEvent OnRequiredExit() const { return m_onRequiredExit; }

    // Handlers of the form's components. They are bound once, at creation;
    // a derived layer overrides the virtual ones and calls the inherited
    // handler first, so no layer loses the behaviour of the one below.
    virtual void btnOkClick(TObject* sender);
    virtual void btnCancelClick(TObject* sender);
    virtual void btnInsertClick(TObject* sender);
    virtual void btnOpenClick(TObject* sender);
    virtual void btnDeleteClick(TObject* sender);
    // A scheme's caption edited in the list: text is the new name, set back
    // to the old one when the name is refused or the server fails.
    virtual void lstConditionEdited(TObject* sender, TListItem* item, QString& text);
    void ToolButton1Click(TObject* sender);
    virtual void tsOption2Show(TObject* sender);
    Q_INVOKABLE void ViewIconExecute();
    Q_INVOKABLE void ViewSmallIconExecute();
    Q_INVOKABLE void ViewListExecute();
    Q_INVOKABLE void ViewReportExecute();

    // The option page holding the control, or null.
    TTabSheet* PageOf(const TControl* control) const;

protected:
    // The creation steps once every layer's components exist.
    void DoCreate() override;
    // Records LastFocused.
    void ActiveControlChanged(TWinControl* control) override;
    void BoundsChanged() override;
    int HandleMessage(int message, TObject* param) override;

    // The form's own events (bound at creation; see the handlers above).
    virtual void FormShow(TObject* sender);
    virtual void FormClose(TObject* sender, TCloseAction& action);
    virtual void FormDestroy(TObject* sender);

    // The service objects from Manager, and the system parameters.
    virtual void CreateServiceObjects();
    virtual void CreateLookupService();

    // Records a control's handler under "<name>.<event>" before the form
    // replaces it, and calls it back.
    using HandlerList = std::map<QString, TNotifyEvent>;
    HandlerList SavedHandlers;
    HandlerList RequiredHandlers;
    static void CallRecordedHandler(const HandlerList& list, const QString& key, TObject* sender);

private:
    void CreateComponents();
    // Empties the work lists and the service objects.
    void ResetWorkState();
    void FillSysParams();
    bool SetupConnection();
    bool OpenApplicationServer();
    bool LookupTable(const char* method, const QString& table, const QString& queryNo, const Variant& params,
                     Variant& result);
    // Runs the server program of a loaded library (RunServerProgram's steps
    // from the export to the error text); never raises.
    bool RunServerController(void* library, const std::string& libraryPath, const Variant& params);
    bool RunsGenericCheck(const Variant& conditions);
    void DateFieldEnter(TObject* sender);
    void DateFieldExit(TObject* sender);
    void RequiredExit(TObject* sender);
    void SetViewStyle(int style);
    // The scheme key [name in the server's code page, user, program].
    Variant SchemeKey(const QString& name);
    QString CaptureValue(const QString& entry);
    QString DateValue(const QString& controlName, const QString& begin, const QString& end, bool range);
    void RestoreValue(TComponent& component, const QString& property, const QString& line);
    void RestorePanel(TSelectPanel& panel, const QString& line);
    void FocusFirstControl();
    void SelectNextControl(TWinControl* current);

    // Empties MessageKeyLog, MessageTextLog and the messages behind them.
    void ClearMessageLogs();

    // Every entry of MessageKeyLog, whole: a message key, or a raw error
    // text (its key being "E;-1"), so that the connection set-up can record
    // each again as it was first recorded.
    struct RecordedMessage
    {
        QString Key;
        QString ErrorText; // a raw error text; empty for a message key
    };
    std::vector<RecordedMessage> m_recordedMessages;
    bool m_wantLog = false;
    // What the report server said of its texts: 0 not asked yet (or a new
    // connection), 1 Unicode, 2 code-page bytes.
    int m_serverTextKind = 0;
    bool m_initialised = false;
    TNotifyEvent m_onDateFieldEnter;
    TNotifyEvent m_onDateFieldExit;
    TNotifyEvent m_onRequiredExit;
};

} // namespace qv
