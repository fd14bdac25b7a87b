#pragma once

#include "server/ReportStore.h"
#include "server/ServerSettings.h"

#include "platform/core/Dispatch.h"

#include <memory>

namespace halvex::server {

// A new connection to the configured store: PostgreSQL when the database
// setting is a PostgreSQL address, else the SQLite file.
std::unique_ptr<ReportStore> OpenReportStore(const ServerSettings& settings);

// A new report server object on its own connection to the configured store,
// for this process: its report programs store their outputs with it.
qv::DispatchPtr CreateReportCounter(const ServerSettings& settings);

// The same for a client over the wire: it reads outputs but stores none.
qv::DispatchPtr CreateWireReportCounter(const ServerSettings& settings);

// The object for a client that signs in: the user's password is checked
// against the configured company database, and the object then acts for that
// user only. Raises qv::EOleError to refuse.
qv::DispatchPtr CreateSignedInReportCounter(const ServerSettings& settings, const std::string& user,
                                            const std::string& password);

} // namespace halvex::server
