// INSP12S.so: the inspection report's server library. Its controller takes
// the parameter array of a run, selects the inspection records the
// conditions allow from the company database and writes the report: a PDF
// file, a web page, or a print on the default printer, as the job asks.
// The same library runs in the client's process (direct query, design, web
// report) and in the report server's runner.
#include "outside/INSP12S/InspectionReport.h"

#include "forms/base/SvrController.h"
#include "server/ServerSettings.h"
#include "server/dmReportCounter.h"

#include "env/HalvexIni.h"
#include "env/ReportsFolder.h"
#include "platform/core/DateTime.h"
#include "platform/core/OleObjects.h"
#include "platform/core/SocketConnection.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <cups/cups.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qv::Variant;

constexpr int kOutputFile = 1, kOutputWeb = 2, kOutputPrint = 4;
constexpr std::size_t kPartBytes = 4 << 20; // one StoreOutput call at most

// The run as the parameter array gives it.
struct RunParams
{
    std::string JobId, ExtName, CompanyCode, UserCode, CompanyDb, Kind, Suffix, UICodePage = "936";
    Variant Values;
    bool DirectQuery = false;
    std::string DataLimit;
};

std::string TextAt(const Variant& a, int i)
{
    return i <= a.HighBound() && !a[i].IsArray() ? a[i].ToString() : std::string();
}

RunParams ReadParams(const Variant& p)
{
    if (!p.IsArray() || p.DimCount() != 1 || p.LowBound() != 0 ||
        (p.HighBound() != 11 && p.HighBound() != 12 && p.HighBound() != 6))
        throw insp12s::EReportError(
            "INSP12S expects a parameter array 0..12, 0..11 or 0..6, found another value");
    RunParams r;
    if (p.HighBound() >= 11) {
        // [job, ExtName, company, user, company database, values, 1, kind,
        //  job day + run, product code, direct query flag, UICodePage,
        //  the user's data limit (the report server's runs)]
        r.JobId = TextAt(p, 0);
        r.ExtName = TextAt(p, 1);
        r.CompanyCode = TextAt(p, 2);
        r.UserCode = TextAt(p, 3);
        r.CompanyDb = TextAt(p, 4);
        r.Values = p[5];
        r.Kind = TextAt(p, 7);
        r.Suffix = TextAt(p, 8);
        r.DirectQuery = !p[10].IsArray() && p[10].ToInt() == 1;
        if (!TextAt(p, 11).empty())
            r.UICodePage = TextAt(p, 11);
        if (p.HighBound() >= 12) {
            if (p[12].IsArray())
                throw insp12s::EReportError("INSP12S expects the data limit as a text");
            r.DataLimit = p[12].ToString();
        }
    } else {
        // [job, company, user, values, company database, job day + run, product code]
        r.JobId = TextAt(p, 0);
        r.CompanyCode = TextAt(p, 1);
        r.UserCode = TextAt(p, 2);
        r.Values = p[3];
        r.CompanyDb = TextAt(p, 4);
        r.Suffix = TextAt(p, 5);
        r.Kind = "B";
    }
    return r;
}

// The report server that keeps the job: the one of the process running this
// library when it offers itself, else the one the client configuration
// names (in this process for 127.0.0.1, else through the socket). A server
// reached through the socket keeps no outputs of a client's own run.
class ReportServer
{
public:
    ReportServer()
    {
        try {
            m_server = qv::CreateOleObject(halvex::server::kRunnerServerProgId);
            return;
        } catch (const std::exception&) {
        }
        const qv::THalvexIniC client;
        if (client.Servers.IsArray() && client.Servers.DimCount() == 2 &&
            client.Servers.ElementCount() > 0) {
            const int first = client.Servers.Bounds(2).Low;
            m_connection.Address = client.Servers.At(0, first).ToString();
            m_connection.Port = client.Servers.At(1, first).ToInt();
        } else {
            m_connection.Address = "127.0.0.1";
        }
        m_connection.ServerName = halvex::server::kReportCounterProgId;
        if (m_connection.Address == "127.0.0.1")
            m_server = qv::CreateOleObject(halvex::server::kReportCounterProgId);
        else {
            m_connection.Open();
            m_server = m_connection.AppServer();
            m_storesOutputs = false;
        }
    }
    bool StoresOutputs() const { return m_storesOutputs; }
    Variant Call(const char* name, std::vector<Variant> args)
    {
        return m_server->Call(name, std::move(args));
    }

    void Store(const std::string& jobId, const fs::path& file, const std::string& name)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw insp12s::EReportError("The output " + file.string() + " cannot be read");
        std::string part(kPartBytes, '\0');
        bool append = false;
        for (;;) {
            in.read(part.data(), static_cast<std::streamsize>(part.size()));
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            const bool last = in.eof() || got < part.size();
            const std::string answer =
                Call("StoreOutput",
                     {jobId, name, Variant::FromBytes(part.substr(0, got)), append, last})
                    .ToString();
            if (!answer.empty())
                throw insp12s::EReportError(answer);
            if (last)
                return;
            append = true;
        }
    }

private:
    qv::TSocketConnection m_connection;
    qv::DispatchPtr m_server;
    bool m_storesOutputs = true;
};

// A private folder for the files while they are written; removed after.
class WorkFolder
{
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "insp12s-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw insp12s::EReportError("No folder for the report's files can be made in " +
                                        fs::temp_directory_path().string());
        m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

#if defined(__SANITIZE_ADDRESS__)
// The print system keeps state for the process's life (per thread, and in
// the modules it loads on first use) that the leak checker would report as
// ours.
struct PrintSystemAllocations
{
    PrintSystemAllocations() { __lsan_disable(); }
    ~PrintSystemAllocations() { __lsan_enable(); }
};
#else
struct PrintSystemAllocations
{
};
#endif

// Prints the PDF on the default printer; the error text, empty when sent.
std::string PrintFile(const fs::path& pdf, const std::string& title)
{
    [[maybe_unused]] const PrintSystemAllocations notOurs;
    const char* printer = cupsGetDefault();
    if (!printer || !*printer)
        return "Direct print: there is no default printer (" + std::string(cupsLastErrorString()) +
               ")";
    if (cupsPrintFile(printer, pdf.c_str(), title.c_str(), 0, nullptr) == 0)
        return "Direct print on " + std::string(printer) + " failed: " + cupsLastErrorString();
    return {};
}

// Whether this process shows windows on a desktop, whose programs may open
// files.
bool HasDesktop()
{
    return QGuiApplication::instance() &&
           QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

// What a periodic run's report is compared with, as the report server that
// keeps the job says; none for other runs, and for a server that keeps no
// earlier runs (a client's own run, a server without the call).
std::shared_ptr<reportsheet::RowComparison> ComparisonOfRun(ReportServer& server,
                                                            const RunParams& p)
{
    if (!server.StoresOutputs())
        return nullptr;
    Variant answer;
    try {
        answer = server.Call("PreviousRunRows", {p.JobId, p.Suffix});
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!answer.IsArray() || answer.ElementCount() < 2)
        return nullptr;
    const std::string basis = answer[answer.LowBound()].ToString();
    if (basis == "first")
        return std::make_shared<reportsheet::RowComparison>(reportsheet::ChangeBasis::FirstRun);
    if (basis == "kept") {
        try {
            return std::make_shared<reportsheet::RowComparison>(
                reportsheet::ChangeBasis::Compared,
                reportsheet::ReadKeptRows(answer[answer.LowBound() + 1].ToString()));
        } catch (const std::exception&) {
            // Gone while it was read: as if purged.
        }
    }
    return std::make_shared<reportsheet::RowComparison>(reportsheet::ChangeBasis::PreviousGone);
}

// Whether the desktop has a program for PDF files: handing a file to the
// desktop where it has none opens nothing and says nothing.
bool DesktopOpensPdf()
{
    if (!HasDesktop())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("application/pdf")});
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

// "The report was written to FILE but cannot be opened: WHY" in the user's
// language.
std::string CannotOpenText(const std::string& codePage, const fs::path& file,
                           const std::string& why)
{
    const char* text = codePage == "437"   ? "The report was written to %1 but cannot be opened: %2"
                       : codePage == "950" ? "報表已寫入 %1，但無法開啟：%2"
                                           : "报表已写入 %1，但无法打开：%2";
    return QString::fromUtf8(text)
        .arg(QString::fromStdString(file.string()), QString::fromStdString(why))
        .toStdString();
}

// The direct query's report for the user: kept in the job's folder of the
// user's reports folder and opened in the desktop's PDF viewer, else in the
// job-queue viewer. Answers what went wrong, empty when it is open.
std::string KeepAndOpen(const fs::path& pdf, const RunParams& p)
{
    const fs::path mine = qv::JobReportsFolder(p.JobId) / pdf.filename();
    // The workspace's own report server may have kept it right there: the
    // copy goes beside under a hidden name and takes its place in one step.
    const fs::path part = mine.parent_path() / ("." + mine.filename().string() + ".copying");
    std::error_code error;
    fs::create_directories(mine.parent_path(), error);
    if (!error)
        fs::copy_file(pdf, part, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(part, mine, error);
    if (error) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return CannotOpenText(p.UICodePage, mine, error.message());
    }
    const QString file = QString::fromStdString(mine.string());
    if (DesktopOpensPdf() && QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return {};
    try {
        const qv::DispatchPtr viewer = qv::CreateOleObject("QueueManagerC.Class1");
        if (viewer->Call("OpenFile", {mine.string(), p.UserCode, p.JobId}).ToInt() == 0)
            return {};
        return CannotOpenText(p.UICodePage, mine, viewer->Call("LastError", {}).ToString());
    } catch (const std::exception& e) {
        return CannotOpenText(p.UICodePage, mine, e.what());
    }
}

class TInsp12SController final : public qv::TSvrController
{
public:
    void GetErrorText(std::string& text) override { text = m_error; }
    void Execute(const Variant& params) override
    {
        m_error.clear();
        try {
            Run(params);
        } catch (const std::exception& e) {
            m_error = e.what();
        }
        if (!m_error.empty())
            throw insp12s::EReportError(m_error);
    }

private:
    void Run(const Variant& params)
    {
        if (!QGuiApplication::instance())
            throw insp12s::EReportError(
                "INSP12S needs the process's Qt application object to draw its reports");
        const RunParams p = ReadParams(params);
        const halvex::server::ServerSettings settings =
            halvex::server::LoadServerSettings(halvex::server::ServerConfigPath());

        insp12s::ReportInput input;
        input.ErpDatabase = halvex::server::CompanyDatabaseFile(settings, p.CompanyDb);
        input.CompanyCode = p.CompanyCode;
        input.UICodePage = p.UICodePage;
        input.OptionValues = p.Values;
        input.Limit = halvex::host::DataLimit::Parse(p.DataLimit);
        input.Now = qv::Now();

        // The job says which outputs; a run without one writes the PDF.
        int outputs = kOutputFile;
        std::unique_ptr<ReportServer> server;
        if (!p.JobId.empty()) {
            server = std::make_unique<ReportServer>();
            const Variant request = server->Call("JobRequest", {p.JobId});
            if (request.IsArray() && request.HighBound() >= 1) {
                const Variant& env = request[0];
                if (env.IsArray() && env.HighBound() >= 13 && !env[13].IsArray())
                    outputs = env[13].ToInt();
                input.OptionLabels = request[1];
            }
            input.Comparison = ComparisonOfRun(*server, p);
        }
        if (qv::SameTextAscii(p.Kind, "CR"))
            outputs |= kOutputWeb; // the web view serves the page
        if (p.DirectQuery)
            outputs |= kOutputFile;

        // The outputs are named after the job's main-table key.
        const std::string key = "INSP12" + p.JobId + p.Suffix + p.ExtName;
        if (!halvex::server::IsValidOutputName(key + ".html"))
            throw insp12s::EReportError(
                "\"" + key +
                "\" cannot name a report: the job, run and extension name may "
                "hold letters, digits, '.', '_' and '-' only");
        const WorkFolder work;
        const bool wantPdf = outputs & (kOutputFile | kOutputPrint);
        const fs::path pdf = work.Path() / (key + ".pdf");
        const fs::path html = work.Path() / (key + ".html");
        // The rows for spreadsheets go with every report the server keeps.
        const fs::path csv = work.Path() / (key + ".csv");
        insp12s::WriteInspectionReport(input, wantPdf ? pdf.string() : std::string(),
                                       outputs & kOutputWeb ? html.string() : std::string(),
                                       server && server->StoresOutputs() ? csv.string()
                                                                         : std::string());

        std::string printError;
        if (outputs & kOutputPrint)
            printError = PrintFile(pdf, key);
        if (server && server->StoresOutputs()) {
            if (outputs & kOutputFile)
                server->Store(p.JobId, pdf, pdf.filename().string());
            if (outputs & kOutputWeb)
                server->Store(p.JobId, html, html.filename().string());
            server->Store(p.JobId, csv, csv.filename().string());
        }
        std::string openError;
        if (p.DirectQuery && (outputs & kOutputFile))
            openError = KeepAndOpen(pdf, p);
        if (!printError.empty())
            throw insp12s::EReportError(printError +
                                        (openError.empty() ? std::string() : "\n" + openError));
        if (!openError.empty())
            throw insp12s::EReportError(openError);
    }

    std::string m_error;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qv::TSvrController* GetSvrController()
{
    return new TInsp12SController();
}
