#pragma once

#include "server/ReportStore.h"

#include "platform/core/Dispatch.h"

#include <functional>
#include <memory>
#include <string>

namespace halvex::server {

inline constexpr const char* kReportCounterProgId = "ReportCounterS.dmReportCounter";
inline constexpr const char* kSchemeProvider = "pvdConSave";

// The report server object. It accepts report jobs, keeps condition schemes
// and answers the user's rights, each call late-bound by name:
//
//   Request(request)                 job identification or "ERROR"
//   Request1(request, computer)      the same, for a run on that computer
//   ErrorDescript()                  what the last failing call found wrong
//   UpdateStatus1(&jobId, text, at)  records a status of a job
//   GetPower([db, user, program, ""]) the rights array 0..5
//   SQLType()                        the store's kind
//   LoadTable([user, program])       "" or an error text; prepares pvdConSave
//   InsertConTable(scheme 0..6)      "" or an error text
//   DeleteConTable(key 0..2)         "" or an error text
//   ChangeConName(oldKey, newKey)    "" or an error text
//
// and the provider "pvdConSave" with the schemes of the user and program that
// LoadTable prepared. One object serves one client; it is not shared between
// threads.
class dmReportCounter final : public qv::DispatchObject
{
public:
    explicit dmReportCounter(std::unique_ptr<ReportStore> store);
    std::string ClassName() const override { return kReportCounterProgId; }

private:
    qv::Variant Request(const qv::Variant& request, const std::string* computer);
    qv::Variant SchemeCall(const char* name, const std::function<std::string()>& body);
    qv::Variant GetPower(const qv::Variant& keys);
    qv::Variant ProviderRecords(const std::string& provider);

    std::unique_ptr<ReportStore> m_store;
    std::string m_lastError;
    bool m_prepared = false;
    std::string m_preparedUser;
    std::string m_preparedProgram;
};

} // namespace halvex::server
