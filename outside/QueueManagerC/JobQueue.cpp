/*
 * Reads a report server's job queue for a viewer and copies job outputs to local folders. Connect
 * picks the server from the client configuration, either an in-process object or one reached over
 * a socket. Every server call goes through Call, which turns any failure into EQueueError. JobsOf
 * and Find parse the JSON job lines into QueueJob, then ReadDetails adds runs, status history,
 * outputs and the start and finish moments. Fetch pulls an output piece by piece into a hidden
 * file and renames it into place. ConditionTexts turns a request's label and value arrays into
 * display text.
 */
#include "outside/QueueManagerC/JobQueue.h"

#include "env/HalvexIni.h"
#include "platform/core/OleObjects.h"
#include "server/dmReportCounter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace queuemanager {

using qv::Variant;

namespace {

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool SameBytes(const QString& a, const QString& b)
{
    // Files of different sizes, or either one failing to open, count as different; a missing
    // target therefore never matches.
    QFile first(a), second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd())
        if (first.read(1 << 16) != second.read(1 << 16))
            return false;
    return true;
}

QJsonObject ParseLine(const std::string& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    // Any line that is not a JSON object ends the whole read with the parser's reason.
    if (!doc.isObject())
        throw EQueueError("The report server answered a job line that is no JSON object: " +
                          error.errorString().toStdString());
    return doc.object();
}

QueueJob JobOf(const QJsonObject& o)
{
    QueueJob j;
    j.Id = o.value("job").toString();
    j.Program = o.value("program").toString();
    j.User = o.value("user").toString();
    j.State = o.value("state").toString();
    j.Created = o.value("created").toString();
    j.Next = o.value("next").toString();
    j.Status = o.value("status").toString();
    j.Computer = o.value("computer").toString();
    j.Direct = o.value("direct").toBool();
    j.Periodic = o.value("periodic").toBool();
    j.OutputTypes = o.value("outputs").toInt();
    return j;
}

bool IsRange(const Variant& v)
{
    // A one-dimensional array of exactly three elements whose first element is the marker string
    // checked here; the other two are begin and end.
    return v.IsArray() && v.DimCount() == 1 && v.ElementCount() == 3 &&
           v[v.LowBound()].IsString() && v[v.LowBound()].ToString() == "\x04";
}

bool IsList(const Variant& v)
{
    // A one-dimensional array whose first element is the marker string checked here; the elements
    // after it are the entries.
    return v.IsArray() && v.DimCount() == 1 && v.ElementCount() >= 1 &&
           v[v.LowBound()].IsString() && v[v.LowBound()].ToString() == "\x05";
}

QString Scalar(const Variant& v)
{
    if (v.IsArray())
        return {};
    // Booleans show as "Y" or "N"; arrays show as empty, which the callers then drop.
    if (v.Type() == qv::VarType::Boolean)
        return v.ToBool() ? QStringLiteral("Y") : QStringLiteral("N");
    return Q(v.ToString()).trimmed();
}

QString ValueText(const Variant& v, const QString& all)
{
    if (IsRange(v)) {
        const int low = v.LowBound();
        const QString b = Scalar(v[low + 1]), e = Scalar(v[low + 2]);
        // Both ends blank gives `all`; one blank end still shows, e.g. begin "A" and end "" gives
        // "A ~ ".
        return b.isEmpty() && e.isEmpty() ? all : b + QStringLiteral(" ~ ") + e;
    }
    QStringList parts;
    if (IsList(v)) {
        for (int i = v.LowBound() + 1; i <= v.HighBound(); ++i) {
            const Variant& row = v[i];
            // Each entry shows its first element when it is an array, else itself.
            parts << (row.IsArray() && row.ElementCount() > 0 ? Scalar(row[row.LowBound()])
                                                              : Scalar(row));
        }
        parts.removeAll(QString());
        return parts.isEmpty() ? all : parts.join(QStringLiteral(", "));
    }
    // Other arrays join their non-empty elements with " / " and, unlike the cases above, give an
    // empty text rather than `all` when nothing is left.
    if (v.IsArray()) {
        for (const Variant& e : v.Elements())
            parts << Scalar(e);
        parts.removeAll(QString());
        return parts.join(QStringLiteral(" / "));
    }
    return Scalar(v);
}

} // namespace

std::vector<std::pair<QString, QString>> ConditionTexts(const Variant& request, const QString& all)
{
    std::vector<std::pair<QString, QString>> texts;
    if (!request.IsArray() || request.DimCount() != 1 || request.ElementCount() < 3)
        return texts;
    // The label at a given index belongs to the value at the same index, so both arrays are read
    // with the values' bounds.
    const Variant& labels = request[request.LowBound() + 1];
    const Variant& values = request[request.LowBound() + 2];
    if (!values.IsArray() || values.DimCount() != 1)
        return texts;
    for (int i = values.LowBound(); i <= values.HighBound(); ++i) {
        QString label;
        if (labels.IsArray() && labels.DimCount() == 1 && i >= labels.LowBound() &&
            i <= labels.HighBound()) {
            const Variant& l = labels[i];
            label = l.IsArray() && l.ElementCount() > 0 ? Scalar(l[l.LowBound()]) : Scalar(l);
        }
        if (label.isEmpty())
            label = QString::number(i);
        texts.emplace_back(label, ValueText(values[i], all));
    }
    return texts;
}

JobQueue::JobQueue(qv::DispatchPtr server) : m_server(std::move(server)) {}

std::unique_ptr<JobQueue> JobQueue::Connect()
{
    const qv::THalvexIniC client;
    auto connection = std::make_shared<qv::TSocketConnection>();
    connection->Address = "127.0.0.1";
    if (client.Servers.IsArray() && client.Servers.DimCount() == 2 &&
        client.Servers.ElementCount() > 0) {
        const int first = client.Servers.Bounds(2).Low;
        connection->Address = client.Servers.At(0, first).ToString();
        connection->Port = client.Servers.At(1, first).ToInt();
    }
    connection->ServerName = halvex::server::kReportCounterProgId;
    try {
        if (connection->Address == "127.0.0.1")
            return std::make_unique<JobQueue>(
                qv::CreateOleObject(halvex::server::kReportCounterProgId));
        connection->Open();
        auto queue = std::make_unique<JobQueue>(connection->AppServer());
        // The connection is kept with the queue so the socket stays open for as long as the server
        // object is used.
        queue->m_connection = connection;
        return queue;
    } catch (const std::exception& e) {
        throw EQueueError("The report server at " + connection->Address +
                          " cannot be reached: " + e.what());
    }
}

Variant JobQueue::Call(const char* name, std::vector<Variant> args)
{
    try {
        return m_server->Call(name, std::move(args));
    } catch (const std::exception& e) {
        // Every failure becomes EQueueError, so callers catch one type whether the object is local
        // or remote.
        throw EQueueError(e.what());
    }
}

void JobQueue::ReadDetails(QueueJob& job)
{
    const Variant lines = Call("JobLines", {job.Id.toStdString()});
    if (lines.IsArray())
        for (const Variant& line : lines.Elements()) {
            const QJsonObject o = ParseLine(line.ToString());
            // A line with "run" is a run, and a line with "status" and "at" but no "job" is a
            // status change; the job's own line, which has "job", adds nothing here.
            if (o.contains("run")) {
                QueueRun r;
                r.Number = o.value("run").toInt();
                r.Scheduled = o.value("scheduled").toString();
                r.Started = o.value("started").toString();
                r.Finished = o.value("finished").toString();
                r.State = o.value("state").toString();
                r.Error = o.value("error").toString();
                job.Runs.push_back(r);
            } else if (o.contains("status") && o.contains("at") && !o.contains("job")) {
                job.History.push_back({o.value("at").toString(), o.value("status").toString()});
            }
        }
    const Variant outputs = Call("JobOutputs", {job.Id.toStdString()});
    if (outputs.IsArray())
        for (const Variant& o : outputs.Elements())
            if (o.IsArray() && o.ElementCount() >= 2)
                job.Outputs.push_back({Q(o[o.LowBound()].ToString()), o[o.LowBound() + 1].ToInt64(),
                                       o.ElementCount() > 2 && !o[o.LowBound() + 2].IsArray()
                                           ? Q(o[o.LowBound() + 2].ToString())
                                           : QString()});
    // The last run gives the moments; a direct job with no runs starts when it was created.
    if (!job.Runs.empty()) {
        job.Started = job.Runs.back().Started;
        job.Finished = job.Runs.back().Finished;
    } else if (job.Direct) {
        // The client ran it at once when it registered it; it ended when it
        // recorded its status (design, web report), else when its last
        // report was written (a direct query records none).
        job.Started = job.Created;
        if (!job.History.empty())
            job.Finished = job.History.back().At;
        // The moments have the "YYYY-MM-DD HH:MM:SS" form, so text comparison orders them: with no
        // history, the latest Written of any output becomes Finished.
        for (const QueueOutput& o : job.Outputs)
            if (job.History.empty() && o.Written > job.Finished)
                job.Finished = o.Written;
    }
}

std::vector<QueueJob> JobQueue::JobsOf(const QString& user, std::size_t limit)
{
    std::vector<QueueJob> jobs;
    const Variant lines = Call("UserJobLines", {user.toStdString()});
    if (lines.IsArray())
        for (const Variant& line : lines.Elements()) {
            QueueJob job = JobOf(ParseLine(line.ToString()));
            // Only lines whose user matches exactly are kept.
            if (job.User == user)
                jobs.push_back(std::move(job));
        }
    // Identifications are the day and its sequence: newest first.
    std::sort(jobs.begin(), jobs.end(),
              [](const QueueJob& a, const QueueJob& b) { return a.Id > b.Id; });
    // Truncated before ReadDetails, so only the kept jobs cost the two extra server calls each.
    if (jobs.size() > limit)
        jobs.resize(limit);
    for (QueueJob& job : jobs)
        ReadDetails(job);
    return jobs;
}

std::optional<QueueJob> JobQueue::Find(const QString& jobId)
{
    const Variant lines = Call("JobLines", {jobId.toStdString()});
    if (!lines.IsArray() || lines.ElementCount() == 0)
        return std::nullopt;
    // The first line must be the job's own line; when its id differs, the server does not know
    // this job.
    QueueJob job = JobOf(ParseLine(lines.Elements().front().ToString()));
    if (job.Id != jobId)
        return std::nullopt;
    ReadDetails(job);
    job.Request = Call("JobRequest", {jobId.toStdString()});
    return job;
}

QString JobQueue::Cancel(const QString& jobId)
{
    return Q(Call("CancelJob", {jobId.toStdString()}).ToString());
}

QString JobQueue::Rerun(const QString& jobId)
{
    return Q(Call("RerunJob", {jobId.toStdString()}).ToString());
}

QString JobQueue::Fetch(const QString& jobId, const QString& name, const QString& folder,
                        const std::function<void(qint64 bytes)>& progress)
{
    if (!QDir().mkpath(folder))
        throw EQueueError("The folder " + folder.toStdString() + " cannot be made");
    const QString target = QDir(folder).filePath(name);
    // Written beside under a hidden name, which the report server lists as
    // no output: the workspace's own server keeps its outputs in this same
    // folder.
    QFile part(QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".fetching")));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQueueError("The file " + part.fileName().toStdString() +
                          " cannot be written: " + part.errorString().toStdString());
    std::int64_t offset = 0;
    for (;;) {
        Variant piece;
        try {
            // The offset is the number of bytes already written, e.g. pieces of 65536 and 1000
            // bytes ask next at 66536, and an empty piece ends the loop.
            piece = Call("ReadOutput", {jobId.toStdString(), name.toStdString(), offset});
        } catch (const EQueueError&) {
            // A failed call removes the partial hidden file before the error passes on.
            part.remove();
            throw;
        }
        const std::string& bytes =
            piece.Type() == qv::VarType::ByteString ? piece.ByteData() : piece.WideText();
        if (bytes.empty())
            break;
        if (part.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
            const std::string reason = part.errorString().toStdString();
            part.remove();
            throw EQueueError("The file " + part.fileName().toStdString() +
                              " cannot be written: " + reason);
        }
        offset += static_cast<std::int64_t>(bytes.size());
        if (progress)
            progress(offset);
    }
    part.close();
    // When the target already holds the same bytes, the copy is dropped and the existing file is
    // left as it is.
    if (SameBytes(part.fileName(), target)) {
        // Already there (the server's own file): left as it is.
        part.remove();
        return target;
    }
    // Replaced in one step: the file is whole before and after.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        const std::string reason = std::strerror(errno);
        part.remove();
        throw EQueueError("The file " + target.toStdString() + " cannot be written: " + reason);
    }
    return target;
}

} // namespace queuemanager
