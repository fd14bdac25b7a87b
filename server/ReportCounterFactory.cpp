#include "server/ReportCounterFactory.h"

#include "server/PostgresReportStore.h"
#include "server/SqliteReportStore.h"
#include "server/dmReportCounter.h"

namespace halvex::server {

std::unique_ptr<ReportStore> OpenReportStore(const ServerSettings& settings)
{
    if (IsPostgresAddress(settings.Database.Path))
        return std::make_unique<PostgresReportStore>(settings.Database.Path);
    return std::make_unique<SqliteReportStore>(settings.Database);
}

qv::DispatchPtr CreateReportCounter(const ServerSettings& settings)
{
    return std::make_shared<dmReportCounter>(OpenReportStore(settings), settings.OutputFolder);
}

} // namespace halvex::server
