#include "server/ReportCounterFactory.h"

#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"

namespace halvex::server {

qv::DispatchPtr CreateReportCounter(const ServerSettings& settings)
{
    return std::make_shared<dmReportCounter>(std::make_unique<SqliteReportStore>(settings.Database),
                                             settings.OutputFolder);
}

} // namespace halvex::server
