// QueueManagerC.so: the job-queue viewer, created by the ProgID
// "QueueManagerC.Class1". Its one call,
//
//   OpenReport([[job, run key, user, product code], user, open])
//
// shows the user's jobs in the job-queue window with the job selected and,
// when `open` is true (the default), its report open; it answers 0 when the
// report is open, else an OpenAnswer code, and LastError() says why.
//
//   OpenFile(file, user[, job])
//
// shows a report file written on this computer (a direct query's) in the
// same window, answering the same way. The window stays open after the
// object is released, one per process.
#include "outside/QueueManagerC/QueueWindow.h"

#include "env/HalvexIni.h"
#include "platform/core/Dispatch.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

namespace {

using qv::Variant;
using namespace queuemanager;

constexpr const char* kProgId = "QueueManagerC.Class1";

QPointer<QueueWindow> g_window;

// The window goes with the application, also when the program ends without
// closing it.
void CloseWindowAtExit()
{
    delete g_window.data();
}

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class TQueueManager final : public qv::DispatchObject
{
public:
    TQueueManager()
    {
        AddMethod("OpenReport", [this](std::vector<Variant>& args) {
            CheckArgCount("OpenReport", args, 1, 1);
            return Variant(OpenReport(args[0]));
        });
        AddMethod("OpenFile", [this](std::vector<Variant>& args) {
            CheckArgCount("OpenFile", args, 2, 3);
            return Variant(OpenFile(args));
        });
        AddMethod("LastError", [this](std::vector<Variant>& args) {
            CheckArgCount("LastError", args, 0, 0);
            return Variant(m_reason.toStdString());
        });
    }
    std::string ClassName() const override { return kProgId; }

private:
    int Refuse(int answer, const QString& reason)
    {
        m_reason = reason;
        return answer;
    }

    int OpenReport(const Variant& a)
    {
        m_reason.clear();
        const qv::THalvexIniC client;
        const QString codePage = Q(client.UICodePage.empty() ? "936" : client.UICodePage);
        const ViewerTexts t(codePage);
        const auto bad = [&](const char* why) {
            return Refuse(kBadArgument, t(Text::BadArgument).arg(QLatin1String(why)));
        };
        if (!a.IsArray() || a.DimCount() != 1 || a.ElementCount() < 2)
            return bad("[[job, run key, user, product], user, open] expected");
        const int low = a.LowBound();
        const Variant& job = a[low];
        if (!job.IsArray() || job.DimCount() != 1 || job.ElementCount() < 1 ||
            job[job.LowBound()].IsArray())
            return bad("the first element must be [job, run key, user, product]");
        if (a[low + 1].IsArray())
            return bad("the second element must be the user code");
        const QString jobId = Q(job[job.LowBound()].ToString()).trimmed();
        const QString runKey = job.ElementCount() > 1 && !job[job.LowBound() + 1].IsArray()
                                   ? Q(job[job.LowBound() + 1].ToString()).trimmed()
                                   : QString();
        const QString user = Q(a[low + 1].ToString()).trimmed();
        bool open = true;
        if (a.ElementCount() > 2 && !a[low + 2].IsEmpty()) {
            if (a[low + 2].IsArray())
                return bad("the third element must be true or false");
            try {
                open = a[low + 2].ToBool();
            } catch (const std::exception&) {
                return bad("the third element must be true or false");
            }
        }
        if (user.isEmpty())
            return bad("the user code is empty");
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return Refuse(
                kCannotShow,
                t(Text::CannotShow).arg(jobId, QStringLiteral("there is no Qt application")));

        std::unique_ptr<JobQueue> queue;
        std::optional<QueueJob> found;
        try {
            queue = JobQueue::Connect();
            // A registration that failed hands over "ERROR": no job, no call.
            if (!jobId.isEmpty() &&
                std::all_of(jobId.begin(), jobId.end(), [](QChar c) { return c.isDigit(); }))
                found = queue->Find(jobId);
        } catch (const EQueueError& e) {
            return Refuse(kNoServer, t(Text::NoServer).arg(QString::fromUtf8(e.what())));
        }
        if (!found)
            return Refuse(kNoJob, t(Text::NoJob).arg(jobId));
        if (found->User != user)
            return Refuse(kNotYours, t(Text::NotYours).arg(jobId));

        QueueWindow& window = WindowOf(user, codePage, std::move(queue));
        const int answer = window.ShowJob(jobId, runKey, open);
        Raise(window);
        m_reason = window.Reason();
        return answer;
    }

    // OpenFile(file, user[, job]): a report written on this computer (a
    // direct query's), shown in the window with the user's jobs.
    int OpenFile(const std::vector<Variant>& args)
    {
        m_reason.clear();
        const qv::THalvexIniC client;
        const QString codePage = Q(client.UICodePage.empty() ? "936" : client.UICodePage);
        const ViewerTexts t(codePage);
        for (const Variant& a : args)
            if (a.IsArray())
                return Refuse(
                    kBadArgument,
                    t(Text::BadArgument).arg(QLatin1String("file, user[, job] expected")));
        const QString file = Q(args[0].ToString());
        const QString user = Q(args[1].ToString()).trimmed();
        const QString jobId = args.size() > 2 ? Q(args[2].ToString()).trimmed() : QString();
        if (file.isEmpty() || user.isEmpty())
            return Refuse(
                kBadArgument,
                t(Text::BadArgument).arg(QLatin1String("the file and the user are needed")));
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return Refuse(
                kCannotShow,
                t(Text::CannotShow).arg(file, QStringLiteral("there is no Qt application")));
        std::unique_ptr<JobQueue> queue;
        if (!g_window || g_window->User() != user) {
            try {
                queue = JobQueue::Connect();
            } catch (const EQueueError& e) {
                return Refuse(kNoServer, t(Text::NoServer).arg(QString::fromUtf8(e.what())));
            }
        }
        QueueWindow& window = WindowOf(user, codePage, std::move(queue));
        const int answer = window.ShowFile(file, jobId);
        Raise(window);
        m_reason = window.Reason();
        return answer;
    }

    // The one window of the process, for this user; `queue` makes a new one.
    static QueueWindow& WindowOf(const QString& user, const QString& codePage,
                                 std::unique_ptr<JobQueue> queue)
    {
        if (g_window && g_window->User() != user)
            delete g_window.data();
        if (!g_window) {
            static const bool cleanupAdded = [] {
                qAddPostRoutine(CloseWindowAtExit);
                return true;
            }();
            (void)cleanupAdded;
            g_window = new QueueWindow(std::move(queue), user, codePage);
            g_window->setAttribute(Qt::WA_DeleteOnClose);
        }
        return *g_window;
    }

    static void Raise(QueueWindow& window)
    {
        window.show();
        window.raise();
        window.activateWindow();
    }

    QString m_reason;
};

thread_local std::string t_lastError;

} // namespace

// Why the last HalvexCreateObject of this thread answered no object.
extern "C" __attribute__((visibility("default"))) const char* HalvexLastError()
{
    return t_lastError.c_str();
}

extern "C" __attribute__((visibility("default"))) qv::Dispatch*
HalvexCreateObject(const char* progId)
{
    t_lastError.clear();
    if (!progId || QByteArray(progId).compare(kProgId, Qt::CaseInsensitive) != 0) {
        t_lastError = std::string("QueueManagerC.so does not serve ") +
                      (progId ? progId : "a nameless class");
        return nullptr;
    }
    return new TQueueManager();
}
