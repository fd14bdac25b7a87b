// Seeing a report at once: the direct query, the report design and the web
// report. Each builds the job request, registers the run with the report
// server when it is to be kept, runs the program's server library in this
// process and opens the result in the job-queue viewer or a browser.
#include "forms/report/BaseRpt.h"

#include "forms/base/HostServices.h"
#include "forms/base/RunningWinC.h"
#include "forms/report/WebReportOpener.h"
#include "platform/core/DateTime.h"
#include "platform/core/OleObjects.h"
#include "platform/vcl/BitBtn.h"

#include <QUrl>

#include <unistd.h>

#include <curl/curl.h>

namespace qv {

namespace {

Variant Text(const QString& text)
{
    // The QString becomes a UTF-8 std::string Variant.
    return Variant(text.toStdString());
}

QString TextOf(const Variant& value)
{
    try {
        // A Variant that cannot be converted yields an empty string, so callers treat it like an
        // empty answer.
        return QString::fromStdString(value.ToString());
    } catch (const std::exception&) {
        return {};
    }
}

// Enables the button again however the handler ends.
class ButtonBusy
{
public:
    // The button is disabled on construction. Copying is deleted so that only one object
    // re-enables it.
    explicit ButtonBusy(TControl* button) : m_button(button) { m_button->SetEnabled(false); }
    ~ButtonBusy() { m_button->SetEnabled(true); }
    ButtonBusy(const ButtonBusy&) = delete;
    ButtonBusy& operator=(const ButtonBusy&) = delete;

private:
    TControl* m_button;
};

// The body of the probe's answer is not needed.
size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    // Returning the full byte count tells libcurl the chunk was handled; any other value would
    // abort the transfer as a write error.
    return size * count;
}

} // namespace

QString TfrmBaseRpt::ComputerName()
{
    // The zeroed buffer and the one-byte shorter length keep the name null-terminated even if
    // truncated. A failure or empty name gives "Unknown". The result is cut to 15 characters, so
    // "build-server-01-east" becomes "build-server-01".
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return QStringLiteral("Unknown");
    return QString::fromLocal8Bit(name).left(15);
}

// ---- direct query ----------------------------------------------------------------------

void TfrmBaseRpt::btnQueryClick(TObject*)
{
    ButtonBusy busy(btnQuery);
    // On failure the handler returns, and busy re-enables the button.
    if (!BuildConditions())
        return;
    // Stays empty when runs are not logged, so the derived id passed on is just "0001".
    QString jobId;
    // A program whose runs are logged registers its direct queries too.
    if (WantLog()) {
        try {
            // Conditions take the server form for the request and the local-run form before
            // running; both conversions happen only when logging.
            Conditions = ConditionsForServer(Conditions);
            jobId = TextOf(OleCall(AppServer, "Request1", {Conditions, Text(ComputerName())}));
        } catch (const std::exception& e) {
            AddErrorText(QString::fromUtf8(e.what()));
            // A failed registration does not stop the query. The run gets jobId "ERROR", whose
            // first 8 characters are the whole word, so the derived id is "ERROR0001".
            jobId = QStringLiteral("ERROR");
        }
    }
    try {
        if (WantLog())
            Conditions = ConditionsForLocalRun(Conditions);
        RunReportProgram(jobId);
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        ShowFailedReason();
        return;
    }
    // What the server library reported is shown once it is done.
    if (!QString(MessageTextLog).remove(QLatin1Char(';')).trimmed().isEmpty())
        ShowDialog(TextOf(QvConverter()->ConvertUIVariant(Text(MessageTextLog))), mtInformation,
                   Buttons({mbOK}));
}

void TfrmBaseRpt::RunReportProgram(const QString& jobId)
{
    // The last argument derives a second id from the job id, e.g. "AB12CD34EF" gives
    // "AB12CD340001".
    RunServerProgram(jobId, ProgramCode, ExtName, CompanyCode, UserCode, ServerProgID, ProgramKind,
                     CompanyDb, Conditions[2], 1, jobId.left(8) + QStringLiteral("0001"));
}

void TfrmBaseRpt::ShowFailedReason()
{
    // The localized lead text is followed by a carriage return and the server library's message
    // log, then converted for the UI.
    const QString text = LocalText(QStringLiteral("TfrmBaseRpt"), QStringLiteral("sFailedReason"),
                                   QStringLiteral("产生报表失败! 原因: ")) +
                         QLatin1Char('\r') + MessageTextLog;
    ShowDialog(TextOf(QvConverter()->ConvertUIVariant(Text(text))), mtError, Buttons({mbOK}));
}

// ---- design --------------------------------------------------------------------------------

bool TfrmBaseRpt::RegisterAndRun(QString& jobId, const QString& runKind)
{
    // Returns false only when the run itself throws.
    try {
        Conditions = ConditionsForServer(Conditions);
        jobId = TextOf(OleCall(AppServer, "Request1", {Conditions, Text(ComputerName())}));
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        jobId = QStringLiteral("ERROR");
    }
    // The comparison ignores case, so "error" from the server counts too.
    if (jobId.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0) {
        QString description;
        try {
            // If the description cannot be fetched, the exception text is shown instead.
            description = TextOf(OleCall(AppServer, "ErrorDescript"));
        } catch (const std::exception& e) {
            description = QString::fromUtf8(e.what());
        }
        ShowMessages(TextOf(
            QvConverter()->ConvertUIVariant(Text(QStringLiteral("E;000013;") + description))));
        return true;
    }
    // The job counts as submitted only after registration succeeded and before the run starts.
    JobSubmitted = 1;
    JobResult = Text(jobId);
    try {
        Conditions = ConditionsForLocalRun(Conditions);
        // A registered run is no design run of the option texts.
        OptionTextsFilled = false;
        // ProgramKind is overwritten with runKind. btnDesignClick passes ProgramKind itself, and
        // the web handler restores it afterwards.
        ProgramKind = runKind;
        RunReportProgram(jobId);
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        ShowFailedReason();
        return false;
    }
    return true;
}

void TfrmBaseRpt::btnDesignClick(TObject*)
{
    ButtonBusy busy(btnDesign);
    if (!BuildConditions())
        return;
    QString jobId;
    if (!RegisterAndRun(jobId, ProgramKind))
        return;
    // The order is status, then busy window, viewer and close. OpenInQueueViewer catches its own
    // std::exception errors, so the busy window is closed on its ordinary failures.
    UpdateStatus(jobId);
    ShowBusyWindow();
    OpenInQueueViewer(jobId);
    CloseBusyWindow();
}

void TfrmBaseRpt::UpdateStatus(const QString& jobId)
{
    try {
        // Sends the job id, the message log and the current time.
        std::vector<Variant> args{Text(jobId), Text(MessageTextLog), Variant::FromDate(Now())};
        OleCallRef(AppServer, "UpdateStatus1", args);
    } catch (const std::exception&) {
        // The status line is a courtesy: the report opens without it.
    }
}

void TfrmBaseRpt::ShowBusyWindow()
{
    // The busy window is created once with this form as owner and reused on later runs.
    if (!RunningWin)
        RunningWin = new TfrmRunningWinC(this);
    RunningWin->Show();
    RunningWin->Repaint();
    RunningWin->SetRunning(true);
}

void TfrmBaseRpt::CloseBusyWindow()
{
    // Does nothing if the window was never created.
    if (!RunningWin)
        return;
    RunningWin->SetRunning(false);
    RunningWin->Hide();
}

void TfrmBaseRpt::OpenInQueueViewer(const QString& jobId)
{
    Variant viewer;
    try {
        viewer = Variant(CreateOleObject("QueueManagerC.Class1"));
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        ShowDialog(LocalText(QStringLiteral("TfrmBaseRpt"), QStringLiteral("sFailedRunJobQ"),
                             QStringLiteral("启动队列管理员失败! ")),
                   mtError, Buttons({mbOK}));
        return;
    }
    // Starts at -1, so an exception shows the failure dialog just as any nonzero answer does; only
    // 0 counts as opened.
    int opened = -1;
    try {
        // The job is described by its id, the derived id, the user and the product code, then
        // wrapped with the user and true.
        const Variant job =
            Variant::ArrayOf({Text(jobId), Text(jobId.left(8) + QStringLiteral("0001")),
                              Text(UserCode), Variant(ProductCode)});
        opened =
            OleCall(viewer, "OpenReport", {Variant::ArrayOf({job, Text(UserCode), Variant(true)})})
                .ToInt();
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
    }
    if (opened != 0)
        ShowDialog(LocalText(QStringLiteral("TfrmBaseRpt"), QStringLiteral("sFailedOpenRep"),
                             QStringLiteral("开启报表失败! ")),
                   mtError, Buttons({mbOK}));
}

// ---- the web report ------------------------------------------------------------------------

void TfrmBaseRpt::btnWebDesignClick(TObject*)
{
    if (!btnWebDesign)
        return;
    ButtonBusy busy(btnWebDesign);
    // The destructor resets ProgramKind to "R" on every exit, including a failed BuildConditions
    // or an exception. This undoes the "CR" set by RegisterAndRun. Declared after busy, it runs
    // before the button is enabled again.
    struct KindBack
    {
        QString& Kind;
        ~KindBack() { Kind = QStringLiteral("R"); }
    } kindBack{ProgramKind};
    if (!BuildConditions())
        return;
    QString jobId;
    // The server library renders for the web when it runs as "CR".
    if (!RegisterAndRun(jobId, QStringLiteral("CR")))
        return;
    UpdateStatus(jobId);
    ShowBusyWindow();
    OpenWebAddress(jobId);
    CloseBusyWindow();
}

QString TfrmBaseRpt::WebReportAddress(const QString& site, const QString& jobId,
                                      const QDateTime& moment, const QString& token) const
{
    const QString codePage = UICodePage();
    // Code page 437 maps to "en", 936 to "zh-CHS", and any other to "zh-CHT".
    const QString culture = codePage == QLatin1String("437")   ? QStringLiteral("en")
                            : codePage == QLatin1String("936") ? QStringLiteral("zh-CHS")
                                                               : QStringLiteral("zh-CHT");
    // For example, ProgramCode "INSP12" and jobId "AB12CD34EF" give "INSP12AB12CD34EFAB12CD340001"
    // followed by ExtName.
    const QString mainTable =
        ProgramCode + jobId + jobId.left(8) + QStringLiteral("0001") + ExtName;
    // Codes and names are the user's data: a "&", "=", "#" or blank in one of
    // them must not cut or add a parameter, so each value is percent-encoded
    // (plain letters and digits stay as they are; the report view decodes).
    const auto value = [](const QString& text) {
        // For example "A&B C" becomes "A%26B%20C".
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // Culture, the quoted IsPageBreak value and SendKey are fixed or generated, so they are added
    // without encoding. SendKey is local time down to the second.
    QStringList items = {
        QStringLiteral("UserID=") + value(UserCode),
        QStringLiteral("CompanyID=") + value(CompanyCode),
        QStringLiteral("DbName=") + value(CompanyDb),
        QStringLiteral("Culture=") + culture,
        QStringLiteral("ReportID=") + value(ProgramCode),
        QStringLiteral("ExtName=") + value(ExtName),
        QStringLiteral("MainTable=") + value(mainTable),
        QStringLiteral("IsPageBreak='N'"),
        QStringLiteral("SendKey=") + moment.toString(QStringLiteral("yyyyMMddHHmmss")),
    };
    // The token is added only when non-empty, so a server without tokens gets an address without
    // Token.
    if (!token.isEmpty())
        items << QStringLiteral("Token=") + value(token);
    // The site is prepended unchanged. An empty site leaves an address starting with "/Server".
    return site + QStringLiteral("/Server/ReportView.aspx?") + items.join(QLatin1Char('&'));
}

QString TfrmBaseRpt::WebReportToken(const QString& jobId)
{
    // A report server without the call serves its web view without tokens;
    // one that refuses it answers "not found" on the page itself.
    try {
        // Any failure of the call yields an empty token.
        return TextOf(OleCall(AppServer, "ReportViewToken", {Text(jobId)}));
    } catch (const std::exception&) {
        return {};
    }
}

// Performs a real GET of the full report address and discards the body. Without
// CURLOPT_FAILONERROR an HTTP error page still returns CURLE_OK, so only transport failures such
// as DNS, connection or timeout count as unreachable.
bool TfrmBaseRpt::ProbeAddress(const QString& address, QString& error, long timeoutSeconds)
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = QStringLiteral("libcurl could not start a request");
        return false;
    }
    const QByteArray url = address.toUtf8();
    // The zeroed buffer lets the code tell whether libcurl wrote a reason; if it did not, the
    // generic text for the code is used.
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK)
        return true;
    error = QString::fromUtf8(reason[0] ? reason : curl_easy_strerror(code));
    return false;
}

void TfrmBaseRpt::OpenWebReport(const QString& address)
{
    OpenAddressInBrowser(address);
}

void TfrmBaseRpt::OpenWebAddress(const QString& jobId)
{
    bool failed = false;
    try {
        Variant record;
        // The site is the first element of record when it is a non-empty array.
        if (!CheckField(QStringLiteral("CMSMA"), QStringLiteral("02"), QStringLiteral("N"), -1,
                        record, Variant::ArrayOf({Variant("")}))) {
            ShowDialog(QStringLiteral(
                           "WebReportSiteUrl not Exists, Please Check the table WebReportConfig"),
                       mtError, Buttons({mbOK}));
            // A missing site shows its own dialog and then the generic open-failure dialog too. An
            // unreachable address shows only its own.
            failed = true;
        } else {
            const QString site = record.IsArray() && record.ElementCount() > 0
                                     ? TextOf(record[record.LowBound()])
                                     : QString();
            const QString address =
                WebReportAddress(site, jobId, QDateTime::currentDateTime(), WebReportToken(jobId));
            QString reason;
            if (!ProbeAddress(address, reason)) {
                AddErrorText(reason);
                ShowDialog(LocalText(QStringLiteral("TfrmBaseRpt"), QStringLiteral("sFailedReason"),
                                     QStringLiteral("web报表网址配置不正确或无法访问！")) +
                               QLatin1Char('\r') + MessageTextLog,
                           mtError, Buttons({mbOK}));
            } else {
                OpenWebReport(address);
            }
        }
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed)
        ShowDialog(LocalText(QStringLiteral("TfrmBaseRpt"), QStringLiteral("sFailedOpenRep"),
                             QStringLiteral("开启报表失败! ")),
                   mtError, Buttons({mbOK}));
}

} // namespace qv
