/*
 * Loads report plug-ins by program code from the configured plug-in folders, takes a controller
 * from each library's GetController export and keeps it in a map under a session number that only
 * grows. Open sets the controller's Manager and OnEvent before calling Initialize, and the
 * controller's events come back out as signals. The form-destroyed event queues a Close, so the
 * controller is freed outside its own callback. Close removes the entry before freeing the
 * controller, and CloseAll repeats it until the map is empty. Separately, report server calls that
 * answer with a job identification are kept as session jobs and announced.
 */
#include "host/ProgramHost.h"

#include "host/HostServices.h"
#include "host/ReportServer.h"

#include "env/HalvexIni.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/Library.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Form.h"
#include "plugin/DLLFunc.h"

#include <QDateTime>
#include <QWidget>

#include <filesystem>

namespace halvex::host {

namespace {

// Each message has three texts and Texts.Q picks the one for the session language; here the
// placeholders take the program code, the expected file name and the searched folders joined with
// "; ".
const Texts kNoPlugin{"程序 %1 的插件 %2 不在插件目录中（%3）。",
                      "程式 %1 的外掛 %2 不在外掛目錄中（%3）。",
                      "The plug-in %2 of program %1 is not in the plug-in folder (%3)."};
const Texts kCannotLoad{"插件 %1 无法载入：%2", "外掛 %1 無法載入：%2",
                        "The plug-in %1 cannot be loaded: %2"};
const Texts kNoExport{"%1 没有导出 GetController，不是报表插件。",
                      "%1 沒有匯出 GetController，不是報表外掛。",
                      "%1 has no export GetController: it is not a report plug-in."};
const Texts kRefused{"程序 %1 无法启动：%2", "程式 %1 無法啟動：%2", "Program %1 cannot start: %2"};

// Plug-ins stay loaded for the life of the process: a form's classes and
// the controller's code must outlive every object the program handed out.
std::shared_ptr<qv::Library> LoadPlugin(const std::string& path)
{
    // Each path maps to one library, shared by every program that opens it. If Library::Open
    // throws, the map keeps an empty entry and the next call for that path tries again.
    static std::map<std::string, std::shared_ptr<qv::Library>> loaded;
    auto& library = loaded[path];
    if (!library)
        library = qv::Library::Open(path);
    return library;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Initialized is true only when Initialize returned 0, and Show will not show the form otherwise.
struct ProgramHost::Program
{
    std::string Code;
    std::shared_ptr<qv::Library> Library;
    std::unique_ptr<qv::TDLLBaseController> Controller;
    bool Initialized = false;
};

ProgramHost::ProgramHost(const HostContext& context, qv::Variant manager, QWidget* shellWindow)
    : m_context(context), m_manager(std::move(manager)), m_shellWindow(shellWindow)
{
}

ProgramHost::~ProgramHost()
{
    CloseAll();
}

// The folders are tried in configuration order and the first one holding <code>C.so wins, so
// program AB looks for ABC.so in each. With the error_code overload, a folder that cannot be
// inspected counts as not having the file instead of throwing.
std::string ProgramHost::PluginPath(const std::string& code)
{
    const std::string file = code + "C.so";
    for (const std::string& folder : qv::THalvexIniC().WorkDLLPaths) {
        std::error_code error;
        const std::filesystem::path candidate = std::filesystem::path(folder) / file;
        if (std::filesystem::exists(candidate, error))
            return candidate.string();
    }
    return {};
}

ProgramHost::Opened ProgramHost::Open(const std::string& code, const qv::Variant& hostValue)
{
    const Language language = m_context.Lang();
    const std::string path = PluginPath(code);
    if (path.empty()) {
        std::string folders;
        for (const std::string& folder : qv::THalvexIniC().WorkDLLPaths)
            folders += (folders.empty() ? "" : "; ") + folder;
        throw EProgramError(
            kNoPlugin.Q(language).arg(Q(code), Q(code + "C.so"), Q(folders)).toStdString());
    }
    // Any throw before the program is placed in the map destroys it here, so nothing stays open;
    // only the library remains in LoadPlugin's cache.
    auto program = std::make_unique<Program>();
    program->Code = code;
    try {
        program->Library = LoadPlugin(path);
    } catch (const std::exception& e) {
        throw EProgramError(
            kCannotLoad.Q(language).arg(Q(path), QString::fromUtf8(e.what())).toStdString());
    }
    const auto getController = program->Library->Function<GetControllerFunc>("GetController");
    if (!getController)
        throw EProgramError(kNoExport.Q(language).arg(Q(path)).toStdString());
    try {
        program->Controller.reset(getController());
    } catch (const std::exception& e) {
        throw EProgramError(
            kRefused.Q(language).arg(Q(code), QString::fromUtf8(e.what())).toStdString());
    }
    if (!program->Controller)
        throw EProgramError(
            kRefused.Q(language).arg(Q(code), QStringLiteral("GetController")).toStdString());

    // Numbers are never reused, so a FreeLater queued for a closed program cannot reach a later
    // one, and the highest key in the map is always the newest open program.
    const int id = m_nextId++;
    qv::TDLLBaseController* controller = program->Controller.get();
    controller->Manager = m_manager;
    controller->OnEvent = [this, id](int eventCode, qv::TDLLBaseController* sender) {
        emit ControllerEvent(id, eventCode, sender->ResultCode, sender->ResultValue);
        if (eventCode == qv::kEventFormDestroyed)
            FreeLater(id);
    };
    // The program is stored before Initialize, so events raised during Initialize and the Close in
    // the failure path both find it.
    m_programs[id] = std::move(program);

    const long long window = m_shellWindow ? static_cast<long long>(m_shellWindow->winId()) : 0;
    const qv::Variant params = qv::Variant::ArrayOf(
        {m_context.UserCode, m_context.CompanyCode, m_context.CompanyDb, window, hostValue});
    Opened opened;
    opened.Id = id;
    try {
        opened.InitializeResult = controller->Initialize(params);
        // A nonzero result does not raise: the program stays open with Initialized false and the
        // caller gets the result. FreeLater only queues its Close, so the entry is still here even
        // if the form destroyed itself during Initialize.
        m_programs[id]->Initialized = opened.InitializeResult == 0;
    } catch (const std::exception& e) {
        Close(id);
        throw EProgramError(
            kRefused.Q(language).arg(Q(code), QString::fromUtf8(e.what())).toStdString());
    }
    controller->GetVersion(opened.Version);
    return opened;
}

void ProgramHost::Show(int id)
{
    const auto it = m_programs.find(id);
    if (it == m_programs.end())
        return;
    // A form that could not initialise has shown why and closes itself.
    qv::TDLLBaseController* controller = it->second->Controller.get();
    if (it->second->Initialized && !controller->IsEmpty())
        controller->SetVisible(true);
}

qv::TDLLBaseController* ProgramHost::Controller(int id) const
{
    const auto it = m_programs.find(id);
    return it == m_programs.end() ? nullptr : it->second->Controller.get();
}

// Goes from the native handle the controller reports to the Qt widget with that id, then to the
// TForm wrapping it. The result is null when the widget is unknown or is not a form.
qv::TForm* ProgramHost::Form(int id) const
{
    qv::TDLLBaseController* controller = Controller(id);
    if (!controller || controller->IsEmpty())
        return nullptr;
    QWidget* window = QWidget::find(WId(controller->GetHandle()));
    return window ? qobject_cast<qv::TForm*>(qv::TControl::FromWidget(window)) : nullptr;
}

std::string ProgramHost::Code(int id) const
{
    const auto it = m_programs.find(id);
    return it == m_programs.end() ? std::string() : it->second->Code;
}

int ProgramHost::Current() const
{
    // Keys grow with each Open, so the last key is the most recently opened program that is still
    // open.
    return m_programs.empty() ? 0 : m_programs.rbegin()->first;
}

void ProgramHost::Close(int id)
{
    const auto it = m_programs.find(id);
    // A second Close of the same number ends here, for example a queued FreeLater that runs after
    // an explicit Close.
    if (it == m_programs.end())
        return;
    // Out of the list first: freeing the controller frees its form, whose
    // last event arrives while this runs.
    std::unique_ptr<Program> program = std::move(it->second);
    m_programs.erase(it);
    program->Controller.reset();
    emit ProgramClosed(id);
}

void ProgramHost::CloseAll()
{
    // Close erases the entry, so each pass takes the first key afresh instead of holding an
    // iterator across the erase. The loop ends when the map is empty.
    while (!m_programs.empty())
        Close(m_programs.begin()->first);
}

// A program that was already closed by the time the queued call runs is simply not found by Close.
void ProgramHost::FreeLater(int id)
{
    // Not from inside the controller's own event.
    QMetaObject::invokeMethod(
        this, [this, id] { Close(id); }, Qt::QueuedConnection);
}

void ProgramHost::AddJob(SessionJob job)
{
    // A job without a time gets the current local time, for example 14:05:09.
    if (job.At.isEmpty())
        job.At = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    m_jobs.push_back(job);
    // The signal passes the stored copy, which holds the filled-in time.
    emit JobAdded(m_jobs.back());
}

} // namespace halvex::host

namespace halvex::host {

void ProgramHost::RecordServerCall(const ServerCall& call)
{
    // Method names are compared ignoring ASCII case. A call that raised, or that did not return a
    // string, is not a job.
    const bool request =
        qv::SameTextAscii(call.Method, "Request") || qv::SameTextAscii(call.Method, "Request1");
    if (!request || !call.Error.empty() || !call.Result.IsString())
        return;
    const std::string jobId = call.Result.ToString();
    if (jobId.empty() || qv::SameTextAscii(jobId, "ERROR"))
        return;
    // In order: the job id, the program (filled below), the method in its canonical spelling
    // whatever case the form used, an empty time for AddJob to fill, and not periodic.
    SessionJob job{
        jobId, {}, qv::SameTextAscii(call.Method, "Request") ? "Request" : "Request1", {}, false};
    try {
        // sEnvSetting[1], the program code; a periodic job's request goes up to [4].
        job.Program = call.Args.at(0)[0][1].ToString();
        // The job counts as periodic when the first argument's highest index is 4.
        job.Periodic = call.Args.at(0).HighBound() == 4;
    } catch (const std::exception&) {
        // A request of another shape still made a job.
    }
    AddJob(job);
}

} // namespace halvex::host
