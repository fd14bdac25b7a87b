#pragma once

#include <QString>

namespace queuemanager {

// The viewer's texts in the three languages of the client.
enum class Text {
    Title,
    Refresh,
    CancelJob,
    RunAgain,
    OpenFolder,
    SaveXlsx,
    SaveCsv,
    ColJob,
    ColProgram,
    ColState,
    ColSubmitted,
    ColStarted,
    ColFinished,
    ColOutputs,
    TabReport,
    TabDetails,
    Conditions,
    Runs,
    History,
    Run,
    Scheduled,
    Error,
    NextRun,
    Computer,
    Status,
    All,
    None,
    Queued,
    Due,
    Periodic,
    Running,
    Done,
    Failed,
    Cancelled,
    Direct,
    NoJob,
    NotYours,
    NoReportYet,
    NoReport,
    JobFailed,
    CannotShow,
    NoServer,
    BadArgument,
    JobCancelled,
    JobRerun,
    Saved,
    NoRows,
    SelectJob,
    Folder,
    Opened,
    OpenedOutside,
    JobCount,
    SaveTitle,
    Fetching,
    Writing,
    ExportCalendar,
    NotPeriodic,
    ReportsFolder,
    Count
};

class ViewerTexts
{
public:
    // "437" English, "950" traditional Chinese, anything else simplified.
    explicit ViewerTexts(const QString& uiCodePage);
    QString operator()(Text id) const;
    // The text of a job state as the report server names it.
    QString State(const QString& state) const;
    bool English() const { return m_row == 2; }

private:
    int m_row;
};

} // namespace queuemanager
