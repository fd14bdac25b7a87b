#pragma once

#include "server/ServerSettings.h"

#include "platform/core/Dispatch.h"

namespace halvex::server {

// A new report server object on its own connection to the configured store.
qv::DispatchPtr CreateReportCounter(const ServerSettings& settings);

} // namespace halvex::server
