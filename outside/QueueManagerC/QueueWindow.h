#pragma once

#include "outside/QueueManagerC/JobQueue.h"
#include "outside/QueueManagerC/ViewerTexts.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QPdfDocument;
class QPdfView;

namespace queuemanager {

// What OpenReport answers: 0 when the report is open, else why not.
enum OpenAnswer {
    kOpened = 0,
    kBadArgument = 1, // the argument is not the array the form passes
    kNoServer = 2,    // the report server cannot be reached
    kNoJob = 3,       // the server does not know the job
    kNotYours = 4,    // the job is another user's
    kNoReportYet = 5, // the job has no report file (yet)
    kJobFailed = 6,   // the job failed without a report file
    kCannotShow = 7,  // the report file cannot be fetched or shown
};

// The job-queue window: the user's jobs (state, submitted, started,
// finished, outputs), the selected job's report and its details (the
// conditions in readable form, the runs, the status history), and the
// actions refresh, cancel, run again, open the output folder, save the
// report's rows as XLSX or CSV and export a periodic job to a calendar.
// Messages go to the status line at the bottom; nothing here raises into Qt.
class QueueWindow final : public QWidget
{
    Q_OBJECT

public:
    QueueWindow(std::unique_ptr<JobQueue> queue, const QString& user, const QString& uiCodePage,
                QWidget* parent = nullptr);
    ~QueueWindow() override;

    const QString& User() const { return m_user; }

    // Lists the user's jobs and selects this one; with openReport also shows
    // its report (the run's file when runKey names one, "YYYYMMDDNNNN").
    // Answers an OpenAnswer; Reason() says why it is not kOpened.
    int ShowJob(const QString& jobId, const QString& runKey, bool openReport);
    const QString& Reason() const { return m_reason; }

    // The actions of the buttons; each answers what the status line shows.
    QString Refresh();
    QString CancelSelected();
    QString RerunSelected();
    // The job's outputs copied into its local folder; that folder (opened in
    // the desktop's file manager where there is a desktop).
    QString OpenOutputFolder();
    // The report's rows into the file, as XLSX or as CSV.
    QString SaveRows(const QString& path, bool xlsx);
    // The selected periodic job's runs into an iCalendar file, for the
    // user's calendar.
    QString ExportCalendar(const QString& path);

    QString SelectedJob() const;
    QString StatusText() const;
    // Shows a report file written on this computer (a direct query's), with
    // the user's jobs listed and jobId selected when it names one. Answers
    // an OpenAnswer.
    int ShowFile(const QString& file, const QString& jobId);

    // The local copy of the report file shown, empty when none.
    const QString& ShownReport() const { return m_shownReport; }
    // The folder where a job's outputs are copied to: the job's folder in
    // the user's reports folder (qv::JobReportsFolder).
    static QString LocalFolder(const QString& jobId);

private:
    void BuildWindow();
    void FillList(const QString& selectId);
    void ShowDetails(const QueueJob& job);
    int OpenReportFile(const QueueJob& job, const QString& runKey);
    // Loads a local PDF into the report page; `name` is the output's name.
    int ShowPdf(const QString& local, const QString& name);
    void SelectionChanged();
    void UpdateButtons();
    void SetStatus(const QString& text, bool error = false);
    // Runs a button's work; what it raises ends in the status line.
    void Act(const std::function<QString()>& work);
    std::optional<QueueJob> SelectedDetail();
    QString SaveRowsAsked(bool xlsx);
    QString ExportCalendarAsked();
    // Fetches an output, with a progress window while it takes long.
    QString FetchOutput(const QueueJob& job, const QString& name);

    std::unique_ptr<JobQueue> m_queue;
    QString m_user;
    ViewerTexts m_t;
    std::vector<QueueJob> m_jobs;
    QString m_reason;
    QString m_shownReport;
    QString m_shownJob;

    QTableWidget* m_list = nullptr;
    QTabWidget* m_tabs = nullptr;
    QStackedWidget* m_reportArea = nullptr;
    QLabel* m_reportNote = nullptr;
    QTextBrowser* m_details = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_reportsFolder = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_rerun = nullptr;
    QPushButton* m_folder = nullptr;
    QPushButton* m_saveXlsx = nullptr;
    QPushButton* m_saveCsv = nullptr;
    QPushButton* m_calendar = nullptr;
    QPdfDocument* m_document = nullptr;
    QPdfView* m_pdfView = nullptr;
};

} // namespace queuemanager
