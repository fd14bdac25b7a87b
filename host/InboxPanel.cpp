/*
 * Shows the signed-in user's notices from the INBOX table and keeps them current through a
 * two-second timer that calls Refresh. Refresh rebuilds every row from the database and stores
 * each notice's key, report name, job and run in item data roles. It counts the rows whose READ_AT
 * is empty as unread and sets the title, the badge and the open button from that count.
 * OpenCurrent reads those roles back from the current row and looks for the report under the
 * output folder. It then stamps the notice read, refreshes the list, and passes the file to the
 * replaceable opener or tells the user there is no report.
 */
#include "host/InboxPanel.h"

#include "host/ErpStore.h"
#include "host/Sqlite.h"
#include "server/notices/InboxSchema.h"

#include "platform/core/IniFile.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/DialogService.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace halvex::host {

namespace {

const Texts kInbox{"收件箱", "收件匣", "Inbox"};
// The %1 in these texts is filled by QString::arg with the unread count that Refresh computes.
const Texts kInboxUnread{"收件箱（%1 条未读）", "收件匣（%1 則未讀）", "Inbox (%1 unread)"};
const Texts kBadge{"新通知 %1", "新通知 %1", "%1 new"};
// Header captions in column order: 0 the creation time, 1 the job, 2 the outcome, 3 the notice
// text. Refresh fills the same four columns.
const Texts kColumns[] = {{"时间", "時間", "Time"},
                          {"作业编号", "作業編號", "Job"},
                          {"结果", "結果", "Result"},
                          {"通知", "通知", "Notice"}};
const Texts kDone{"完成", "完成", "Done"};
const Texts kFailed{"失败", "失敗", "Failed"};
const Texts kOpenReport{"打开报表(&R)", "開啟報表(&R)", "Open &report"};
// The job goes into %1 and the run into %2. The English text names them in the other order, which
// arg handles because it substitutes by placeholder number.
const Texts kNoReport{"作业 %1 第 %2 次没有报表文件。", "作業 %1 第 %2 次沒有報表檔案。",
                      "Run %2 of job %1 has no report file."};

// Data roles kept on column 0 of each row, because the visible columns hold display or translated
// text. OpenCurrent reads these roles back, and Refresh uses kKeyRole to restore the selection
// after it rebuilds the list.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kReportRole = Qt::UserRole + 1;
constexpr int kJobRole = Qt::UserRole + 2;
constexpr int kRunRole = Qt::UserRole + 3;

} // namespace

std::filesystem::path InboxPanel::OutputFolderOfServer()
{
    const char* path = std::getenv("HALVEX_SERVER_INI");
    if (!path || !*path)
        return {};
    const std::filesystem::path ini(path);
    const qv::IniFile settings = qv::IniFile::Load(ini.string());
    std::filesystem::path output = settings.ReadString("ReportServer", "Output", "");
    if (output.empty()) {
        std::filesystem::path database =
            settings.ReadString("ReportServer", "Database", "reportcounter.db");
        if (database.is_relative())
            database = ini.parent_path() / database;
        return database.parent_path() / "reports";
    }
    return output.is_relative() ? ini.parent_path() / output : output;
}

InboxPanel::InboxPanel(ErpStore& erp, std::string user, std::filesystem::path outputFolder,
                       Language language, QWidget* parent)
    : QGroupBox(kInbox.Q(language), parent), m_erp(erp), m_user(std::move(user)),
      m_outputFolder(std::move(outputFolder)), m_language(language)
{
    setObjectName(QStringLiteral("inbox"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("inboxList"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    QStringList headers;
    for (const Texts& column : kColumns)
        headers << column.Q(language);
    m_list->setHeaderLabels(headers);
    // Only the first three columns get fixed widths. The notice text column takes what the
    // header's last-section stretch leaves.
    m_list->setColumnWidth(0, 155);
    m_list->setColumnWidth(1, 140);
    m_list->setColumnWidth(2, 64);

    m_open = new QPushButton(kOpenReport.Q(language), this);
    m_open->setObjectName(QStringLiteral("openReport"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    // The badge is parented to the panel but not put in its layout; Badge() hands it out so
    // another widget can place it.
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("inboxBadge"));
    m_badge->setStyleSheet(QStringLiteral("QLabel{background:#c62828;color:white;border-radius:8px;"
                                          "padding:1px 8px;font-weight:bold}"));
    m_badge->hide();

    // The default opener hands the file to the desktop's handler for it; SetOpener replaces this.
    m_opener = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    // Clicking the button and activating a row (double click or Enter) both end in OpenCurrent.
    connect(m_open, &QPushButton::clicked, this,
            [this] { qv::Guarded(this, [this] { OpenCurrent(); }); });
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this] { qv::Guarded(this, [this] { OpenCurrent(); }); });

    // Workspaces made before the inbox existed get its table here.
    try {
        m_erp.Exec(server::notices::kInboxSchema);
        m_haveTable = true;
    } catch (const ESqliteError&) {
        m_haveTable = false; // read-only: shown empty until the runner makes it
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, [this] { qv::Guarded(this, [this] { Refresh(); }); });
    m_timer->start();
    // Fills the list at once instead of waiting two seconds for the first timer tick.
    Refresh();
}

void InboxPanel::Refresh()
{
    // The key of the current row is taken before clear() deletes every item. It is restored below
    // when a row with the same key comes back.
    const QString current =
        m_list->currentItem() ? m_list->currentItem()->data(0, kKeyRole).toString() : QString();
    int unread = 0;
    m_list->clear();
    try {
        // Sorted newest first, with NOTICE_KEY breaking ties between notices created at the same
        // time. Only the 500 newest rows are read, so the unread count covers only those.
        ErpStatement s(m_erp, "SELECT NOTICE_KEY, CREATED, JOB_ID, RUN, OUTCOME, TEXT, REPORT, "
                              "READ_AT FROM INBOX WHERE USER_ID = ?1 ORDER BY CREATED DESC, "
                              "NOTICE_KEY DESC LIMIT 500");
        s.Bind(1, m_user);
        while (s.Step()) {
            auto* item = new QTreeWidgetItem(m_list);
            const QString key = QString::fromStdString(s.Text(0));
            item->setText(0, QString::fromStdString(s.Text(1)));
            item->setText(1, QString::fromStdString(s.Text(2)));
            // Any outcome other than "done" is shown as Failed in red.
            const bool done = s.Text(4) == "done";
            item->setText(2, (done ? kDone : kFailed).Q(m_language));
            item->setForeground(2, done ? QColor(0x2e, 0x7d, 0x32) : QColor(0xc6, 0x28, 0x28));
            item->setText(3, QString::fromStdString(s.Text(5)));
            item->setToolTip(3, item->text(3));
            item->setData(0, kKeyRole, key);
            item->setData(0, kReportRole, QString::fromStdString(s.Text(6)));
            item->setData(0, kJobRole, QString::fromStdString(s.Text(2)));
            item->setData(0, kRunRole, QString::fromStdString(s.Text(3)));
            // An empty READ_AT means unread, the same condition the UPDATE in OpenCurrent tests
            // before stamping a time.
            if (s.Text(7).empty()) {
                ++unread;
                QFont bold = item->font(0);
                bold.setBold(true);
                for (int c = 0; c < 4; ++c)
                    item->setFont(c, bold);
            }
            if (key == current)
                m_list->setCurrentItem(item);
        }
    } catch (const ESqliteError&) {
        // No inbox table yet (a read-only database): nothing to show.
    }
    // Kept for Unread(), which callers read between refreshes.
    m_unread = unread;
    setTitle(unread ? kInboxUnread.Q(m_language).arg(unread) : kInbox.Q(m_language));
    m_badge->setText(kBadge.Q(m_language).arg(unread));
    m_badge->setVisible(unread > 0);
    // The button is enabled whenever the list has rows, whether or not one is current.
    m_open->setEnabled(m_list->topLevelItemCount() > 0);
}

bool InboxPanel::OpenCurrent()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return false;
    // Everything needed is copied out of the item now, because the Refresh below deletes it.
    const std::string key = item->data(0, kKeyRole).toString().toStdString();
    const std::string report = item->data(0, kReportRole).toString().toStdString();
    const std::string job = item->data(0, kJobRole).toString().toStdString();
    const QString run = item->data(0, kRunRole).toString();
    std::filesystem::path file;
    // The PDF is preferred over the web page, both looked for as outputFolder/job/report plus
    // extension. For job J1 and report R it tries J1/R.pdf, then J1/R.html. The error_code
    // overload makes a missing folder yield false instead of throwing, and an empty report name
    // matches neither.
    for (const char* extension : {".pdf", ".html"}) {
        const std::filesystem::path candidate = m_outputFolder / job / (report + extension);
        std::error_code error;
        if (!report.empty() && std::filesystem::is_regular_file(candidate, error)) {
            file = candidate;
            break;
        }
    }
    // The READ_AT = '' condition keeps the first read time when a notice is opened again. The
    // notice is marked read even when no report file was found.
    ErpStatement read(m_erp, "UPDATE INBOX SET READ_AT = ?2 WHERE NOTICE_KEY = ?1 AND "
                             "READ_AT = ''");
    read.Bind(1, key);
    const std::string now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    read.Bind(2, now);
    read.Step();
    Refresh(); // the list is made anew: item is gone
    // The message comes after Refresh, so the list already shows the notice as read behind it.
    if (file.empty()) {
        qv::MessageDlg(kNoReport.Q(m_language).arg(QString::fromStdString(job), run),
                       qv::mtInformation, qv::Buttons({qv::mbOK}));
        return false;
    }
    m_opener(QString::fromStdString(file.string()));
    return true;
}

} // namespace halvex::host
