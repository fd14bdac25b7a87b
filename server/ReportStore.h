#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvex::server {

// A condition scheme as the scheme table keeps it. Texts are UTF-8.
struct SchemeRecord
{
    std::string Name;       // NCONDITION
    std::string Creator;    // CREATOR, the owner's user code
    std::string Programme;  // PROGRAMME, the program code
    std::string Properties; // SCONDITION, the property list it was saved with
    std::string Values;     // VCONDITION, the value text
    std::string CreateDate; // CREATE_DATE, YYYYMMDD
};

// A scheme is identified by its name, owner and program; names are compared
// exactly, so names that differ only in letter case are different schemes.
struct SchemeKey
{
    std::string Name;
    std::string Creator;
    std::string Programme;
};

enum class SaveOutcome { Saved, AlreadyExists };
enum class RenameOutcome { Renamed, NotFound, TargetExists };

// A job as the server keeps it: the fields it reads from the request, and the
// whole request in canonical JSON so that nothing of it is lost.
struct JobRecord
{
    std::string ProgramCode;
    std::string CompanyCode;
    std::string UserCode;
    std::string CompanyDb;
    double BuiltAt = 0;       // date-time
    std::string ServerProgId;
    std::string ProgramKind;
    int GenerationMode = 0;   // 0 queue, 1 now, 2 at StartAt
    double StartAt = 0;       // date-time
    std::string Receivers;
    int OutputTypes = 0;
    bool Periodic = false;
    std::string DailyTime;    // periodic: "HH:MM"
    std::string CycleJson;    // periodic: the cycle setting
    std::string RangeJson;    // periodic: the cycle range
    std::string DynamicJson;  // periodic: the dynamic date fields
    std::string RequestJson;
    std::string Computer;     // direct runs: the computer that ran it
};

// The rights record of a user for a program.
struct RightsRecord
{
    std::string Rights;                  // six comma-separated items
    std::string Text2;
    std::string Text3;
    std::string DataLimit;
    std::vector<std::string> LimitItems;
};

// Raised by a store for failures of the database itself.
class EStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the report server keeps schemes, jobs and rights. One store object
// serves one server object (one client) at a time; several stores may work on
// the same database at once, from threads or processes.
class ReportStore
{
public:
    virtual ~ReportStore() = default;

    // The store's kind as SQLType answers it.
    virtual int SqlType() const = 0;

    virtual std::vector<SchemeRecord> LoadSchemes(const std::string& creator, const std::string& programme) = 0;
    virtual SaveOutcome SaveScheme(const SchemeRecord& scheme, bool replace) = 0;
    virtual bool DeleteScheme(const SchemeKey& key) = 0;
    virtual RenameOutcome RenameScheme(const SchemeKey& from, const std::string& newName) = 0;

    // Stores the job and answers its identification: the local date as
    // YYYYMMDD followed by a six-digit sequence of that day.
    virtual std::string AddJob(const JobRecord& job, bool directRun) = 0;
    // False when there is no such job.
    virtual bool UpdateJobStatus(const std::string& jobId, const std::string& text, double moment) = 0;
    virtual std::optional<JobRecord> FindJob(const std::string& jobId) = 0;

    virtual std::optional<RightsRecord> ReadRights(const std::string& companyDb, const std::string& user,
                                                   const std::string& program) = 0;
    virtual void WriteRights(const std::string& companyDb, const std::string& user, const std::string& program,
                             const RightsRecord& rights) = 0;
};

} // namespace halvex::server
