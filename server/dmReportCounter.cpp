#include "server/dmReportCounter.h"

#include "server/JobRequest.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/IniFile.h"

namespace halvex::server {

using qv::Variant;

namespace {

// A malformed argument of a scheme call; its text is the call's answer.
class EBadArgument : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string TextAt(const Variant& array, int index, const char* what)
{
    const Variant& v = array[index];
    if (!v.IsString())
        throw EBadArgument(std::string(what) + " (element " + std::to_string(index) + ") must be a string, found " +
                           DescribeKind(v));
    return v.ToString();
}

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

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

} // namespace

dmReportCounter::dmReportCounter(std::unique_ptr<ReportStore> store) : m_store(std::move(store))
{
    AddMethod("Request", [this](std::vector<Variant>& args) {
        CheckArgCount("Request", args, 1, 1);
        return Request(args[0], nullptr);
    });
    AddMethod("Request1", [this](std::vector<Variant>& args) {
        CheckArgCount("Request1", args, 2, 2);
        const std::string computer = args[1].IsArray() ? std::string() : args[1].ToString();
        return Request(args[0], &computer);
    });
    AddMethod("ErrorDescript", [this](std::vector<Variant>& args) {
        CheckArgCount("ErrorDescript", args, 0, 0);
        return Variant(m_lastError);
    });
    AddMethod("UpdateStatus1", [this](std::vector<Variant>& args) {
        CheckArgCount("UpdateStatus1", args, 3, 3);
        const std::string jobId = args[0].ToString();
        const double moment = args[2].Type() == qv::VarType::Date || args[2].IsNumeric() ? args[2].ToDate() : 0;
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
            std::string user = TextAt(keys, 0, "The user code");
            std::string program = TextAt(keys, 1, "The program code");
            m_preparedUser = std::move(user);
            m_preparedProgram = std::move(program);
            m_prepared = true;
            return std::string();
        });
    });
    AddMethod("InsertConTable", [this](std::vector<Variant>& args) {
        CheckArgCount("InsertConTable", args, 1, 1);
        return SchemeCall("InsertConTable", [&] {
            const Variant& a = args[0];
            if (!a.IsArray() || a.DimCount() != 1 || a.LowBound() != 0 || a.HighBound() < 5 || a.HighBound() > 6)
                throw EBadArgument("InsertConTable expects an array 0..6 [name, user, date, program, properties, "
                                   "values, replace], found " +
                                   DescribeKind(a));
            SchemeRecord s{TextAt(a, 0, "The scheme name"), TextAt(a, 1, "The user code"),
                           TextAt(a, 3, "The program code"), TextAt(a, 4, "The property list"),
                           TextAt(a, 5, "The value text"), TextAt(a, 2, "The creation date")};
            if (IsBlank(s.Name))
                throw EBadArgument("The scheme name is empty");
            if (s.CreateDate.size() != 8 || s.CreateDate.find_first_not_of("0123456789") != std::string::npos)
                throw EBadArgument("The creation date (element 2) must be YYYYMMDD, found \"" + s.CreateDate + "\"");
            // Without a decision to replace, an existing scheme is kept.
            bool replace = false;
            if (a.HighBound() == 6 && !a[6].IsEmpty()) {
                if (a[6].Type() != qv::VarType::Boolean)
                    throw EBadArgument("The replace decision (element 6) must be a Boolean, found " +
                                       DescribeKind(a[6]));
                replace = a[6].ToBool();
            }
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

Variant dmReportCounter::Request(const Variant& request, const std::string* computer)
{
    try {
        JobRecord job = CheckJobRequest(request);
        if (computer)
            job.Computer = *computer;
        const std::string id = m_store->AddJob(job, computer != nullptr);
        m_lastError.clear();
        return Variant(id);
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return Variant("ERROR");
    }
}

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
    if (!keys.IsArray() || keys.DimCount() != 1 || keys.ElementCount() < 3)
        throw qv::EOleError("GetPower expects an array [company database, user, program, \"\"], found " +
                            DescribeKind(keys));
    const int low = keys.LowBound();
    const auto found = m_store->ReadRights(keys[low].ToString(), keys[low + 1].ToString(), keys[low + 2].ToString());
    // A user without a record of his own gets no special rights: no rights
    // code, both flags off, no letters (so lookups stay allowed), no texts and
    // no data limit.
    const RightsRecord r = found ? *found : RightsRecord{",N,N,,,", "", "", "", {}};
    Variant items = Variant::Array(0, static_cast<int>(r.LimitItems.size()));
    items[0] = static_cast<int>(r.LimitItems.size());
    for (std::size_t i = 0; i < r.LimitItems.size(); ++i)
        items[static_cast<int>(i) + 1] = r.LimitItems[i];
    return Variant::ArrayOf({found ? "Y" : "N", r.Rights, r.Text2, r.Text3, r.DataLimit, items});
}

Variant dmReportCounter::ProviderRecords(const std::string& provider)
{
    if (!qv::SameTextAscii(provider, kSchemeProvider))
        throw qv::EOleError("Provider '" + provider + "' not found on " + std::string(kReportCounterProgId));
    std::vector<std::vector<Variant>> rows;
    if (m_prepared)
        for (const SchemeRecord& s : m_store->LoadSchemes(m_preparedUser, m_preparedProgram))
            rows.push_back({s.Name, s.Creator, s.Programme, s.Properties, s.Values, s.CreateDate});
    return qv::MakeRecordPacket({"NCONDITION", "CREATOR", "PROGRAMME", "SCONDITION", "VCONDITION", "CREATE_DATE"},
                                rows);
}

} // namespace halvex::server
