/*
 * Shows one user's jobs from a JobQueue in a top-level window: a table of jobs, a details tab
 * built as HTML, and a report tab that holds either a message label or the PDF viewer. The entry
 * points ShowJob and ShowFile fill the list, show the job's details and go through OpenReportFile
 * or ShowPdf. OpenReportFile fetches the PDF with FetchOutput into the job's local folder and
 * displays it, and both entry points answer an Open code with m_reason holding the cause of any
 * other answer. Button clicks run through Act, which turns queue and sheet errors into red status
 * text. m_shownJob and m_shownReport record what is on screen, so that selection changes and
 * Refresh do not load the same report twice.
 */
#include "outside/QueueManagerC/QueueWindow.h"

#include "dates/CalendarFeed.h"
#include "env/ReportsFolder.h"
#include "outside/ReportSheet/ReportSheet.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/Application.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaEnum>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#if HALVEX_HAVE_QTPDF
#include <QPdfDocument>
#include <QPdfView>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace queuemanager {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Qt's PDF view keeps what it makes when it is created (its render thread's
// object, the scroller's gesture recognizer) after it is gone, and its PDF
// library what it made of a file it could not load; the leak checker would
// report them as ours.
struct QtPdfViewAllocations
{
    // __lsan_disable and __lsan_enable bracket a scope: only the allocations made while one of
    // these guards lives are left out of the leak report.
    QtPdfViewAllocations() { __lsan_disable(); }
    ~QtPdfViewAllocations() { __lsan_enable(); }
};
#else
// Without the sanitizer the guard is empty, so the scoped uses below compile to nothing.
struct QtPdfViewAllocations
{
};
#endif

// Indexes of the job table's columns; cColumns is their count (7), used for the table's width and
// for the cells array in FillList.
enum Column { cJob, cProgram, cState, cSubmitted, cStarted, cFinished, cOutputs, cColumns };

// Whether this process shows windows on a desktop: files are handed to the
// desktop's programs only then.
bool HasDesktop()
{
    // "offscreen" and "minimal" are Qt platform plugins without a screen, so handing files to
    // desktop programs is not attempted under them.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QString Escaped(const QString& text)
{
    // Escaping comes first so the inserted <br> stays markup: "a<b\nc" becomes "a&lt;b<br>c".
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// One HTML table row; every cell is escaped, and head makes left-aligned header cells.
QString Row(std::initializer_list<QString> cells, bool head = false)
{
    QString html = QStringLiteral("<tr>");
    for (const QString& cell : cells)
        html += (head ? QStringLiteral("<th align=left>") : QStringLiteral("<td>")) +
                Escaped(cell) + (head ? QStringLiteral("</th>") : QStringLiteral("</td>"));
    return html + QStringLiteral("</tr>");
}

// The output of a job with this extension: the run's own when runKey names
// one, else the newest (names end in the run's key, so the last by name).
QString OutputWith(const QueueJob& job, const QString& extension, const QString& runKey)
{
    // Takes the last match in job.Outputs order. A run matches when the name contains the job id
    // directly followed by runKey: with id "123" and run key "A7", "R123A7.pdf" matches. The
    // extension test ignores case, so ".PDF" counts.
    QString found;
    for (const QueueOutput& o : job.Outputs) {
        if (!o.Name.endsWith(extension, Qt::CaseInsensitive))
            continue;
        if (!runKey.isEmpty() && o.Name.contains(job.Id + runKey))
            return o.Name;
        found = o.Name;
    }
    return found;
}

bool StillToRun(const QString& state)
{
    // "running" counts as still to run, so callers that must exclude a running job test for it
    // separately.
    for (const char* s : {"queued", "due", "periodic", "running"})
        if (state == QLatin1String(s))
            return true;
    return false;
}

// A PDF of the job kept on this computer, in its reports folder or where the
// viewer kept copies before: the run's own when runKey names one, else the
// newest; empty when there is none.
QString KeptCopy(const QString& jobId, const QString& runKey)
{
    // The current reports folder is searched before the former one; the first folder with any
    // match wins, even when the other holds a later name.
    for (const std::filesystem::path& folder : {qv::JobReportsFolder(jobId.toStdString()),
                                                qv::FormerJobReportsFolder(jobId.toStdString())}) {
        QStringList names = QDir(QString::fromStdString(folder.string()))
                                .entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        // The filter is a case-sensitive substring test. With an empty runKey it keeps every PDF
        // whose name contains the job id, and the name sort makes back() the last by name.
        names = names.filter(jobId + runKey);
        if (!names.isEmpty())
            return QDir(QString::fromStdString(folder.string())).filePath(names.back());
    }
    return {};
}

// Writes a file through a neighbour, so that a failure leaves the file that
// was there before.
void ReplaceFile(const QString& path, const std::function<void(const QString&)>& write)
{
    // A leftover .part from an earlier attempt is removed so the new write starts from nothing.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    write(part);
    // QFile::rename does not overwrite, so the old file has to be removed first. If it cannot be,
    // the new content is dropped and the old file stays.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(part);
        throw EQueueError("The file " + path.toStdString() + " cannot be replaced");
    }
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw EQueueError("The file " + path.toStdString() + " cannot be written");
    }
}

} // namespace

// m_t is built from the UI code page and gives every text of the window.
QueueWindow::QueueWindow(std::unique_ptr<JobQueue> queue, const QString& user,
                         const QString& uiCodePage, QWidget* parent)
    : QWidget(parent, Qt::Window), m_queue(std::move(queue)), m_user(user), m_t(uiCodePage)
{
    // BuildWindow reads m_t and m_user, so it has to run after the initialisers.
    BuildWindow();
}

QueueWindow::~QueueWindow() = default;

// The folder where fetched outputs of a job are written, used by FetchOutput and OpenOutputFolder.
QString QueueWindow::LocalFolder(const QString& jobId)
{
    return QString::fromStdString(qv::JobReportsFolder(jobId.toStdString()).string());
}

void QueueWindow::BuildWindow()
{
    setObjectName(QStringLiteral("QueueManagerC"));
    // The host's shell ends the program; the viewer does not keep it going.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(m_t(Text::Title).arg(m_user));
    resize(1120, 780);

    auto* buttons = new QHBoxLayout;
    // Each button's work goes through Act: the text it returns becomes the status, and its queue
    // errors become red status.
    auto button = [&](Text text, const char* name, std::function<QString()> work) {
        auto* b = new QPushButton(m_t(text), this);
        b->setObjectName(QLatin1String(name));
        // work is captured by value because the std::function parameter is gone once the helper
        // returns.
        connect(b, &QPushButton::clicked, this, [this, work] { Act(work); });
        buttons->addWidget(b);
        return b;
    };
    m_refresh = button(Text::Refresh, "btnRefresh", [this] { return Refresh(); });
    m_cancel = button(Text::CancelJob, "btnCancel", [this] { return CancelSelected(); });
    m_rerun = button(Text::RunAgain, "btnRerun", [this] { return RerunSelected(); });
    m_folder = button(Text::OpenFolder, "btnFolder", [this] {
        return m_t(Text::Folder).arg(QDir::toNativeSeparators(OpenOutputFolder()));
    });
    // true asks for XLSX, false for CSV.
    m_saveXlsx = button(Text::SaveXlsx, "btnSaveXlsx", [this] { return SaveRowsAsked(true); });
    m_saveCsv = button(Text::SaveCsv, "btnSaveCsv", [this] { return SaveRowsAsked(false); });
    m_calendar =
        button(Text::ExportCalendar, "btnCalendar", [this] { return ExportCalendarAsked(); });
    buttons->addStretch(1);

    m_list = new QTableWidget(0, cColumns, this);
    m_list->setObjectName(QStringLiteral("lvJobs"));
    m_list->setHorizontalHeaderLabels(
        {m_t(Text::ColJob), m_t(Text::ColProgram), m_t(Text::ColState), m_t(Text::ColSubmitted),
         m_t(Text::ColStarted), m_t(Text::ColFinished), m_t(Text::ColOutputs)});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection: SelectedJob reads only the first selected row.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(cJob, 130);
    m_list->setColumnWidth(cProgram, 80);
    m_list->setColumnWidth(cState, 110);
    for (int c : {cSubmitted, cStarted, cFinished})
        m_list->setColumnWidth(c, 150);
    // Selection changes load the chosen job's details and report through SelectionChanged, run
    // inside qv::Guarded.
    connect(m_list, &QTableWidget::itemSelectionChanged, this,
            [this] { qv::Guarded(this, [this] { SelectionChanged(); }); });

    m_reportArea = new QStackedWidget(this);
    m_reportNote = new QLabel(this);
    m_reportNote->setAlignment(Qt::AlignCenter);
    m_reportNote->setWordWrap(true);
    // The note label is the stack's first page, shown whenever no PDF is displayed.
    m_reportArea->addWidget(m_reportNote);
#if HALVEX_HAVE_QTPDF
    // The PDF viewer exists only when built with QtPdf; otherwise the report area holds just the
    // note, and reports are handed to a desktop program.
    m_document = new QPdfDocument(this);
    {
        // The guard's scope covers only the view's construction.
        const QtPdfViewAllocations notOurs;
        m_pdfView = new QPdfView(this);
    }
    m_pdfView->setObjectName(QStringLiteral("pdfReport"));
    m_pdfView->setDocument(m_document);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_reportArea->addWidget(m_pdfView);
#endif
    m_details = new QTextBrowser(this);
    m_details->setObjectName(QStringLiteral("txtDetails"));
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(m_reportArea, m_t(Text::TabReport));
    m_tabs->addTab(m_details, m_t(Text::TabDetails));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_list);
    splitter->addWidget(m_tabs);
    // The list and the tabs share extra height 1 to 3.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({220, 520});

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Where the user finds the reports again, without the viewer.
    m_reportsFolder = new QLabel(
        m_t(Text::ReportsFolder)
            .arg(QDir::toNativeSeparators(QString::fromStdString(qv::ReportsFolder().string()))),
        this);
    m_reportsFolder->setObjectName(QStringLiteral("lblReportsFolder"));
    m_reportsFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The reports-folder label comes after the stretch, so it sits at the right end of the button
    // row.
    buttons->addWidget(m_reportsFolder);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);
    // m_jobs is still empty here, so every job button starts disabled.
    UpdateButtons();
}

void QueueWindow::SetStatus(const QString& text, bool error)
{
    // Errors are dark red; an empty style sheet restores the default colour for ordinary messages.
    m_status->setStyleSheet(error ? QStringLiteral("color: #b00020") : QString());
    m_status->setText(text);
}

QString QueueWindow::StatusText() const
{
    return m_status->text();
}

// The wait cursor lasts for the work: RestoreCursor's destructor pops it even when an exception
// other than the two caught types passes on to qv::Guarded. An empty message leaves the status as
// it was, which is what a cancelled save dialog returns. UpdateButtons runs after success and
// after a caught error alike.
void QueueWindow::Act(const std::function<QString()>& work)
{
    qv::Guarded(this, [&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor
        {
            ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        try {
            const QString message = work();
            if (!message.isEmpty())
                SetStatus(message);
        } catch (const EQueueError& e) {
            SetStatus(QString::fromUtf8(e.what()), true);
        } catch (const reportsheet::ESheetError& e) {
            SetStatus(QString::fromUtf8(e.what()), true);
        }
        UpdateButtons();
    });
}

// Gives the job id in the selected row's job cell, or empty when nothing is selected.
QString QueueWindow::SelectedJob() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    const QTableWidgetItem* item = m_list->item(rows.front().row(), cJob);
    return item ? item->text() : QString();
}

// Reloads the user's jobs and rebuilds every row. A failing JobsOf throws before the table
// changes.
void QueueWindow::FillList(const QString& selectId)
{
    m_jobs = m_queue->JobsOf(m_user);
    // Blocking signals keeps SelectionChanged from running for each change, including the
    // reselection of selectId, so callers show that job themselves.
    const QSignalBlocker quiet(m_list);
    m_list->clearSelection();
    m_list->setRowCount(static_cast<int>(m_jobs.size()));
    int selectRow = -1;
    for (int r = 0; r < static_cast<int>(m_jobs.size()); ++r) {
        const QueueJob& j = m_jobs[static_cast<std::size_t>(r)];
        QStringList outputs;
        for (const QueueOutput& o : j.Outputs)
            outputs << QFileInfo(o.Name).suffix().toUpper();
        outputs.removeDuplicates();
        const QString cells[cColumns] = {j.Id,
                                         j.Program,
                                         m_t.State(j.State),
                                         j.Created,
                                         j.Started,
                                         j.Finished,
                                         outputs.isEmpty() ? m_t(Text::None)
                                                           : outputs.join(QStringLiteral(", "))};
        for (int c = 0; c < cColumns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == cState && !j.Status.isEmpty())
                item->setToolTip(j.Status);
            m_list->setItem(r, c, item);
        }
        if (j.Id == selectId)
            selectRow = r;
    }
    if (selectRow >= 0) {
        m_list->selectRow(selectRow);
        m_list->scrollToItem(m_list->item(selectRow, cJob));
    }
}

// Asks the server again instead of trusting m_jobs. Having no selection or no such job throws, so
// Act shows the message.
std::optional<QueueJob> QueueWindow::SelectedDetail()
{
    const QString id = SelectedJob();
    if (id.isEmpty())
        throw EQueueError(m_t(Text::SelectJob).toStdString());
    auto job = m_queue->Find(id);
    if (!job)
        throw EQueueError(m_t(Text::NoJob).arg(id).toStdString());
    return job;
}

void QueueWindow::ShowDetails(const QueueJob& job)
{
    QStringList outputs;
    for (const QueueOutput& o : job.Outputs)
        outputs << QStringLiteral("%1 (%2 KB)").arg(o.Name).arg((o.Bytes + 1023) / 1024);
    QString html = QStringLiteral("<h3>") + Escaped(job.Id + QStringLiteral(" ") + job.Program) +
                   QStringLiteral("</h3><table cellspacing=0 cellpadding=3>");
    html += Row({m_t(Text::ColState), m_t.State(job.State)});
    html += Row({m_t(Text::ColSubmitted), job.Created});
    if (!job.Next.isEmpty())
        html += Row({m_t(Text::NextRun), job.Next});
    if (!job.Computer.isEmpty())
        html += Row({m_t(Text::Computer), job.Computer});
    if (!job.Status.isEmpty())
        html += Row({m_t(Text::Status), job.Status});
    html += Row({m_t(Text::ColOutputs),
                 outputs.isEmpty() ? m_t(Text::None) : outputs.join(QLatin1Char('\n'))});
    html += QStringLiteral("</table><h4>") + Escaped(m_t(Text::Conditions)) +
            QStringLiteral("</h4><table cellspacing=0 cellpadding=3>");
    for (const auto& [label, value] : ConditionTexts(job.Request, m_t(Text::All)))
        html += Row({label, value});
    html += QStringLiteral("</table><h4>") + Escaped(m_t(Text::Runs)) +
            QStringLiteral("</h4><table cellspacing=0 cellpadding=3>");
    // The header row is written only when there are runs; otherwise a single "none" row stands
    // alone.
    if (job.Runs.empty())
        html += Row({m_t(Text::None)});
    else
        html += Row({m_t(Text::Run), m_t(Text::Scheduled), m_t(Text::ColStarted),
                     m_t(Text::ColFinished), m_t(Text::ColState), m_t(Text::Error)},
                    true);
    for (const QueueRun& r : job.Runs)
        html += Row({QString::number(r.Number), r.Scheduled, r.Started, r.Finished,
                     m_t.State(r.State), r.Error});
    html += QStringLiteral("</table><h4>") + Escaped(m_t(Text::History)) +
            QStringLiteral("</h4><table cellspacing=0 cellpadding=3>");
    if (job.History.empty())
        html += Row({m_t(Text::None)});
    for (const QueueStatus& s : job.History)
        html += Row({s.At, s.Text});
    html += QStringLiteral("</table>");
    m_details->setHtml(html);
}

// Fetches one output into the job's local folder and returns the local path. The size for the
// progress bar comes from the last listed output with that name.
QString QueueWindow::FetchOutput(const QueueJob& job, const QString& name)
{
    qint64 total = 0;
    for (const QueueOutput& o : job.Outputs)
        if (o.Name == name)
            total = o.Bytes;
    // The bar counts thousandths and has no cancel button; the 500 ms minimum duration keeps short
    // fetches from showing it at all.
    QProgressDialog progress(m_t(Text::Fetching).arg(name), QString(), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    return m_queue->Fetch(job.Id, name, LocalFolder(job.Id), [&](qint64 bytes) {
        // With an unknown size (0) the bar stays at 0. Otherwise 512 of 2048 bytes gives 250,
        // clamped at 1000 if more bytes arrive than were listed.
        if (total > 0)
            progress.setValue(static_cast<int>(std::min<qint64>(bytes * 1000 / total, 1000)));
    });
}

// The shown state is reset first, so after any failure m_shownReport is empty and the note is
// visible. m_shownJob is still set, so reselecting this job does not retry, while Refresh does
// retry.
int QueueWindow::OpenReportFile(const QueueJob& job, const QString& runKey)
{
    m_shownReport.clear();
    m_shownJob = job.Id;
    m_reportArea->setCurrentWidget(m_reportNote);
#if HALVEX_HAVE_QTPDF
    m_document->close();
#endif
    const QString pdf = OutputWith(job, QStringLiteral(".pdf"), runKey);
    int answer = kOpened;
    // A kept copy is tried only when the server lists no PDF and the job did not fail.
    if (pdf.isEmpty() && job.State != QLatin1String("failed")) {
        // The server no longer has it: a copy the user kept still opens.
        const QString kept = KeptCopy(job.Id, runKey);
        if (!kept.isEmpty())
            return ShowPdf(kept, QFileInfo(kept).fileName());
    }
    if (pdf.isEmpty()) {
        if (job.State == QLatin1String("failed")) {
            // The failure text is the last run's error, or the job's status when it has no runs.
            const QString error = job.Runs.empty() ? job.Status : job.Runs.back().Error;
            m_reason = m_t(Text::JobFailed).arg(job.Id, error);
            answer = kJobFailed;
        } else {
            // Jobs still to run and finished jobs without a PDF get different texts but the same
            // kNoReportYet answer.
            m_reason = StillToRun(job.State)
                           ? m_t(Text::NoReportYet).arg(job.Id, m_t.State(job.State))
                           : m_t(Text::NoReport).arg(job.Id);
            answer = kNoReportYet;
        }
        m_reportNote->setText(m_reason);
        return answer;
    }
    QString local;
    try {
        local = FetchOutput(job, pdf);
    } catch (const EQueueError& e) {
        // After a failed fetch, a kept copy is shown only when its file name equals the server's
        // PDF, so an older run's report does not appear in its place.
        const QString kept = KeptCopy(job.Id, runKey);
        if (QFileInfo(kept).fileName() == pdf)
            return ShowPdf(kept, pdf);
        m_reason = m_t(Text::CannotShow).arg(pdf, QString::fromUtf8(e.what()));
        m_reportNote->setText(m_reason);
        return kCannotShow;
    }
    return ShowPdf(local, pdf);
}

int QueueWindow::ShowPdf(const QString& local, const QString& name)
{
#if HALVEX_HAVE_QTPDF
    QPdfDocument::Error error = QPdfDocument::Error::None;
    {
        const QtPdfViewAllocations notOurs;
        // Loading runs under the leak guard for what the PDF library keeps of a file it cannot
        // load.
        error = m_document->load(local);
    }
    if (error != QPdfDocument::Error::None) {
        // The error's name ("InvalidFileFormat") says more than its number.
        const char* errorName = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(int(error));
        m_reason = m_t(Text::CannotShow)
                       .arg(name, QLatin1String(errorName ? errorName : "Unknown") +
                                      QStringLiteral(" (") + local + QStringLiteral(")"));
        m_reportNote->setText(m_reason);
        return kCannotShow;
    }
    // The stack switches to the viewer only on success; after an error the note carries the
    // reason.
    m_reportArea->setCurrentWidget(m_pdfView);
    SetStatus(m_t(Text::Opened).arg(local));
#else
    // Without QtPdf the file is handed to the desktop's program. Without a desktop this answers
    // kCannotShow at once.
    if (!HasDesktop() || !QDesktopServices::openUrl(QUrl::fromLocalFile(local))) {
        m_reason = m_t(Text::CannotShow).arg(name, local);
        m_reportNote->setText(m_reason);
        return kCannotShow;
    }
    m_reportNote->setText(m_t(Text::OpenedOutside).arg(local));
#endif
    // The report tab is brought to the front on success.
    m_tabs->setCurrentIndex(0);
    m_shownReport = local;
    m_reason.clear();
    return kOpened;
}

// Shows a local report file. A failing list or lookup is only reported in the status, and details
// appear only for a job of this user.
int QueueWindow::ShowFile(const QString& file, const QString& jobId)
{
    m_reason.clear();
    try {
        FillList(jobId);
        if (!jobId.isEmpty())
            if (const auto job = m_queue->Find(jobId); job && job->User == m_user)
                ShowDetails(*job);
    } catch (const EQueueError& e) {
        // The list is a help here: the report is shown without it.
        SetStatus(m_t(Text::NoServer).arg(QString::fromUtf8(e.what())), true);
    }
    m_shownReport.clear();
    // The given job becomes the shown one, so selecting it in the list does not replace the file
    // with the server's report.
    m_shownJob = jobId;
    m_reportArea->setCurrentWidget(m_reportNote);
#if HALVEX_HAVE_QTPDF
    m_document->close();
#endif
    // Messages name the file by its name, not its whole path.
    const int answer = ShowPdf(file, QFileInfo(file).fileName());
    if (answer != kOpened)
        SetStatus(m_reason, true);
    UpdateButtons();
    return answer;
}

// A server error while listing or looking up answers kNoServer at once. With openReport false and
// a job of this user, the answer stays kOpened.
int QueueWindow::ShowJob(const QString& jobId, const QString& runKey, bool openReport)
{
    m_reason.clear();
    std::optional<QueueJob> job;
    try {
        FillList(jobId);
        job = m_queue->Find(jobId);
    } catch (const EQueueError& e) {
        m_reason = m_t(Text::NoServer).arg(QString::fromUtf8(e.what()));
        SetStatus(m_reason, true);
        return kNoServer;
    }
    int answer = kOpened;
    if (!job) {
        m_reason = m_t(Text::NoJob).arg(jobId);
        answer = kNoJob;
    } else if (job->User != m_user) {
        m_reason = m_t(Text::NotYours).arg(jobId);
        answer = kNotYours;
    } else {
        ShowDetails(*job);
        if (openReport)
            answer = OpenReportFile(*job, runKey);
    }
    if (answer != kOpened)
        SetStatus(m_reason, true);
    UpdateButtons();
    return answer;
}

// Nothing is reloaded when the selection is the job already shown. Other jobs open the report with
// an empty run key, so their last PDF is used.
void QueueWindow::SelectionChanged()
{
    const QString id = SelectedJob();
    UpdateButtons();
    if (id.isEmpty() || id == m_shownJob)
        return;
    try {
        const auto job = m_queue->Find(id);
        if (!job)
            throw EQueueError(m_t(Text::NoJob).arg(id).toStdString());
        ShowDetails(*job);
        if (OpenReportFile(*job, {}) == kOpened)
            SetStatus(m_t(Text::Opened).arg(m_shownReport));
        else
            SetStatus(m_reason, true);
    } catch (const EQueueError& e) {
        SetStatus(QString::fromUtf8(e.what()), true);
    }
}

// Works from m_jobs, the last list load, not the server. Cancel needs queued, due or periodic;
// Rerun needs a job that is not still to run and not Direct. The folder needs outputs, both saves
// need a CSV output, and the calendar needs a periodic job still to run.
void QueueWindow::UpdateButtons()
{
    const QString id = SelectedJob();
    const QueueJob* job = nullptr;
    for (const QueueJob& j : m_jobs)
        if (j.Id == id)
            job = &j;
    const bool hasRows = job && !OutputWith(*job, QStringLiteral(".csv"), {}).isEmpty();
    m_cancel->setEnabled(job && StillToRun(job->State) && job->State != QLatin1String("running"));
    m_rerun->setEnabled(job && !StillToRun(job->State) && !job->Direct);
    m_folder->setEnabled(job && !job->Outputs.empty());
    m_saveXlsx->setEnabled(hasRows);
    m_saveCsv->setEnabled(hasRows);
    m_calendar->setEnabled(job && job->Periodic && StillToRun(job->State));
}

// Keeps the selection across the reload. Details are refreshed only when the selected job is the
// shown one, because FillList's reselection does not reach SelectionChanged.
QString QueueWindow::Refresh()
{
    const QString keep = SelectedJob();
    FillList(keep);
    if (!keep.isEmpty() && keep == m_shownJob)
        if (const auto job = m_queue->Find(keep)) {
            ShowDetails(*job);
            // A report that was not there yet may be now.
            if (m_shownReport.isEmpty())
                OpenReportFile(*job, {});
        }
    UpdateButtons();
    return m_t(Text::JobCount).arg(m_jobs.size());
}

// A non-empty answer from Cancel is the server's refusal and becomes a red status through Act. The
// job is then looked up again to show its new state.
QString QueueWindow::CancelSelected()
{
    const auto job = SelectedDetail();
    const QString refusal = m_queue->Cancel(job->Id);
    if (!refusal.isEmpty())
        throw EQueueError(refusal.toStdString());
    Refresh();
    if (const auto changed = m_queue->Find(job->Id))
        ShowDetails(*changed);
    return m_t(Text::JobCancelled).arg(job->Id);
}

// Same flow as CancelSelected, through the queue's Rerun.
QString QueueWindow::RerunSelected()
{
    const auto job = SelectedDetail();
    const QString refusal = m_queue->Rerun(job->Id);
    if (!refusal.isEmpty())
        throw EQueueError(refusal.toStdString());
    Refresh();
    if (const auto changed = m_queue->Find(job->Id))
        ShowDetails(*changed);
    return m_t(Text::JobRerun).arg(job->Id);
}

// Every output is fetched first, so the opened folder holds them all. A job without outputs still
// gets its folder created. The path is returned for the status even when no desktop opens it.
QString QueueWindow::OpenOutputFolder()
{
    const auto job = SelectedDetail();
    const QString folder = LocalFolder(job->Id);
    for (const QueueOutput& o : job->Outputs)
        FetchOutput(*job, o.Name);
    if (job->Outputs.empty())
        QDir().mkpath(folder);
    if (HasDesktop())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return folder;
}

// Prefers the CSV that shares the shown report's base name: a shown ".../R123A7.pdf" looks for
// "R123A7.csv", since completeBaseName drops only the last suffix. Otherwise it takes the last CSV
// listed.
QString QueueWindow::SaveRows(const QString& path, bool xlsx)
{
    const auto job = SelectedDetail();
    // The rows of the report shown, else of the newest run.
    QString csv;
    if (!m_shownReport.isEmpty() && m_shownJob == job->Id) {
        const QString wanted = QFileInfo(m_shownReport).completeBaseName() + QStringLiteral(".csv");
        for (const QueueOutput& o : job->Outputs)
            if (o.Name == wanted)
                csv = o.Name;
    }
    if (csv.isEmpty())
        csv = OutputWith(*job, QStringLiteral(".csv"), {});
    if (csv.isEmpty())
        throw EQueueError(m_t(Text::NoRows).arg(job->Id).toStdString());
    const QString local = FetchOutput(*job, csv);
    // Both formats write to the .part neighbour, so a failed conversion or copy leaves any earlier
    // file at path.
    ReplaceFile(path, [&](const QString& part) {
        if (xlsx) {
            // The rows' count is not known before: a busy bar with the rows
            // written so far.
            QProgressDialog progress(m_t(Text::Writing).arg(path).arg(0), QString(), 0, 0, this);
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(500);
            reportsheet::CsvToXlsx(
                local.toStdString(), part.toStdString(),
                (job->Program + QLatin1Char(' ') + job->Id).toStdString(), [&](long long rows) {
                    // Ten thousand rows: long enough to show.
                    progress.setLabelText(m_t(Text::Writing).arg(path).arg(rows));
                    progress.show();
                    // The conversion runs on this thread, so processing events keeps the dialog
                    // painted and updated.
                    QCoreApplication::processEvents();
                });
        } else if (!QFile::copy(local, part)) {
            throw EQueueError("The file " + part.toStdString() + " cannot be written");
        }
    });
    return m_t(Text::Saved).arg(QDir::toNativeSeparators(path));
}

// An empty path means the dialog was cancelled, and the empty return leaves the status unchanged.
QString QueueWindow::SaveRowsAsked(bool xlsx)
{
    const QString id = SelectedJob();
    if (id.isEmpty())
        throw EQueueError(m_t(Text::SelectJob).toStdString());
    const QString suggested =
        QDir::home().filePath(id + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv")));
    // The user chooses without the busy cursor of the button's work.
    QGuiApplication::restoreOverrideCursor();
    const QString path = QFileDialog::getSaveFileName(this, m_t(Text::SaveTitle), suggested,
                                                      xlsx ? QStringLiteral("XLSX (*.xlsx)")
                                                           : QStringLiteral("CSV (*.csv)"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (path.isEmpty())
        return {};
    return SaveRows(path, xlsx);
}

// Needs both the Periodic flag and a schedule read from the job's request. The event's description
// lists the conditions as "label: value" lines, skipping empty values.
QString QueueWindow::ExportCalendar(const QString& path)
{
    const auto job = SelectedDetail();
    const std::optional<qv::JobSchedule> schedule = qv::ScheduleOfRequest(job->Request);
    if (!job->Periodic || !schedule)
        throw EQueueError(m_t(Text::NotPeriodic).arg(job->Id).toStdString());
    // The events the report server's calendar feed has for the job.
    QStringList conditions;
    for (const auto& [label, value] : ConditionTexts(job->Request, {}))
        if (!value.isEmpty())
            conditions << label + QStringLiteral(": ") + value;
    const qv::CalendarJob event{qv::CalendarUidOfJob(job->Id.toStdString()),
                                (job->Program + QLatin1Char(' ') + job->Id).toStdString(),
                                conditions.join(QLatin1Char('\n')).toStdString(), *schedule};
    const QByteArray text = QByteArray::fromStdString(
        qv::CalendarText({event}, QDateTime::currentSecsSinceEpoch(), qv::Now()));
    ReplaceFile(path, [&](const QString& part) {
        QFile file(part);
        // A short write or failed flush throws, so ReplaceFile keeps the earlier file.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
            throw EQueueError("The file " + part.toStdString() + " cannot be written");
    });
    return m_t(Text::Saved).arg(QDir::toNativeSeparators(path));
}

QString QueueWindow::ExportCalendarAsked()
{
    const QString id = SelectedJob();
    if (id.isEmpty())
        throw EQueueError(m_t(Text::SelectJob).toStdString());
    // Same cursor pairing as SaveRowsAsked: popped for the dialog and pushed back before Act's
    // restore.
    QGuiApplication::restoreOverrideCursor();
    const QString path = QFileDialog::getSaveFileName(
        this, m_t(Text::ExportCalendar), QDir::home().filePath(id + QStringLiteral(".ics")),
        QStringLiteral("iCalendar (*.ics)"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (path.isEmpty())
        return {};
    return ExportCalendar(path);
}

} // namespace queuemanager
