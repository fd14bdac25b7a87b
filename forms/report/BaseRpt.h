#pragma once

#include "forms/report/BaseOpt.h"

#include <QDateTime>

namespace qv {

class TDBLabel;
class TfrmRunningWinC;

// The report layer of the condition form: which outputs the report server
// produces (report file, web page, direct print), the date type printed in
// the report, the page-footer notes and the sign-in lines, and three ways of
// seeing a report at once instead of queueing a job: the direct query, the
// report design and the web report. Those three register the run with the
// report server, run the program's server library in this process and open
// the result in the job-queue viewer or a browser. Report programs' own forms
// derive from it (TfrmInsp12).
//
// Its routines are spread over a few files by concern: BaseRpt.cpp (life
// cycle, hooks, output types, notes and sign-in), BaseRptLayout.cpp
// (components and the system page) and BaseRptRun.cpp (direct query, design,
// the web report and its address).
class TfrmBaseRpt : public TfrmBaseOpt
{
    Q_OBJECT

public:
    explicit TfrmBaseRpt(TComponent* owner);
    ~TfrmBaseRpt() override;

    // ---- components: the system page -------------------------------------------
    TDBLabel* lblDateType;
    TComboBox* cboDateType;
    TGroupBox* grpGenType;
    TBitCheckBox* chkView;
    TBitCheckBox* chkHTML;
    TBitCheckBox* chkDirectPrint;
    TGroupBox* grpNote;
    TDBLabel *lblNoteID, *lblNote1, *lblNote2, *lblNote3;
    TEdit* edNoteID;
    TF2Button* btnNote;
    TEdit *edNote1, *edNote2, *edNote3;
    TBitCheckBox* chkNoteEPPrint;
    TGroupBox* grpSignIn;
    TDBLabel *lblSignInID, *lblSignIn1, *lblSignIn2, *lblSignIn3;
    TEdit* edSignInID;
    TF2Button* btnSignIn;
    TEdit *edSignIn1, *edSignIn2, *edSignIn3;
    TBitCheckBox* chkSignInEPPrint;

    // ---- the button bar ------------------------------------------------------------
    TBitBtn* btnQuery;
    TBitBtn* btnDesign;
    // Absent (null) in a build without the web report.
    TBitBtn* btnWebDesign = nullptr;

    // The busy window while a report opens; made when first needed.
    TfrmRunningWinC* RunningWin = nullptr;

    // ---- state -------------------------------------------------------------------------
    // Bit set: 1 report file, 2 web page, 4 direct print.
    int OutputTypes = 1;
    // The report's extension name (empty for most programs).
    QString ExtName;
    // The text of the note or sign-in number box when it got the focus.
    QString IdOnEnter;

    // ---- hooks ---------------------------------------------------------------------
    void ArrangeSystemPage() override;
    void SetProgramInfo() override;
    bool InitParams(const Variant& params) override;
    bool FillOptionTexts(Variant& texts, int ownCount) override;
    bool FillOptionValues(Variant& values, int ownCount) override;
    bool FillEnvSettings(Variant& env, int count) override;
    bool RunHostMode(int mode) override;
    // Clicks the direct-print box, as the user would.
    void ToggleDirectPrint() override;
    void MakeOptionFieldList() override;
    void HandleF2(Word key, TWinControl* control) override;

    // The program's default note and sign-in from table CMSMT.
    void LoadNoteDefaults();
    // Fills the note (sign-in) boxes from number id of table CMSMS; false,
    // after a warning when report is on, when the table has no such number.
    bool LoadNote(const QString& id, bool report);
    bool LoadSignIn(const QString& id, bool report);
    // Disables the direct query when the program table forbids it.
    void CheckQueryPermission();

    // This computer's name as the report server records it: at most 15
    // characters, "Unknown" when the system gives none.
    static QString ComputerName();
    // The address of the web report of a job on the site: each value is
    // percent-encoded, so that a "&", "=", "#" or blank in a code cannot cut
    // or add a parameter (the report view decodes them). The token is the
    // report server's proof that the address is the user's; it goes last as
    // the key Token when there is one.
    QString WebReportAddress(const QString& site, const QString& jobId, const QDateTime& moment,
                             const QString& token = {}) const;
    // The report server's token for the web report of its own job; empty
    // when the server gives none.
    QString WebReportToken(const QString& jobId);
    // A synchronous GET of the address; false with the reason when nothing
    // answered within the time-out.
    static bool ProbeAddress(const QString& address, QString& error, long timeoutSeconds = 10);
    // Opens the address in the user's browser.
    virtual void OpenWebReport(const QString& address);

protected:
    void DoCreate() override;
    void FormShow(TObject* sender) override;
    void btnPeriodClick(TObject* sender) override;

    // Handlers of this layer's components.
    virtual void chkViewClick(TObject* sender);
    virtual void edNoteIDEnter(TObject* sender);
    virtual void edNoteIDExit(TObject* sender);
    virtual void edSignInIDExit(TObject* sender);
    virtual void btnQueryClick(TObject* sender);
    virtual void btnDesignClick(TObject* sender);
    virtual void btnWebDesignClick(TObject* sender);

private:
    void CreateReportComponents();
    void CreateNoteGroup();
    void CreateSignInGroup();
    // Registers a design or web report run with the report server, then runs
    // the server library as runKind; false after the error dialog when the
    // run raised. A failed registration is shown and the run goes on as
    // "ERROR".
    bool RegisterAndRun(QString& jobId, const QString& runKind);
    // Records the messages of the run on the job; failures are ignored.
    void UpdateStatus(const QString& jobId);
    // Runs the server library for the job with the request's values.
    void RunReportProgram(const QString& jobId);
    // The error dialog of a failed server-library run.
    void ShowFailedReason();
    void ShowBusyWindow();
    void CloseBusyWindow();
    // Opens the job's report in the job-queue viewer.
    void OpenInQueueViewer(const QString& jobId);
    void OpenWebAddress(const QString& jobId);
    // Fills the three edits of a group from the record's elements.
    static void FillEdits(const Variant& record,
                          std::initializer_list<std::pair<TEdit*, int>> edits);
};

} // namespace qv
