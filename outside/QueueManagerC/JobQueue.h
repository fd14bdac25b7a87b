#pragma once

#include "platform/core/Dispatch.h"
#include "platform/core/SocketConnection.h"
#include "platform/core/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace queuemanager {

// A failure of the queue the user is to read: which job or file, and why.
class EQueueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct QueueRun
{
    int Number = 0;
    QString Scheduled, Started, Finished, State, Error;
};

struct QueueStatus
{
    QString At, Text;
};

struct QueueOutput
{
    QString Name;
    long long Bytes = 0;
    QString Written; // empty from a server that does not say
};

// A job as the viewer shows it. Moments are "YYYY-MM-DD HH:MM:SS" as the
// report server writes them, empty when there is none.
struct QueueJob
{
    QString Id, Program, User, State, Created, Next, Status, Computer;
    bool Direct = false, Periodic = false;
    int OutputTypes = 0;
    QString Started, Finished; // of the last run, or of the client's own run
    std::vector<QueueRun> Runs;
    std::vector<QueueStatus> History;
    std::vector<QueueOutput> Outputs;
    qv::Variant Request; // read only for the job shown in detail
};

// The conditions of a job request as label and value texts: ranges as
// "begin ~ end", lists as their keys, nothing entered as `all`.
std::vector<std::pair<QString, QString>> ConditionTexts(const qv::Variant& request,
                                                        const QString& all);

// The jobs of the report server, read through its calls (UserJobLines,
// JobLines, JobRequest, JobOutputs, ReadOutput, CancelJob, RerunJob).
class JobQueue
{
public:
    explicit JobQueue(qv::DispatchPtr server);
    // The report server of the client configuration: in this process for the
    // address 127.0.0.1, else through the socket. Raises EQueueError.
    static std::unique_ptr<JobQueue> Connect();

    // The user's jobs, newest first, at most `limit`.
    std::vector<QueueJob> JobsOf(const QString& user, std::size_t limit = 500);
    // One job with its request; nothing when the server does not know it.
    std::optional<QueueJob> Find(const QString& jobId);

    // "" or the server's reason.
    QString Cancel(const QString& jobId);
    QString Rerun(const QString& jobId);

    // Copies an output into the folder (made when missing); its local path.
    // `progress` hears the bytes copied so far after each part. Raises
    // EQueueError.
    QString Fetch(const QString& jobId, const QString& name, const QString& folder,
                  const std::function<void(qint64 bytes)>& progress = {});

private:
    qv::Variant Call(const char* name, std::vector<qv::Variant> args);
    void ReadDetails(QueueJob& job);

    std::shared_ptr<qv::TSocketConnection> m_connection;
    qv::DispatchPtr m_server;
};

} // namespace queuemanager
