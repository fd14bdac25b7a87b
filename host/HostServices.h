#pragma once

#include "host/Language.h"
#include "host/NumberedQueries.h"

#include "platform/core/Dispatch.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvex::host {

class ErpDatabase;
class LookupModel;

// A lookup request as the forms send it to F2GetData: one array of 19
// elements, every one read here.
struct LookupRequest
{
    std::string Table;               // [0]
    std::string Number;              // [1]
    std::vector<std::string> Params; // [2] an array of texts, or one value
    bool Multi = false;              // [3] several rows may be chosen
    std::string Text;                // [4] the text typed so far: the window's first filter
    std::string Company;             // [5]
    std::string CompanyDb;           // [6]
    long long Window = 0;            // [7] the form's window: the lookup window centres on it
    // [8] and [9] are the window kind (1, False: a modal pick) and [11..13]
    // are reserved; other values are refused.
    int ProductId = 0;            // [10]
    std::string DataLimitText;    // [14] see DataLimit
    bool MaySeeAllColumns = true; // [15] rights letter 8: else only the first four columns show
    bool MayCopyRows = true;      // [16] rights letter 7: Ctrl+C copies the chosen rows
    std::string User;             // [18]; [17] must be this host's Manager

    // The request's original Variant form, for transcripts.
    qv::Variant Params0;

    // Raises EOleError naming the element that does not fit.
    static LookupRequest Parse(const qv::Variant& request, const qv::Dispatch* manager);
};

// How the host's service windows are answered: by the user (the windows of
// LookupWindow.h) or by a script. Called on the user-interface thread while
// the form waits for the answer.
class HostUi
{
public:
    virtual ~HostUi() = default;
    // Lets the user choose from the lookup model: a row, an array of rows
    // (Multi), or empty for nothing.
    virtual qv::Variant Lookup(LookupModel& model, const LookupRequest& request) = 0;
    // A date as YYYYMMDD, or empty for none.
    virtual std::string PickDate(bool eraYears, const std::string& startDate8) = 0;
    // One of the phrases, or empty for none.
    virtual std::string PickPhrase(const std::vector<std::string>& phrases) = 0;
    // Opens a help page (a local file URL with the topic as fragment).
    virtual void OpenHelp(const std::string& url) = 0;
};

// Whether the report server the workspace is configured for keeps a scheme
// of that name for the user and program (the GENES look-up). Raises when the
// server cannot be reached.
using SchemeFinder = std::function<bool(const std::string& name, const std::string& user,
                                        const std::string& program)>;

// Who works with the host and where its data lives.
struct HostContext
{
    ErpDatabase* Erp = nullptr;
    std::string UserCode;
    std::string CompanyCode;
    std::string CompanyDb;
    std::string UICodePage = "936";
    int ProductId = 3;
    std::filesystem::path HelpFolder;
    HostUi* Ui = nullptr;
    SchemeFinder FindScheme;
    // Whether the session's report server still has jobs to produce.
    std::function<bool()> JobsUnfinished;

    Language Lang() const { return LanguageOf(UICodePage); }
};

// The host's automation object and its three service objects, over the ERP
// database:
//
//   Manager     VersionType, ProductID, Com_Counter, Com_Validator,
//               Com_F2Window, GetMessage(type, number), CallHelp([module,
//               topic]), GetFileList([file])
//   Counter     GetSysInfo(&company), GetCounter(name, &value, [company, db])
//   Validator   ProductID and BaseLimited (written), CheckValue and
//               QueryData(&table, &number, &db, &params, &result)
//   F2Window    F2GetData(request), ShowInputDay([era, date, db]),
//               GetPhrase(user, db, window)
//
// The context must outlive the objects.
qv::DispatchPtr CreateManager(const HostContext& context);

} // namespace halvex::host
