/*
 * Registers the automation methods of the report counter, each a lambda that checks its argument
 * count, works on the ReportStore or the output folder and returns a Variant. Job calls add, list,
 * cancel and rerun jobs; output calls keep each job's files under the output folder in a subfolder
 * named by the job id, written through hidden ".part" files and read back in bounded chunks.
 * Scheme calls answer with text that is empty on success, and a non-empty answer is also kept in
 * m_lastError for ErrorDescript. State carries across calls: TextEncoding sets the code page that
 * later Requests copy into their jobs, and LoadTable must come before the provider's record call,
 * which serves only the user and program it prepared.
 */
#include "server/dmReportCounter.h"

#include "server/JobJson.h"
#include "server/JobRequest.h"
#include "server/JobRunner.h"
#include "server/RunChanges.h"
#include "server/http/ViewToken.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateTime.h"
#include "platform/core/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <tuple>

namespace halvex::server {

using qv::Variant;

namespace {

// 4 << 20 is 4 MiB; a client reads a larger output by calling ReadOutput again with the offset
// advanced by the length it received, and a shorter answer marks the end.
constexpr std::size_t kOutputReadBytes = 4 << 20; // one ReadOutput answer at most

// A malformed argument of a scheme call; its text is the call's answer.
class EBadArgument : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raises EBadArgument, not EOleError, so that SchemeCall turns a wrong element into the call's
// answer text instead of a fault.
std::string TextAt(const Variant& array, int index, const char* what)
{
    const Variant& v = array[index];
    if (!v.IsString())
        throw EBadArgument(std::string(what) + " (element " + std::to_string(index) + ") must be a string, found " +
                           DescribeKind(v));
    return v.ToString();
}

// Empty text counts as blank too, since find_first_not_of then returns npos.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The bounds must be exactly 0..2; an array 1..3 is refused even though it has three elements.
// Only the name must be non-blank, so the user and program codes may be empty.
SchemeKey KeyOf(const Variant& key, const char* what)
{
    if (!key.IsArray() || key.DimCount() != 1 || key.LowBound() != 0 || key.HighBound() != 2)
        throw EBadArgument(std::string(what) + " must be an array 0..2 [name, user, program], found " +
                           DescribeKind(key));
    SchemeKey k{TextAt(key, 0, "The scheme name"), TextAt(key, 1, "The user code"), TextAt(key, 2, "The program code")};
    if (IsBlank(k.Name))
        throw EBadArgument("The scheme name is empty");
    return k;
}

std::string Describe(const SchemeKey& k)
{
    return "\"" + k.Name + "\" of user " + k.Creator + " and program " + k.Programme;
}

// When an output was written, "YYYY-MM-DD HH:MM:SS" in local time as the
// job lines give moments; empty when the system cannot say.
std::string WrittenAt(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    const auto written = entry.last_write_time(error);
    if (error)
        return {};
    // file_clock::to_sys may give a duration other than system_clock's, hence the cast before
    // to_time_t.
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written)));
    std::tm tm{};
    char text[32] = "";
    // localtime_r gives null and strftime gives 0 on failure; either way the time is reported as
    // empty, and the 32 bytes hold the 19 characters with room to spare.
    if (!localtime_r(&t, &tm) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm))
        return {};
    return text;
}

} // namespace

// A valid name has 1 to 128 characters from letters, digits, '.', '_' and '-' and does not begin
// with '.', so it cannot hold '/', be "." or "..", or match a hidden ".name.part" file. The cast
// to unsigned char keeps isalnum defined for bytes above 127.
bool IsValidOutputName(const std::string& name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

// Needs a leading dot, the ".part" ending and at least one character between them: ".a.part" (7
// characters) passes, "..part" (6) does not.
bool IsUnfinishedOutputName(const std::string& name)
{
    constexpr std::string_view suffix = ".part";
    return name.size() > suffix.size() + 1 && name.front() == '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

dmReportCounter::dmReportCounter(std::unique_ptr<ReportStore> store, std::string outputFolder,
                                 OutputRules outputRules)
    : m_store(std::move(store)), m_outputFolder(std::move(outputFolder)), m_outputRules(outputRules)
{
    AddMethod("JobRequest", [this](std::vector<Variant>& args) {
        CheckArgCount("JobRequest", args, 1, 1);
        const std::string jobId = args[0].ToString();
        const auto job = m_store->FindJob(jobId);
        if (!job)
            throw qv::EOleError("There is no job " + jobId);
        // The stored request JSON is turned back into a Variant for the client.
        return Variant::FromJson(job->RequestJson);
    });
    AddMethod("JobLines", [this](std::vector<Variant>& args) {
        CheckArgCount("JobLines", args, 0, 1);
        // An empty first argument means the same as none: one line per job. With a job id, only
        // that job is listed, followed by its detail lines.
        const std::string only = args.empty() ? std::string() : args[0].ToString();
        std::vector<Variant> lines;
        for (const JobInfo& job : m_store->ListJobs(only.empty() ? nullptr : &only)) {
            lines.push_back(JobLine(job));
            if (!only.empty())
                for (const std::string& line : JobDetailLines(*m_store, job.JobId))
                    lines.push_back(line);
        }
        return Variant::ArrayOf(std::move(lines));
    });
    AddMethod("CancelJob", [this](std::vector<Variant>& args) {
        CheckArgCount("CancelJob", args, 1, 1);
        const std::string jobId = args[0].ToString();
        // Outcomes come back as text rather than faults: empty for done, otherwise the reason. The
        // return after the switch covers a value outside the named outcomes.
        switch (m_store->CancelJob(jobId, qv::Now())) {
        case CancelOutcome::Cancelled:
            return Variant("");
        case CancelOutcome::NotFound:
            return Variant("There is no job " + jobId);
        case CancelOutcome::AlreadyEnded:
            return Variant("The job " + jobId + " has ended already");
        }
        return Variant("");
    });
    AddMethod("RerunJob", [this](std::vector<Variant>& args) {
        CheckArgCount("RerunJob", args, 1, 1);
        const std::string jobId = args[0].ToString();
        // Same pattern as CancelJob: only Queued answers with empty text.
        switch (m_store->RerunJob(jobId, qv::Now())) {
        case RerunOutcome::Queued:
            return Variant("");
        case RerunOutcome::NotFound:
            return Variant("There is no job " + jobId);
        case RerunOutcome::Direct:
            return Variant("The job " + jobId + " was run by its client and is not run here");
        case RerunOutcome::StillActive:
            return Variant("The job " + jobId + " has not ended yet");
        }
        return Variant("");
    });
    AddMethod("StoreOutput", [this](std::vector<Variant>& args) {
        CheckArgCount("StoreOutput", args, 3, 5);
        // With three arguments the output is written in one go (append off, complete on). A
        // chunked upload sends its first part with append false and complete false, later parts
        // with append true, and the last with complete true.
        const bool append = args.size() > 3 && args[3].ToBool();
        const bool complete = args.size() <= 4 || args[4].ToBool();
        std::string answer;
        try {
            // Any exception from StoreOutput, including filesystem errors, becomes answer text.
            // m_lastError is only set, never cleared, on this path.
            if (!m_outputRules.MayStore)
                answer = "Outputs are stored by the report server's own report programs only";
            else
                answer =
                    StoreOutput(args[0].ToString(), args[1].ToString(), args[2], append, complete);
        } catch (const std::exception& e) {
            answer = std::string("StoreOutput failed: ") + e.what();
        }
        if (!answer.empty())
            m_lastError = answer;
        return Variant(answer);
    });
    AddMethod("PreviousRunRows", [this](std::vector<Variant>& args) {
        CheckArgCount("PreviousRunRows", args, 2, 2);
        return PreviousRunRows(args[0].ToString(), args[1].ToString());
    });
    AddMethod("ReportViewToken", [this](std::vector<Variant>& args) {
        CheckArgCount("ReportViewToken", args, 1, 1);
        const std::string jobId = args[0].ToString();
        const auto job = m_store->FindJob(jobId);
        if (!job)
            throw qv::EOleError("There is no job " + jobId);
        if (m_outputFolder.empty())
            throw qv::EOleError("The report server has no output folder");
        // The token is made with the key kept in the output folder, so the folder must be
        // configured.
        return Variant(http::ViewTokenKey::InFolder(m_outputFolder).TokenFromNow(jobId, *job));
    });
    AddMethod("CalendarFeedToken", [this](std::vector<Variant>& args) {
        CheckArgCount("CalendarFeedToken", args, 3, 3);
        if (m_outputFolder.empty())
            throw qv::EOleError("The report server has no output folder");
        return Variant(
            http::ViewTokenKey::InFolder(m_outputFolder)
                .CalendarTokenFromNow(args[0].ToString(), args[1].ToString(), args[2].ToString()));
    });
    AddMethod("UserJobLines", [this](std::vector<Variant>& args) {
        CheckArgCount("UserJobLines", args, 1, 1);
        const std::string user = args[0].ToString();
        std::vector<Variant> lines;
        // Matches the user code exactly, including case, and gives no detail lines.
        for (const JobInfo& job : m_store->ListJobs())
            if (job.Job.UserCode == user)
                lines.push_back(JobLine(job));
        return Variant::ArrayOf(std::move(lines));
    });
    AddMethod("JobOutputs", [this](std::vector<Variant>& args) {
        CheckArgCount("JobOutputs", args, 1, 1);
        namespace fs = std::filesystem;
        // OutputFolderOf raises for an unknown job; a job folder that does not exist yet makes the
        // error-code iterator an empty range, so the answer is an empty array.
        const fs::path folder = OutputFolderOf(args[0].ToString());
        std::vector<std::tuple<std::string, long long, std::string>> found;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            // Parts still being written have a hidden name.
            const std::string name = entry.path().filename().string();
            if (IsValidOutputName(name) && entry.is_regular_file(error))
                found.emplace_back(name, static_cast<long long>(entry.file_size(error)),
                                   WrittenAt(entry));
        }
        // Sorting tuples orders the outputs by name first.
        std::sort(found.begin(), found.end());
        std::vector<Variant> outputs;
        for (const auto& [name, bytes, written] : found)
            outputs.push_back(Variant::ArrayOf({name, static_cast<std::int64_t>(bytes), written}));
        return Variant::ArrayOf(std::move(outputs));
    });
    AddMethod("ReadOutput", [this](std::vector<Variant>& args) {
        CheckArgCount("ReadOutput", args, 3, 3);
        const std::string name = args[1].ToString();
        // Because a valid name holds no '/' and no leading dot, the path stays within the job's
        // folder and hidden parts cannot be read.
        if (!IsValidOutputName(name))
            throw qv::EOleError("\"" + name + "\" is no name of an output");
        const std::int64_t offset = args[2].ToInt64();
        if (offset < 0)
            throw qv::EOleError("The offset into an output must be a number of bytes from 0");
        const std::string file = OutputFolderOf(args[0].ToString()) + "/" + name;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw qv::EOleError("The job " + args[0].ToString() + " has no output " + name);
        // An offset at or past the end gives an empty answer: the read then gets nothing, or a
        // failed seek leaves the stream unable to read, and gcount is 0 either way.
        in.seekg(static_cast<std::streamoff>(offset));
        std::string part(kOutputReadBytes, '\0');
        in.read(part.data(), static_cast<std::streamsize>(part.size()));
        // Example: a 10-byte output read from offset 4 answers 6 bytes.
        part.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return Variant::FromBytes(part);
    });
    AddMethod("TextEncoding", [this](std::vector<Variant>& args) {
        CheckArgCount("TextEncoding", args, 0, 1);
        if (!args.empty() && !args[0].IsEmpty()) {
            // An array argument is turned into empty text rather than converted.
            const std::string codePage = args[0].IsArray() ? std::string() : args[0].ToString();
            if (!IsKnownClientCodePage(codePage))
                throw qv::EOleError(
                    "TextEncoding expects the client's code page 936, 950 or 437, found " +
                    DescribeKind(args[0]));
            // An absent or empty argument keeps the code page chosen earlier; the answer is
            // "UNICODE" in every case.
            m_clientCodePage = codePage;
        }
        return Variant("UNICODE");
    });
    AddMethod("Request", [this](std::vector<Variant>& args) {
        CheckArgCount("Request", args, 1, 1);
        return Request(args[0], nullptr);
    });
    AddMethod("Request1", [this](std::vector<Variant>& args) {
        CheckArgCount("Request1", args, 2, 2);
        // An array as the computer argument gives an empty computer name.
        const std::string computer = args[1].IsArray() ? std::string() : args[1].ToString();
        return Request(args[0], &computer);
    });
    AddMethod("ErrorDescript", [this](std::vector<Variant>& args) {
        CheckArgCount("ErrorDescript", args, 0, 0);
        // Request clears this text on success; the scheme calls, StoreOutput and UpdateStatus1
        // only ever set it.
        return Variant(m_lastError);
    });
    AddMethod("UpdateStatus1", [this](std::vector<Variant>& args) {
        CheckArgCount("UpdateStatus1", args, 3, 3);
        const std::string jobId = args[0].ToString();
        // Only a date or a number is taken as the moment; any other kind passes 0.
        const double moment = args[2].Type() == qv::VarType::Date || args[2].IsNumeric() ? args[2].ToDate() : 0;
        // An unknown job is not a fault: the call answers Empty and leaves the reason for
        // ErrorDescript.
        if (!m_store->UpdateJobStatus(jobId, args[1].ToString(), moment))
            m_lastError = "No job " + jobId;
        return Variant();
    });
    AddMethod("GetPower", [this](std::vector<Variant>& args) {
        CheckArgCount("GetPower", args, 1, 1);
        return GetPower(args[0]);
    });
    AddMethod("SQLType", [this](std::vector<Variant>& args) {
        CheckArgCount("SQLType", args, 0, 0);
        return Variant(m_store->SqlType());
    });
    AddMethod("LoadTable", [this](std::vector<Variant>& args) {
        CheckArgCount("LoadTable", args, 1, 1);
        return SchemeCall("LoadTable", [&] {
            // A call that fails prepares nothing: the provider must not go on
            // serving the schemes of an earlier user or program.
            m_prepared = false;
            m_preparedUser.clear();
            m_preparedProgram.clear();
            const Variant& keys = args[0];
            if (!keys.IsArray() || keys.DimCount() != 1 || keys.LowBound() != 0 || keys.HighBound() != 1)
                throw EBadArgument("LoadTable expects an array 0..1 [user, program], found " + DescribeKind(keys));
            // Both codes are read into locals first, so a bad second element leaves nothing
            // prepared.
            std::string user = TextAt(keys, 0, "The user code");
            std::string program = TextAt(keys, 1, "The program code");
            m_preparedUser = std::move(user);
            m_preparedProgram = std::move(program);
            // Only here does ProviderRecords start answering rows.
            m_prepared = true;
            return std::string();
        });
    });
    AddMethod("InsertConTable", [this](std::vector<Variant>& args) {
        CheckArgCount("InsertConTable", args, 1, 1);
        return SchemeCall("InsertConTable", [&] {
            const Variant& a = args[0];
            // Takes 6 or 7 elements: the replace decision in element 6 is optional.
            if (!a.IsArray() || a.DimCount() != 1 || a.LowBound() != 0 || a.HighBound() < 5 || a.HighBound() > 6)
                throw EBadArgument("InsertConTable expects an array 0..6 [name, user, date, program, properties, "
                                   "values, replace], found " +
                                   DescribeKind(a));
            // The array order is name, user, date, program, properties, values, while the record
            // takes the date last.
            SchemeRecord s{TextAt(a, 0, "The scheme name"), TextAt(a, 1, "The user code"),
                           TextAt(a, 3, "The program code"), TextAt(a, 4, "The property list"),
                           TextAt(a, 5, "The value text"), TextAt(a, 2, "The creation date")};
            if (IsBlank(s.Name))
                throw EBadArgument("The scheme name is empty");
            // Only the form is checked: eight digits, with no calendar check, so "99999999"
            // passes.
            if (s.CreateDate.size() != 8 || s.CreateDate.find_first_not_of("0123456789") != std::string::npos)
                throw EBadArgument("The creation date (element 2) must be YYYYMMDD, found \"" + s.CreateDate + "\"");
            // Without a decision to replace, an existing scheme is kept.
            bool replace = false;
            // An Empty element 6 counts as no decision.
            if (a.HighBound() == 6 && !a[6].IsEmpty()) {
                if (a[6].Type() != qv::VarType::Boolean)
                    throw EBadArgument("The replace decision (element 6) must be a Boolean, found " +
                                       DescribeKind(a[6]));
                replace = a[6].ToBool();
            }
            // Any outcome other than AlreadyExists is taken as success.
            if (m_store->SaveScheme(s, replace) == SaveOutcome::AlreadyExists)
                return "The scheme " + Describe({s.Name, s.Creator, s.Programme}) + " already exists";
            return std::string();
        });
    });
    AddMethod("DeleteConTable", [this](std::vector<Variant>& args) {
        CheckArgCount("DeleteConTable", args, 1, 1);
        return SchemeCall("DeleteConTable", [&] {
            const SchemeKey key = KeyOf(args[0], "The scheme key");
            if (!m_store->DeleteScheme(key))
                return "There is no scheme " + Describe(key);
            return std::string();
        });
    });
    AddMethod("ChangeConName", [this](std::vector<Variant>& args) {
        CheckArgCount("ChangeConName", args, 2, 2);
        return SchemeCall("ChangeConName", [&] {
            const SchemeKey from = KeyOf(args[0], "The old scheme key");
            const SchemeKey to = KeyOf(args[1], "The new scheme key");
            // The store only changes the name, so a key that moves to another user or program is
            // refused here.
            if (from.Creator != to.Creator || from.Programme != to.Programme)
                throw EBadArgument("A new name keeps the scheme's user and program");
            switch (m_store->RenameScheme(from, to.Name)) {
            case RenameOutcome::Renamed: return std::string();
            case RenameOutcome::NotFound: return "There is no scheme " + Describe(from);
            case RenameOutcome::TargetExists: return "The scheme " + Describe(to) + " already exists";
            }
            return std::string();
        });
    });
    AddMethod(qv::kProviderGetRecords, [this](std::vector<Variant>& args) {
        CheckArgCount(qv::kProviderGetRecords, args, 1, 1);
        return ProviderRecords(args[0].ToString());
    });
}

// Any exception, including a refusal from CheckJobRequest, answers "ERROR" and leaves the reason
// for ErrorDescript. Only Request1 passes a computer, and its presence is also passed to AddJob as
// a flag.
Variant dmReportCounter::Request(const Variant& request, const std::string* computer)
{
    try {
        JobRecord job = CheckJobRequest(request);
        if (computer)
            job.Computer = *computer;
        job.ClientCodePage = m_clientCodePage;
        const std::string id = m_store->AddJob(job, computer != nullptr);
        m_lastError.clear();
        return Variant(id);
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return Variant("ERROR");
    }
}

// Answers empty text on success, otherwise the reason; it raises only through filesystem calls
// made without an error code.
std::string dmReportCounter::StoreOutput(const std::string& jobId, const std::string& name,
                                         const Variant& bytes, bool append, bool complete)
{
    namespace fs = std::filesystem;
    // The job id must be all digits, so it can name a folder under the output folder without
    // leaving it.
    if (jobId.empty() || jobId.find_first_not_of("0123456789") != std::string::npos ||
        !m_store->FindJob(jobId))
        return "There is no job " + jobId;
    if (!IsValidOutputName(name))
        return "\"" + name + "\" is no name for an output (letters, digits, '.', '_' and '-')";
    // Accepts a single string or Empty; Empty stores zero bytes.
    if (bytes.IsArray() || !(bytes.IsString() || bytes.IsEmpty()))
        return "The output " + name + " must come as bytes, found " + DescribeKind(bytes);
    if (m_outputFolder.empty())
        return "The report server has no output folder";
    // A ByteString gives its raw bytes; any other string is stored as its WideText.
    const std::string& data =
        bytes.Type() == qv::VarType::ByteString ? bytes.ByteData() : bytes.WideText();
    const fs::path folder = fs::path(m_outputFolder) / jobId;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return "The output folder " + folder.string() + " cannot be made: " + error.message();
    // The quota counts what the job's folder holds now, except the part this
    // call starts afresh, and what comes.
    const fs::path partName = folder / ("." + name + ".part");
    // Example with a quota of 100: the folder holds a.csv (60 bytes) and .b.part (30). Appending
    // 20 more to b counts 90 + 20 = 110 and is refused; starting b afresh with 20 skips the old
    // part and counts 60 + 20 = 80. An older output with the same name still counts until the
    // rename replaces it.
    long long used = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code sizeError;
        const auto size = entry.file_size(sizeError);
        // Directories fail file_size or is_regular_file and are not counted.
        if (!sizeError && entry.is_regular_file(sizeError) && (append || entry.path() != partName))
            used += static_cast<long long>(size);
    }
    if (used + static_cast<long long>(data.size()) > m_outputRules.JobQuotaBytes) {
        fs::remove(partName, error); // an output cut short is no output
        return "The outputs of job " + jobId + " would exceed its quota of " +
               std::to_string(m_outputRules.JobQuotaBytes) + " bytes";
    }
    // The parts gather under a hidden name; only a complete output is moved
    // to its own name, in one step, after it is on disk.
    const fs::path& part = partName;
    // A fresh start truncates the part; later parts append. Files are created with mode 0640.
    const int fd =
        ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0640);
    if (fd < 0)
        return "The output " + part.string() + " cannot be written: " + std::strerror(errno);
    std::size_t written = 0;
    // The loop retries after EINTR and carries on after short writes until every byte is written.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return "The output " + part.string() + " cannot be written: " + reason;
        }
        written += static_cast<std::size_t>(n);
    }
    // Only the last part is synced, so the complete data is on disk before the rename makes it
    // visible.
    if (complete && ::fsync(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        return "The output " + part.string() + " cannot be written: " + reason;
    }
    ::close(fd);
    if (!complete)
        return {};
    const fs::path target = folder / name;
    // The part and the target share one folder, so the rename replaces an existing output of that
    // name in one step.
    fs::rename(part, target, error);
    if (error)
        return "The output " + target.string() + " cannot be stored: " + error.message();
    // Syncing the folder makes the rename itself durable; a failure to open or sync the folder is
    // ignored.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    m_store->RecordOutput(jobId, name, static_cast<long long>(fs::file_size(target, error)),
                          qv::Now());
    return {};
}

// For a job that is not periodic the answer is empty text; otherwise [basis, CSV path].
Variant dmReportCounter::PreviousRunRows(const std::string& jobId, const std::string& suffix)
{
    // The path is the server's own: only its report programs ask.
    if (!m_outputRules.MayStore)
        throw qv::EOleError("PreviousRunRows is for the report server's own report programs");
    const auto job = m_store->FindJob(jobId);
    if (!job)
        throw qv::EOleError("There is no job " + jobId);
    if (!job->Periodic)
        return Variant("");
    // The suffix is the job's day followed by the run's number in 4 digits.
    int number = 0;
    // Only the last four characters give the run number: a suffix ending in "0012" gives 12.
    if (suffix.size() < 4 || std::sscanf(suffix.c_str() + suffix.size() - 4, "%4d", &number) != 1)
        throw qv::EOleError("\"" + suffix + "\" names no run");
    const PreviousRows rows = LocatePreviousRows(*m_store, m_outputFolder, jobId, *job, number);
    // Compared maps to "kept", PreviousGone to "gone", and any other basis to "first".
    const char* basis = rows.Basis == reportsheet::ChangeBasis::Compared       ? "kept"
                        : rows.Basis == reportsheet::ChangeBasis::PreviousGone ? "gone"
                                                                               : "first";
    return Variant::ArrayOf({basis, rows.CsvPath});
}

// Same job-id check as StoreOutput, but it raises instead of answering text.
std::string dmReportCounter::OutputFolderOf(const std::string& jobId)
{
    if (jobId.empty() || jobId.find_first_not_of("0123456789") != std::string::npos ||
        !m_store->FindJob(jobId))
        throw qv::EOleError("There is no job " + jobId);
    if (m_outputFolder.empty())
        throw qv::EOleError("The report server has no output folder");
    return m_outputFolder + "/" + jobId;
}

// Only EBadArgument and EStoreError are caught; any other exception leaves the call as a fault.
// Argument errors are answered as they are, store errors with the call's name in front.
Variant dmReportCounter::SchemeCall(const char* name, const std::function<std::string()>& body)
{
    std::string answer;
    try {
        answer = body();
    } catch (const EBadArgument& e) {
        answer = e.what();
    } catch (const EStoreError& e) {
        answer = std::string(name) + " failed: " + e.what();
    }
    if (!answer.empty())
        m_lastError = answer;
    return Variant(answer);
}

Variant dmReportCounter::GetPower(const Variant& keys)
{
    // Any low bound is accepted; only the first three elements are read.
    if (!keys.IsArray() || keys.DimCount() != 1 || keys.ElementCount() < 3)
        throw qv::EOleError("GetPower expects an array [company database, user, program, \"\"], found " +
                            DescribeKind(keys));
    const int low = keys.LowBound();
    const auto found = m_store->ReadRights(keys[low].ToString(), keys[low + 1].ToString(), keys[low + 2].ToString());
    // A user without a record of his own gets no special rights: no rights
    // code, both flags off, no letters (so lookups stay allowed), no texts and
    // no data limit.
    const RightsRecord r = found ? *found : RightsRecord{",N,N,,,", "", "", "", {}};
    // Element 0 holds the count and elements 1..n the items: two items give an array 0..2 of [2,
    // first, second].
    Variant items = Variant::Array(0, static_cast<int>(r.LimitItems.size()));
    items[0] = static_cast<int>(r.LimitItems.size());
    for (std::size_t i = 0; i < r.LimitItems.size(); ++i)
        items[static_cast<int>(i) + 1] = r.LimitItems[i];
    // The first element is "Y" only when the user has a record of his own.
    return Variant::ArrayOf({found ? "Y" : "N", r.Rights, r.Text2, r.Text3, r.DataLimit, items});
}

Variant dmReportCounter::ProviderRecords(const std::string& provider)
{
    // The provider name is compared without regard to ASCII case.
    if (!qv::SameTextAscii(provider, kSchemeProvider))
        throw qv::EOleError("Provider '" + provider + "' not found on " + std::string(kReportCounterProgId));
    std::vector<std::vector<Variant>> rows;
    // Without a successful LoadTable the packet still carries the columns, but no rows.
    if (m_prepared)
        for (const SchemeRecord& s : m_store->LoadSchemes(m_preparedUser, m_preparedProgram))
            rows.push_back({s.Name, s.Creator, s.Programme, s.Properties, s.Values, s.CreateDate});
    return qv::MakeRecordPacket({"NCONDITION", "CREATOR", "PROGRAMME", "SCONDITION", "VCONDITION", "CREATE_DATE"},
                                rows);
}

} // namespace halvex::server
