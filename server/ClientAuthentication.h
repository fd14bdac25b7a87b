#pragma once

#include "server/ReportStore.h"

#include "platform/core/Dispatch.h"

#include <functional>
#include <memory>
#include <string>

namespace halvex::server {

// Passwords are kept as "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash
// in hex), never as they were typed.
std::string HashPassword(const std::string& password);
bool PasswordMatches(const std::string& password, const std::string& stored);

// Checks an ERP user's password against the company database (SQLite file):
// the user's entry in QVRPW (PW001 user, PW002 the stored password) and, where
// the database has the user table, an active user in QVRMA. Raises
// qv::EOleError with one text for every refusal, so that a client cannot tell
// a wrong user from a wrong password. Returns the company the user belongs
// to (QVRMA.MA006), "" where the database does not say.
std::string CheckUserPassword(const std::string& companyDatabaseFile, const std::string& user,
                              const std::string& password);

// Who owns a job, "" when there is no such job.
using JobOwnerLookup = std::function<std::string(const std::string& jobId)>;

// Who a connection signed in as: the user, the company database whose
// users table holds the user, and the user's company there ("" when the
// database does not say).
struct SignedInUser
{
    std::string User;
    std::string CompanyDb;
    std::string Company;
};

// The report server object of an authenticated connection: every call acts
// for the user only, in the user's company database and company. Calls that
// name another user's schemes, rights or jobs, a job of another user, or
// another company or company database, are refused with an error text; the
// administrator's call for every job's lines is not served.
qv::DispatchPtr BindToUser(qv::DispatchPtr server, SignedInUser user, JobOwnerLookup jobOwner);

} // namespace halvex::server
