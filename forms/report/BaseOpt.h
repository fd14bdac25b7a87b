#pragma once

#include "forms/base/BaseGene.h"

#include <QStringList>

namespace qv {

// The reduced 7.0 build of the plug-in has no hourly cycle, no completion
// notice, no web report and no extra OK buttons: those controls are never
// made and their pointers stay null, and the code that refers to one skips it.
#ifdef HALVEX_REDUCED_70
inline constexpr bool kReducedBuild = true;
#else
inline constexpr bool kReducedBuild = false;
#endif

class TBitCheckBox;
class TCheckBox;
class TEdit;
class TComboBox;
class TGroupBox;
class TGSpeedButton;
class TListView;
class TQvRadioButton;
class TQvSpinEdit;
class TSpeedButton;

// The job-option layer of the condition form: when the report is produced
// (now, through the job queue, at a set moment, or periodically on the period
// page), the OK flow that builds the job request and submits it to the report
// server object, whether the form closes after OK, and who is told when the
// job is done. Report forms derive from it (TfrmBaseRpt).
//
// Its routines are spread over a few files by concern: BaseOpt.cpp (life
// cycle, hooks, the OK flow, the request), BaseOptLayout.cpp (components and
// the system page), BaseOptGenTime.cpp (generation time, required fields and
// the environment elements), BaseOptPeriod.cpp (the period page and the cycle
// setting), BaseOptDynamic.cpp (dynamic date fields) and BaseOptPreview.cpp
// (the schedule preview).
class TfrmBaseOpt : public TfrmBaseGene
{
    Q_OBJECT

public:
    explicit TfrmBaseOpt(TComponent* owner);
    ~TfrmBaseOpt() override;

    // ---- components: generation time and notification (system page) ------
    TGroupBox* grpGenTime;
    TQvRadioButton* rdoRealTime;
    TQvRadioButton* rdoQueue;
    TQvRadioButton* rdoExceptTime;
    TPanel* pnlTime;
    TMaskEdit* edDate;
    TF2Button* btnDate;
    TQvSpinEdit* edHour;
    TQvSpinEdit* edMin;
    TQvSpinEdit* edSec;
    TLabel* lalHour;
    TLabel* lblMin;
    TLabel* lblSec;
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    // Hidden: when the notice goes out (a code of NotifyRuleCodes, empty for
    // "always"), chosen in the receiver dialog and kept with the schemes.
    TEdit* edNotifyRule = nullptr;

    // ---- the button bar and the OK menu -----------------------------------------
    TGSpeedButton* btnPeriod;
    TSpeedButton* btnSpd = nullptr;
    TBitBtn* btnOK02 = nullptr;
    TPopupMenu* pmOKExit = nullptr;
    TMenuItem* miOKExit = nullptr;
    TMenuItem* miOKNoExit = nullptr;

    // ---- the period page ---------------------------------------------------------
    TTabSheet* tsPeriodOption;
    TLabel *lblPeriod1, *lblPeriod2, *lblPeriod3;
    TQvSpinEdit *sePeriodHour, *sePeriodMin;
    TGroupBox* gbCycleStyle;
    TQvRadioButton *rdoEveryday, *rdoEveryWeek, *rdoEveryMonth;
    TQvRadioButton* rbEveryHour = nullptr;
    TPanel *pnDay, *pnWeek, *pnMonth;
    TPanel* pnEveryHour = nullptr;
    TQvSpinEdit *meDay, *meWeek, *meMonth_M1, *meMonth_D, *meMonth_M2;
    TComboBox *cboDayofWeek, *cbo1Month_M2, *cbo2Month_M2;
    TQvRadioButton *rdomonth_1, *rdomonth_2;
    TEdit* edEveryHour = nullptr;
    TGroupBox* gbCycleRang;
    TLabel *lblPeriod11, *lblPeriod12;
    TMaskEdit *meStartDate, *meEndDate;
    TF2Button *btnStartDate, *btnEndDate;
    TQvRadioButton *rbCycleRang_1, *rbCycleRang_2, *rbCycleRang_3;
    TQvSpinEdit* meCycleRang_2;
    TGroupBox* gbDynamicFields;
    TLabel* lblPeriod13;
    TComboBox* cbocondition;
    TPanel* pnEdit;
    TCheckBox* edChangeDate;
    TQvSpinEdit *seDay1, *seDay2;
    TComboBox *cboDay1, *cboDay2;
    TPanel* pnSp;
    TCheckBox *spChangeDate_B, *spChangeDate_E;
    TQvSpinEdit *seDay_B1, *seDay_B2, *seDay_E1, *seDay_E2;
    TComboBox *cboDay_B1, *cboDay_B2, *cboDay_E1, *cboDay_E2;
    // The next runs of the schedule as edited, and the dates a dynamic field
    // takes at each of them.
    TGroupBox* gbPreview = nullptr;
    TListView* lstPreview = nullptr;

    // ---- state -------------------------------------------------------------------------
    bool CloseAfterOk = true;
    bool ShowOkMenu = true;
    QString GenTimeRequired, CycleRequired, RangeRequired, OwnRequired;
    bool RequiredFromOptionPage = false;
    // The receiver XML of the completion notice.
    QString NotifyReceivers;
    QString PortalStartup, PortalService;
    // [kind, parameters]; see MakeCycleSetting.
    Variant CycleSetting;
    // "YYYYMMDD", or empty for an hourly cycle.
    QString FirstRunDate;
    // One relative-date entry per item of cbocondition, in its order.
    QStringList DynamicFieldEntries;
    bool PeriodFirstOpen = true;
    bool DynamicFieldArmed = false;

    // ---- hooks of TfrmBaseGene ---------------------------------------------------
    void ArrangeSystemPage() override;
    bool BuildConditions() override;
    void SetProgramInfo() override;
    void SetRequiredFields(const QString& list) override;
    bool RunServerProgram(const QString& p1, const QString& p2, const QString& p3, const QString& p4,
                          const QString& p5, const QString& p6, const QString& p7, const QString& p8,
                          const Variant& p9, int p10, const QString& p11) override;
    bool InitParams(const Variant& params) override;
    bool FillEnvSettings(Variant& env, int count) override;
    void AfterRightsLoaded() override;
    void ConfigureConnection(TSocketConnection& connection) override;
    void HandleF2(Word key, TWinControl* control) override;

    // ---- slots appended by this layer, in order --------------------------------
    // Reads the user's rights from the report server.
    virtual void LoadPower();
    // Prepares the period page each time the schedule is switched on.
    virtual void InitPeriodOption();
    // CycleSetting from the kind and parameters on the period page.
    virtual void MakeCycleSetting();
    // Rebuilds the selected dynamic-field entry from the controls.
    virtual void SaveDynamicField();
    // SchemeProperties from the controls of the option pages.
    virtual void MakeOptionFieldList();

    // The first run of a schedule: a start date "YYYYMMDD" under a cycle
    // setting gives "YYYYMMDD", or empty (an hourly cycle, or no date).
    static QString CalcFirstRunDate(const QString& start8, const Variant& cycleSetting);

    // Re-declares the required fields of the generation time and, while the
    // schedule is on, of the period page.
    void RedeclareRequired();

protected:
    void DoCreate() override;
    void FormShow(TObject* sender) override;
    void FormDestroy(TObject* sender) override;
    void btnOkClick(TObject* sender) override;
    void btnCancelClick(TObject* sender) override;
    void btnInsertClick(TObject* sender) override;
    void pgOptionChange(TObject* sender) override;

    // Handlers of this layer's components.
    virtual void btnSpdClick(TObject* sender);
    virtual void miOKExitClick(TObject* sender);
    virtual void miOKNoExitClick(TObject* sender);
    virtual void rdoQueueClick(TObject* sender);
    virtual void rdoExceptTimeClick(TObject* sender);
    virtual void chkNotifyClick(TObject* sender);
    virtual void btnNotifyClick(TObject* sender);
    virtual void btnPeriodClick(TObject* sender);
    virtual void tsPeriodOptionShow(TObject* sender);
    virtual void rdoEverydayClick(TObject* sender);
    virtual void rdoEveryWeekClick(TObject* sender);
    virtual void rdoEveryMonthClick(TObject* sender);
    virtual void rdomonth_1Click(TObject* sender);
    virtual void rdomonth_2Click(TObject* sender);
    virtual void rbEveryHourClick(TObject* sender);
    virtual void rbCycleRang_1Click(TObject* sender);
    virtual void rbCycleRang_2Click(TObject* sender);
    virtual void rbCycleRang_3Click(TObject* sender);
    virtual void meCycleRang_2Change(TObject* sender);
    virtual void meEndDateChange(TObject* sender);
    virtual void meEndDateExit(TObject* sender);
    virtual void meDayExit(TObject* sender);
    virtual void meMonth_DExit(TObject* sender);
    virtual void sePeriodHourExit(TObject* sender);
    virtual void seDay_B1Exit(TObject* sender);
    virtual void edEveryHourExit(TObject* sender);
    virtual void edEveryHourKeyPress(TObject* sender, QChar& key);
    virtual void cboconditionChange(TObject* sender);
    virtual void spChangeDate_BClick(TObject* sender);
    virtual void spChangeDate_EClick(TObject* sender);
    virtual void edChangeDateClick(TObject* sender);
    virtual void cboDay2Change(TObject* sender);
    virtual void cboDay_B2Change(TObject* sender);
    virtual void cboDay_E2Change(TObject* sender);
    virtual void seDay1Change(TObject* sender);
    virtual void seDay_B1Change(TObject* sender);
    virtual void seDay1Enter(TObject* sender);
    virtual void seDay_B1Enter(TObject* sender);

    // Refreshes the schedule preview from the page as edited.
    void UpdatePreview();

private:
    void CreateOptionComponents();
    void CreatePeriodPage();
    void CreatePeriodCycle();
    void CreatePeriodRange();
    void CreateDynamicFields();
    void CreatePreview();
    // Shows the panel of the chosen cycle kind and hides the others.
    void ShowCyclePanel(TPanel* shown);
    void SetCycleRequired(const QString& names);
    // The start moment of FillEnvSettings, or false when it cannot be read.
    bool StartMoment(double& moment);
    // The date field of the chosen generation time that holds no date it
    // can be read as (the start or the chosen end of a schedule, or the set
    // moment's date), or null.
    TWinControl* UnreadableDateField();
    // Brings the field's page forward and puts the focus into it.
    void FocusField(TWinControl* field);
    // An 8-digit day text that names a calendar day.
    static bool IsReadableDate8(const QString& day8);
    // Whether the end date is chosen and lies before the start date.
    bool EndDateBeforeStart();
    void ShowEndBeforeStart();
    // Whether the focus leaves the end date for another end of the cycle.
    bool LeavingForAnotherEnd() const;
    // The caption of the first dynamic date field whose rule cannot be
    // worked out at the run date, or empty.
    QString UnworkableDynamicField(const std::vector<std::string>& entries, const Variant& values,
                                   const Variant& settings, const std::string& runDate);
    // BuildConditions, the form's state kept or not.
    bool BuildRequest();
    // The periodic settings [ "Y", run time, cycle setting, cycle range ].
    Variant PeriodicSettings();
    Variant CycleRange();
    // The entry of a dynamic field from the current controls.
    QString PanelEntry(const QString& name, const QString& precision) const;
    QString EditEntry(const QString& name, const QString& precision) const;
    void LoadDynamicEntry(const QString& entry);
    // Moves the selected entry between the two panels.
    void ShowEntryPanel(bool selectionPanel);
    // "YYYYMMDD" from a date edit in the user's date format, or empty.
    QString Date8Of(const QString& text);
    // A date "YYYYMMDD" written in the user's date format.
    QString UserDateText(const QString& day8);
    // The values of a dynamic field at one run (the request's evaluation).
    QString DynamicDatesAt(const QString& entry, const std::string& runDate8, const Variant& settings);

    // Set while an entry is loaded into the controls, whose clicks would
    // otherwise save it half loaded.
    bool m_loadingEntry = false;
};

} // namespace qv
