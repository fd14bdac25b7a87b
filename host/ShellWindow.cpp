/*
 * Builds the session's main window and its sign-in. CheckSignIn checks a user and a company
 * against the ERP tables. SignInDialog offers the active users, the companies and three code
 * pages. ShellWindow runs the sign-in check again, fills a module/program tree from the program
 * tables and connects to ProgramHost's signals. Opening a program records its id in m_openCodes so
 * later controller events can name it; the closing event 0x130 writes the log line and drops that
 * entry. The texts come from Texts triples chosen by the session language, and name columns are
 * also picked per language.
 */
#include "host/ShellWindow.h"

#include "host/ErpDatabase.h"
#include "host/HostServices.h"
#include "host/InboxPanel.h"
#include "host/ProgramHost.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/DialogService.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace halvex::host {

namespace {

// Each Texts holds one string per language, selected by Q(language); the %n markers are filled by
// arg() where the text is used, e.g. kTitle gets the company name and then the user's code and
// name.
const Texts kTitle{"Halvex — %1 — %2", "Halvex — %1 — %2", "Halvex — %1 — %2"};
const Texts kProgramMenu{"程序(&P)", "程式(&P)", "&Program"};
const Texts kOpen{"打开(&O)", "開啟(&O)", "&Open"};
const Texts kHelp{"说明(&H)", "說明(&H)", "&Help"};
const Texts kExit{"退出(&X)", "結束(&X)", "E&xit"};
const Texts kPrograms{"程序", "程式", "Programs"};
const Texts kJobs{"本次作业", "本次作業", "Jobs of this session"};
const Texts kLog{"记录", "記錄", "Log"};
// The header order must match the row AddJobRow builds: job id, program name, kind, time.
const Texts kJobColumns[] = {{"作业编号", "作業編號", "Job"},
                             {"程序", "程式", "Program"},
                             {"方式", "方式", "Kind"},
                             {"时间", "時間", "Time"}};
const Texts kBackground{"后台处理", "後台處理", "Background"};
const Texts kOnThisComputer{"本机执行", "本機執行", "On this computer"};
const Texts kPeriodic{"周期性", "週期性", "Periodic"};
const Texts kReady{"就绪", "就緒", "Ready"};
// Shown on tree items whose code has no plug-in path; such items are greyed but can still be
// activated.
const Texts kNoPluginTip{"此程序的插件尚未安装", "此程式的外掛尚未安裝",
                         "The plug-in of this program is not installed"};
const Texts kCreated{"%1 已建立", "%1 已建立", "%1 created"};
const Texts kShown{"%1 已显示", "%1 已顯示", "%1 shown"};
const Texts kHidden{"%1 已隐藏", "%1 已隱藏", "%1 hidden"};
const Texts kSubmitted{"%1 已提交作业 %2", "%1 已提交作業 %2", "%1 submitted job %2"};
const Texts kCancelled{"%1 已取消", "%1 已取消", "%1 was cancelled"};
const Texts kClosedWithoutJob{"%1 已关闭，未提交作业", "%1 已關閉，未提交作業",
                              "%1 closed without a job"};
const Texts kCustom{"%1 事件 %2", "%1 事件 %2", "%1 event %2"};
const Texts kSignInTitle{"登录 Halvex", "登入 Halvex", "Sign in to Halvex"};
const Texts kUser{"用户", "用戶", "User"};
const Texts kCompany{"公司", "公司", "Company"};
const Texts kLanguage{"语言", "語言", "Language"};
const Texts kUnknownUser{"用户 %1 不存在或已停用。", "用戶 %1 不存在或已停用。",
                         "There is no active user %1."};
const Texts kUnknownCompany{"公司 %1 不存在。", "公司 %1 不存在。", "There is no company %1."};

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// ---- sign-in ---------------------------------------------------------------

SignIn CheckSignIn(ErpDatabase& erp, const std::string& user, const std::string& company,
                   Language language)
{
    SignIn result;
    ErpStatement u(erp.Db(), "SELECT MA002 FROM QVRMA WHERE MA001 = ?1 AND MA007 = 'Y'");
    u.Bind(1, user);
    // No row means the user code does not exist or its MA007 is not 'Y'; the message is worded in
    // the session language, with the code filled in.
    if (!u.Step())
        throw EProgramError(kUnknownUser.Q(language).arg(Q(user)).toStdString());
    result.UserName = Q(u.Text(0));
    // One name column per language, indexed by int(language), so this array's order has to follow
    // the Language enum; SignInDialog repeats the same mapping.
    static const char* const kNames[] = {"MB002", "MB003", "MB004"};
    ErpStatement c(erp.Db(), std::string("SELECT MB005, ") + kNames[int(language)] +
                                 " FROM QVRMB WHERE MB001 = ?1");
    c.Bind(1, company);
    if (!c.Step())
        throw EProgramError(kUnknownCompany.Q(language).arg(Q(company)).toStdString());
    // MB005 becomes the company's database code; the company name comes from the language's
    // column.
    result.CompanyDb = c.Text(0);
    result.CompanyName = Q(c.Text(1));
    return result;
}

// The dialog's own texts follow the code page passed in, not the one picked in it; choosing
// another language only changes what CodePage() returns.
SignInDialog::SignInDialog(ErpDatabase& erp, const std::string& user, const std::string& company,
                           const std::string& codePage, QWidget* parent)
    : QDialog(parent)
{
    const Language language = LanguageOf(codePage);
    setWindowTitle(kSignInTitle.Q(language));
    m_user = new QComboBox(this);
    ErpStatement users(erp.Db(),
                       "SELECT MA001, MA002, MA005 FROM QVRMA WHERE MA007 = 'Y' ORDER BY MA001");
    // Each entry shows the code, MA002 and MA005 separated by two spaces, while the item data
    // keeps the bare code that User() returns.
    while (users.Step())
        m_user->addItem(Q(users.Text(0) + "  " + users.Text(1) + "  " + users.Text(2)),
                        Q(users.Text(0)));
    // findData gives -1 for an unknown or empty preset code, so std::max falls back to the first
    // entry; with no rows the combo stays empty and User() yields an empty string.
    m_user->setCurrentIndex(std::max(0, m_user->findData(Q(user))));
    m_company = new QComboBox(this);
    static const char* const kNames[] = {"MB002", "MB003", "MB004"};
    ErpStatement companies(erp.Db(), std::string("SELECT MB001, ") + kNames[int(language)] +
                                         " FROM QVRMB ORDER BY MB001");
    while (companies.Step())
        m_company->addItem(Q(companies.Text(0) + "  " + companies.Text(1)), Q(companies.Text(0)));
    m_company->setCurrentIndex(std::max(0, m_company->findData(Q(company))));
    m_language = new QComboBox(this);
    // The item data is the code page string that LanguageOf takes, e.g. "950" for the traditional
    // entry.
    m_language->addItem(QStringLiteral("简体中文 (936)"), QStringLiteral("936"));
    m_language->addItem(QStringLiteral("繁體中文 (950)"), QStringLiteral("950"));
    m_language->addItem(QStringLiteral("English (437)"), QStringLiteral("437"));
    m_language->setCurrentIndex(std::max(0, m_language->findData(Q(codePage))));

    auto* form = new QFormLayout;
    form->addRow(kUser.Q(language), m_user);
    form->addRow(kCompany.Q(language), m_company);
    form->addRow(kLanguage.Q(language), m_language);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Returns the code kept as item data, not the displayed text.
std::string SignInDialog::User() const
{
    return m_user->currentData().toString().toStdString();
}

std::string SignInDialog::Company() const
{
    return m_company->currentData().toString().toStdString();
}

std::string SignInDialog::CodePage() const
{
    return m_language->currentData().toString().toStdString();
}

// ---- the shell --------------------------------------------------------------

ShellWindow::ShellWindow(const HostContext& context, ProgramHost& programs, QWidget* parent)
    : QMainWindow(parent), m_context(context), m_host(programs), m_language(context.Lang())
{
    setObjectName(QStringLiteral("HalvexShell"));
    // An EProgramError from CheckSignIn propagates out of the constructor, so no window is built
    // for an unknown user or company.
    const SignIn signIn =
        CheckSignIn(*context.Erp, context.UserCode, context.CompanyCode, m_language);
    setWindowTitle(
        kTitle.Q(m_language)
            .arg(signIn.CompanyName, Q(context.UserCode) + QLatin1Char(' ') + signIn.UserName));
    resize(900, 640);

    m_programs = new QTreeWidget(this);
    m_programs->setObjectName(QStringLiteral("programs"));
    m_programs->setHeaderHidden(true);
    m_programs->setRootIsDecorated(true);
    auto* programBox = new QGroupBox(kPrograms.Q(m_language), this);
    (new QVBoxLayout(programBox))->addWidget(m_programs);

    m_jobs = new QTreeWidget(this);
    m_jobs->setObjectName(QStringLiteral("jobs"));
    m_jobs->setRootIsDecorated(false);
    m_jobs->setColumnCount(4);
    QStringList headers;
    for (const Texts& column : kJobColumns)
        headers << column.Q(m_language);
    m_jobs->setHeaderLabels(headers);
    // Only the first three columns get fixed widths; the time column takes what is left.
    m_jobs->setColumnWidth(0, 150);
    m_jobs->setColumnWidth(1, 170);
    m_jobs->setColumnWidth(2, 90);
    auto* jobBox = new QGroupBox(kJobs.Q(m_language), this);
    (new QVBoxLayout(jobBox))->addWidget(m_jobs);

    m_log = new QListWidget(this);
    m_log->setObjectName(QStringLiteral("log"));
    auto* logBox = new QGroupBox(kLog.Q(m_language), this);
    (new QVBoxLayout(logBox))->addWidget(m_log);

    // Who works in which company, in which language: also what a screenshot shows.
    auto* banner = new QLabel(this);
    // QLabel detects the leading <b> as rich text, which is why every inserted value is
    // HTML-escaped: a name holding < or & would otherwise be read as markup.
    banner->setObjectName(QStringLiteral("banner"));
    banner->setText(
        QStringLiteral("<b>%1</b>&nbsp;&nbsp;·&nbsp;&nbsp;%2 %3&nbsp;&nbsp;·&nbsp;&nbsp;%4")
            .arg(signIn.CompanyName.toHtmlEscaped(), Q(context.UserCode).toHtmlEscaped(),
                 signIn.UserName.toHtmlEscaped(), Q(context.CompanyDb).toHtmlEscaped()));
    banner->setContentsMargins(8, 6, 8, 2);

    // The inbox reads the same ERP database for this user; its badge goes into the status bar
    // further down.
    m_inbox = new InboxPanel(context.Erp->Db(), context.UserCode,
                             InboxPanel::OutputFolderOfServer(), m_language, this);

    // The right column runs from top to bottom as jobs, inbox, log; the program tree gets 2 parts
    // of the width against 3 for this column.
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(jobBox);
    right->addWidget(m_inbox);
    right->addWidget(logBox);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(programBox);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->addWidget(banner);
    centralLayout->addWidget(split, 1);
    setCentralWidget(central);

    QMenu* menu = menuBar()->addMenu(kProgramMenu.Q(m_language));
    // Enter and a double click in the tree open a program too (itemActivated).
    menu->addAction(kOpen.Q(m_language), this, [this] { OpenCurrent(); });
    QAction* help = menu->addAction(kHelp.Q(m_language), this, [this] { HelpForCurrent(); });
    // F1 reaches HelpForCurrent through this action's shortcut whenever the window is active.
    help->setShortcut(Qt::Key_F1);
    menu->addSeparator();
    menu->addAction(kExit.Q(m_language), this, &QWidget::close);

    connect(m_programs, &QTreeWidget::itemActivated, this, [this] { OpenCurrent(); });
    // ControllerEvent and JobAdded are the ProgramHost signals the shell follows; both handlers
    // wrap their work in qv::Guarded.
    connect(&m_host, &ProgramHost::ControllerEvent, this, &ShellWindow::OnControllerEvent);
    connect(&m_host, &ProgramHost::JobAdded, this, &ShellWindow::OnJob);

    m_status = new QLabel(kReady.Q(m_language), this);
    m_status->setObjectName(QStringLiteral("status"));
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_inbox->Badge());
    LoadPrograms();
}

void ShellWindow::closeEvent(QCloseEvent* event)
{
    // The programs are closed before QMainWindow handles the event, while the shell and its
    // widgets still exist.
    qv::Guarded(nullptr, [this] { m_host.CloseAll(); });
    QMainWindow::closeEvent(event);
}

void ShellWindow::LoadPrograms()
{
    // Per-language name columns for modules and programs, indexed the same way as in CheckSignIn.
    static const char* const kModuleNames[] = {"MA002", "MA003", "MA004"};
    static const char* const kProgramNames[] = {"MB002", "MB006", "MB007"};
    const int l = int(m_language);
    ErpStatement s(m_context.Erp->Db(),
                   std::string("SELECT MA001, ") + kModuleNames[l] + ", MB001, " +
                       kProgramNames[l] + ", MB004 " +
                       "FROM ADMMA JOIN ADMMB ON MB003 = MA001 ORDER BY MA005, MB009");
    // Rows come sorted by MA005 and then MB009. A new module node starts whenever MA001 differs
    // from the previous row's, so the grouping relies on a module's programs arriving next to each
    // other.
    QTreeWidgetItem* module = nullptr;
    std::string moduleCode;
    while (s.Step()) {
        if (!module || s.Text(0) != moduleCode) {
            moduleCode = s.Text(0);
            module = new QTreeWidgetItem(m_programs, {Q(moduleCode + "  " + s.Text(1))});
            module->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            module->setExpanded(true);
        }
        const std::string code = s.Text(2);
        auto* item = new QTreeWidgetItem(module, {Q(code + "  " + s.Text(3))});
        // Only program items carry their code under Qt::UserRole. Module items have none, which is
        // how OpenCurrent and HelpForCurrent tell the two apart.
        item->setData(0, Qt::UserRole, Q(code));
        // MB004 equal to "R" picks the detailed-view icon; any other value picks the plain file
        // icon.
        item->setIcon(0, style()->standardIcon(s.Text(4) == "R" ? QStyle::SP_FileDialogDetailedView
                                                                : QStyle::SP_FileIcon));
        // An empty plug-in path only greys the text and adds the tooltip; the item stays
        // selectable.
        if (ProgramHost::PluginPath(code).empty()) {
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(0, kNoPluginTip.Q(m_language));
        }
    }
}

// Returns the code followed by its name in the session language, e.g. code ABC with name X gives
// "ABC X". Without an ADMMB row it returns only the code.
QString ShellWindow::ProgramName(const std::string& code) const
{
    static const char* const kProgramNames[] = {"MB002", "MB006", "MB007"};
    ErpStatement s(m_context.Erp->Db(), std::string("SELECT ") + kProgramNames[int(m_language)] +
                                            " FROM ADMMB WHERE MB001 = ?1");
    s.Bind(1, code);
    return Q(code) + (s.Step() ? QLatin1Char(' ') + Q(s.Text(0)) : QString());
}

bool ShellWindow::OpenProgram(const std::string& code)
{
    try {
        // Every program the shell opens gets an empty-string Variant as its argument.
        const ProgramHost::Opened opened = m_host.Open(code, qv::Variant(""));
        // The id is recorded before Show so that any controller event Show raises can already be
        // named by OnControllerEvent.
        m_openCodes[opened.Id] = code;
        m_host.Show(opened.Id);
        return true;
    } catch (const std::exception& e) {
        // A program that cannot start is told, never a crash of the shell.
        qv::MessageDlg(QString::fromUtf8(e.what()), qv::mtError, qv::Buttons({qv::mbOK}));
        // The same text stays in the status bar after the message box is closed.
        m_status->setText(QString::fromUtf8(e.what()));
        return false;
    }
}

void ShellWindow::OpenCurrent()
{
    qv::Guarded(nullptr, [this] {
        const QTreeWidgetItem* item = m_programs->currentItem();
        // Acts only on items with a code, so activating a module node does nothing.
        if (item && item->data(0, Qt::UserRole).isValid())
            OpenProgram(item->data(0, Qt::UserRole).toString().toStdString());
    });
}

void ShellWindow::HelpForCurrent()
{
    qv::Guarded(nullptr, [this] {
        const QTreeWidgetItem* item = m_programs->currentItem();
        const std::string code =
            item ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
        // Without a HostUi in the context, or on a module node, nothing happens. Otherwise the
        // page HelpFolder/<en|zh-TW|zh-CN>/<code>.html is passed to OpenHelp as a file URL.
        if (!code.empty() && m_context.Ui)
            m_context.Ui->OpenHelp(
                QUrl::fromLocalFile(
                    QString::fromStdString((m_context.HelpFolder /
                                            (m_language == Language::English       ? "en"
                                             : m_language == Language::Traditional ? "zh-TW"
                                                                                   : "zh-CN") /
                                            (code + ".html"))
                                               .string()))
                    .toString()
                    .toStdString());
    });
}

// Maps the controller event codes this shell knows to a sentence naming the program; any other
// code falls back to kCustom with the number shown.
QString ShellWindow::EventText(const std::string& program, int code, int resultCode,
                               const qv::Variant& resultValue) const
{
    const QString name = ProgramName(program);
    switch (code) {
    case 0x100:
        return kCreated.Q(m_language).arg(name);
    case 0x110:
        return kShown.Q(m_language).arg(name);
    case 0x120:
        return kHidden.Q(m_language).arg(name);
    // For 0x130 the result code decides: 1 reports the job id taken from resultValue, 2 reports a
    // cancel, and anything else a close without a job.
    case 0x130:
        if (resultCode == 1)
            return kSubmitted.Q(m_language)
                .arg(name, QString::fromStdString(qv::VarToStr(resultValue)));
        if (resultCode == 2)
            return kCancelled.Q(m_language).arg(name);
        return kClosedWithoutJob.Q(m_language).arg(name);
    default:
        // arg is applied twice so the name fills %1 and the numeric code fills %2, e.g. code 0x140
        // ends in "event 320".
        return kCustom.Q(m_language).arg(name).arg(code);
    }
}

void ShellWindow::OnControllerEvent(int id, int code, int resultCode,
                                    const qv::Variant& resultValue)
{
    qv::Guarded(nullptr, [&] {
        // Programs opened from this window are named by the code recorded in OpenProgram; others
        // are looked up through ProgramHost.
        const std::string program = m_openCodes.count(id) ? m_openCodes[id] : m_host.Code(id);
        QString text;
        // If building the text from resultValue throws, e.g. when VarToStr cannot convert it, the
        // line is built again with an empty Variant so the event still shows.
        try {
            text = EventText(program, code, resultCode, resultValue);
        } catch (const std::exception&) {
            text = EventText(program, code, resultCode, qv::Variant());
        }
        m_status->setText(text);
        // Only the closing event 0x130 goes to the log, with a time stamp, and it ends the id's
        // entry in m_openCodes; other events only replace the status text.
        if (code == 0x130) {
            m_log->addItem(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + text);
            m_log->scrollToBottom();
            m_openCodes.erase(id);
        }
    });
}

void ShellWindow::OnJob(const SessionJob& job)
{
    qv::Guarded(nullptr, [&] { AddJobRow(job); });
}

void ShellWindow::AddJobRow(const SessionJob& job)
{
    // A Method other than "Request" means the job ran on this computer; a Request is shown as
    // Periodic or else Background.
    const Texts& kind = job.Method != "Request" ? kOnThisComputer
                        : job.Periodic          ? kPeriodic
                                                : kBackground;
    auto* item = new QTreeWidgetItem(
        m_jobs, {Q(job.JobId), ProgramName(job.Program), kind.Q(m_language), job.At});
    m_jobs->scrollToItem(item);
}

} // namespace halvex::host
