/*
 * Builds report server objects and the store each one works on. OpenReportStore picks the
 * PostgreSQL or SQLite store from the database setting, and MakeReportCounter gives each new
 * object its own freshly opened store and output rules. The in-process, wire and signed-in
 * variants differ only in whether outputs may be stored and whether the object is bound to one
 * user. The signed-in variant checks the password against the company database first, then wraps a
 * wire object with an owner lookup that opens a second store the first time a call names a job.
 */
#include "server/ReportCounterFactory.h"

#include "server/ClientAuthentication.h"
#include "server/PostgresReportStore.h"
#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"

namespace halvex::server {

std::unique_ptr<ReportStore> OpenReportStore(const ServerSettings& settings)
{
    // Only a PostgreSQL address takes the first branch; any other setting goes whole, not just its
    // path, to the SQLite store.
    if (IsPostgresAddress(settings.Database.Path))
        return std::make_unique<PostgresReportStore>(settings.Database.Path);
    return std::make_unique<SqliteReportStore>(settings.Database);
}

namespace {

qv::DispatchPtr MakeReportCounter(const ServerSettings& settings, bool mayStoreOutputs)
{
    OutputRules rules;
    rules.MayStore = mayStoreOutputs;
    // Turns megabytes into bytes: a setting of 5 gives a quota of 5242880.
    rules.JobQuotaBytes = settings.OutputQuotaMB * 1024 * 1024;
    // Every call opens a new store, so no two objects share a connection.
    return std::make_shared<dmReportCounter>(OpenReportStore(settings), settings.OutputFolder,
                                             rules);
}

} // namespace

qv::DispatchPtr CreateReportCounter(const ServerSettings& settings)
{
    return MakeReportCounter(settings, true);
}

qv::DispatchPtr CreateWireReportCounter(const ServerSettings& settings)
{
    // Wire clients read outputs but never store any, so MayStore is false here.
    return MakeReportCounter(settings, false);
}

qv::DispatchPtr CreateSignedInReportCounter(const ServerSettings& settings, const std::string& user,
                                            const std::string& password)
{
    if (user.empty())
        throw qv::EOleError("This report server needs the user's name and password ([ReportServer] User and "
                            "Password of the client configuration)");
    std::string companyDb = settings.UserDatabase;
    if (companyDb.empty()) {
        // With no UserDatabase, the single configured database stands in; none or several refuse
        // the sign-in.
        if (settings.Databases.size() != 1)
            throw qv::EOleError("The report server's configuration names no UserDatabase whose users sign in");
        companyDb = settings.Databases.begin()->first;
    }
    std::string companyFile;
    // The lookup's runtime_error is turned into EOleError, so every refusal reaches the caller as
    // the one error type this function raises.
    try {
        companyFile = CompanyDatabaseFile(settings, companyDb);
    } catch (const std::runtime_error& e) {
        throw qv::EOleError(e.what());
    }
    const std::string company = CheckUserPassword(companyFile, user, password);
    // Job owners are looked up on a connection of their own, opened when a
    // call first names a job.
    auto owners = std::make_shared<std::unique_ptr<ReportStore>>();
    SignedInUser who{user, companyDb, company};
    // The object is built on the wire variant, so a signed-in client also stores no outputs.
    return BindToUser(CreateWireReportCounter(settings), std::move(who),
                      [settings, owners](const std::string& jobId) {
                          if (!*owners)
                              *owners = OpenReportStore(settings);
                          const auto job = (*owners)->FindJob(jobId);
                          // An unknown job gives an empty owner code.
                          return job ? job->UserCode : std::string();
                      });
}

} // namespace halvex::server
