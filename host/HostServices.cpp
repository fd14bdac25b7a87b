/*
 * Builds the automation objects the forms call: a Manager that hands out a Counter, a Validator
 * and a lookup-window object, each answering from the ERP store named by the shared HostContext.
 * Every service derives from ServiceObject, which keeps a reference to the context and refuses a
 * company database not listed in QVRMB. CreateManager builds the Manager first and its services
 * after, because the lookup object needs the Manager's own pointer to check element 17 of each
 * lookup request. Arguments arrive as Variants, and TextOf and ParamTexts turn them into texts or
 * raise EOleError naming the argument.
 */
#include "host/HostServices.h"

#include "host/ErpDatabase.h"
#include "host/LookupModel.h"
#include "host/SimpleSql.h"

#include "outside/QVDownLoad/UpdateSource.h"

#include "platform/core/AsciiCase.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace halvex::host {

namespace {

using qv::Variant;

std::string TextOf(const Variant& value, const char* what)
{
    // Any failure of ToString becomes an EOleError that names the argument, e.g. "The table must
    // be a text".
    try {
        return value.ToString();
    } catch (const std::exception&) {
        throw qv::EOleError(std::string(what) + " must be a text");
    }
}

// The parameters of a look-up: an array of values, or one value.
std::vector<std::string> ParamTexts(const Variant& params)
{
    // A blank value gives no parameters, one value gives one text, and a one-dimensional array
    // gives one text per element in order, so {"A01", 3} gives "A01" and "3". A two-dimensional
    // array is refused.
    std::vector<std::string> texts;
    if (params.IsArray()) {
        if (params.DimCount() != 1)
            throw qv::EOleError("the parameters must be a one-dimensional array");
        for (const Variant& p : params.Elements())
            texts.push_back(TextOf(p, "a parameter"));
    } else if (!qv::VarIsBlank(params)) {
        texts.push_back(TextOf(params, "the parameter"));
    }
    return texts;
}

class ServiceObject : public qv::DispatchObject
{
protected:
    explicit ServiceObject(const HostContext& context) : m_context(context) {}
    ErpStore& Db() const { return m_context.Erp->Db(); }

    // A company database the ERP database serves; others are refused rather
    // than answered from the wrong company's data.
    void CheckCompanyDb(const std::string& db) const
    {
        // The row only has to exist; its columns are not read. The check runs before any look-up,
        // so a refused company reads nothing else.
        ErpStatement s(Db(), "SELECT 1 FROM QVRMB WHERE MB005 = ?1");
        s.Bind(1, db);
        if (!s.Step())
            throw qv::EOleError("The company database " + db + " is not served by this host");
    }

    // A reference, so the HostContext must outlive every service object.
    const HostContext& m_context;
};

// ---- Counter ---------------------------------------------------------------

class CounterObject final : public ServiceObject
{
public:
    explicit CounterObject(const HostContext& context) : ServiceObject(context)
    {
        AddMethod("GetSysInfo", [this](std::vector<Variant>& args) {
            CheckArgCount("GetSysInfo", args, 1, 1);
            return SysInfo(TextOf(args[0], "The company code"));
        });
        AddMethod("GetCounter", [this](std::vector<Variant>& args) {
            CheckArgCount("GetCounter", args, 2, 3);
            const std::string name = TextOf(args[0], "The counter name");
            // SimpleSQL is the only counter, and its name is matched without regard to ASCII case.
            // The second argument carries the SQL text and an optional column name; a missing
            // column name is passed on as an empty text.
            if (qv::SameTextAscii(name, "SimpleSQL")) {
                const Variant& value = args[1];
                if (!value.IsArray() || value.DimCount() != 1 || value.ElementCount() < 1)
                    throw qv::EOleError("SimpleSQL expects [SQL text, column name]");
                // Elements are addressed from the array's own low bound, so a 1-based array {sql,
                // column} reads sql at [1] and column at [2].
                const int low = value.LowBound();
                const std::string column =
                    value.ElementCount() > 1 ? TextOf(value[low + 1], "The column name") : "";
                return RunSimpleSql(Db(), TextOf(value[low], "The SQL text"), column);
            }
            throw qv::EOleError("There is no counter " + name);
        });
    }

private:
    // [0, i] name, [1, i] value of every parameter of the company.
    Variant SysInfo(const std::string& company) const
    {
        std::vector<std::pair<std::string, std::string>> values;
        // The rows come sorted by SP002, so the array's order is the order of the parameter names.
        ErpStatement s(Db(), "SELECT SP002, SP003 FROM QVRSP WHERE SP001 = ?1 ORDER BY SP002");
        s.Bind(1, company);
        while (s.Step())
            values.emplace_back(s.Text(0), s.Text(1));
        // A company without parameters gets an empty Variant, not an empty array.
        if (values.empty())
            return Variant();
        // The bounds are [0..1, 0..n-1]: with three parameters, At(0, 2) holds the third name and
        // At(1, 2) its value.
        Variant info =
            Variant::Array(qv::ArrayBounds{0, 1}, qv::ArrayBounds{0, int(values.size()) - 1});
        for (int i = 0; i < int(values.size()); ++i) {
            info.At(0, i) = values[std::size_t(i)].first;
            info.At(1, i) = values[std::size_t(i)].second;
        }
        return info;
    }
};

// ---- Validator --------------------------------------------------------------

class ValidatorObject final : public ServiceObject
{
public:
    explicit ValidatorObject(const HostContext& context) : ServiceObject(context)
    {
        // Every product of this host reads the same tables: the product code is taken and changes
        // nothing.
        AddPropertySetter("ProductID", [](const Variant&) {});
        AddPropertySetter("BaseLimited", [this](const Variant& value) {
            // The limit applies to every later CheckValue and QueryData on this object, until
            // BaseLimited is written again.
            m_limit = DataLimit::Parse(TextOf(value, "BaseLimited"));
        });
        AddMethod("CheckValue",
                  [this](std::vector<Variant>& args) { return Look("CheckValue", args, false); });
        AddMethod("QueryData",
                  [this](std::vector<Variant>& args) { return Look("QueryData", args, true); });
    }

private:
    // (table, number, company database, parameters, result): found or not;
    // the record (CheckValue) or every record (QueryData) goes to result.
    Variant Look(const char* method, std::vector<Variant>& args, bool allRecords)
    {
        // The table, number, company and parameters are checked in argument order, so the first
        // argument that does not fit is the one reported.
        CheckArgCount(method, args, 5, 5);
        const std::string table = TextOf(args[0], "The table");
        const std::string number = TextOf(args[1], "The query number");
        CheckCompanyDb(TextOf(args[2], "The company database"));
        const std::vector<std::string> params = ParamTexts(args[3]);
        // The result is cleared only after those checks, so from here on a failed or empty look-up
        // leaves an empty result rather than an earlier one.
        args[4] = Variant();

        // GENES 01 is answered by the report server's scheme look-up and runs no SQL; extra
        // parameters past the third are not read.
        if (qv::SameTextAscii(table, "GENES") && number == "01") {
            if (params.size() < 3)
                throw qv::EOleError("GENES 01 expects [scheme name, user, program]");
            if (!m_context.FindScheme)
                throw qv::EOleError("No report server to look the scheme up on");
            return Variant(m_context.FindScheme(params[0], params[1], params[2]));
        }
        // The query is found by the pair table and number.
        const CheckQuery* query = FindCheckQuery(table, number);
        if (!query)
            throw qv::EOleError("There is no look-up " + number + " on table " + table);
        if (int(params.size()) < query->ParamCount)
            throw qv::EOleError("The look-up " + number + " on table " + table + " expects " +
                                std::to_string(query->ParamCount) + " parameter(s)");

        ErpStatement s(Db(), query->Sql);
        // Binding goes by the statement's highest parameter number, so parameters past it are not
        // bound.
        const int bound = s.ParameterCount();
        for (int i = 0; i < bound; ++i)
            s.Bind(i + 1, params[std::size_t(i)]);
        // The column index is asked for after binding, because on PostgreSQL asking for columns
        // runs the query.
        const int limitColumn = ColumnIndex(s, query->LimitColumn);
        std::vector<Variant> rows;
        while (s.Step()) {
            // A row whose limit column the DataLimit does not allow is skipped, so CheckValue
            // answers the first allowed row, not the first row.
            if (limitColumn >= 0 && !m_limit.Allows(s.Text(limitColumn)))
                continue;
            rows.push_back(s.Row());
            if (!allRecords)
                break;
        }
        if (rows.empty())
            return Variant(false);
        // QueryData puts an array of row arrays into the result, CheckValue a single row array;
        // the return value only says whether anything was found.
        args[4] = allRecords ? Variant::ArrayOf(std::move(rows)) : rows.front();
        return Variant(true);
    }

    // PostgreSQL answers the names of columns in lower case.
    static int ColumnIndex(const ErpStatement& s, const char* name)
    {
        // A query without a limit column passes an empty name, which answers -1 at once and turns
        // the filter off.
        for (int c = 0; *name && c < s.ColumnCount(); ++c)
            if (qv::SameTextAscii(s.ColumnName(c), name))
                return c;
        return -1;
    }

    // Until BaseLimited is written this is a default-constructed DataLimit.
    DataLimit m_limit;
};

// ---- the lookup service -------------------------------------------------------

class LookupServiceObject final : public ServiceObject
{
public:
    // The Manager is kept as a plain pointer; it is only compared with element 17 of each request.
    LookupServiceObject(const HostContext& context, const qv::Dispatch* manager)
        : ServiceObject(context), m_manager(manager)
    {
        AddMethod("F2GetData", [this](std::vector<Variant>& args) {
            CheckArgCount("F2GetData", args, 1, 1);
            // The request is checked for shape first, then the company database, then the query
            // and its parameter count, so without a Ui a bad request still raises.
            const LookupRequest request = LookupRequest::Parse(args[0], m_manager);
            CheckCompanyDb(request.CompanyDb);
            const LookupQuery* query = FindLookupQuery(request.Table, request.Number);
            if (!query)
                throw qv::EOleError("There is no lookup " + request.Number + " on table " +
                                    request.Table);
            if (int(request.Params.size()) < query->ParamCount)
                throw qv::EOleError("The lookup " + request.Number + " on table " + request.Table +
                                    " expects " + std::to_string(query->ParamCount) +
                                    " parameter(s)");
            // Without a Ui the lookup answers an empty Variant after every check has passed.
            if (!m_context.Ui)
                return Variant();
            // The request's own data limit applies here, not the Validator's BaseLimited, and the
            // typed text becomes the first filter.
            LookupModel model(Db(), *query, request.Params, DataLimit::Parse(request.DataLimitText),
                              m_context.Lang());
            model.SetFilter(QString::fromStdString(request.Text));
            return m_context.Ui->Lookup(model, request);
        });
        AddMethod("ShowInputDay", [this](std::vector<Variant>& args) {
            CheckArgCount("ShowInputDay", args, 1, 1);
            const Variant& request = args[0];
            // Only the first two elements are read; the company database in the third is not
            // checked.
            if (!request.IsArray() || request.DimCount() != 1 || request.ElementCount() < 2)
                throw qv::EOleError(
                    "ShowInputDay expects [era years, start date, company database]");
            const int low = request.LowBound();
            const bool era = request[low].ToBool();
            const std::string start = TextOf(request[low + 1], "The start date");
            // Without a Ui, or when the user picks nothing, the answer is an empty text.
            return Variant(m_context.Ui ? m_context.Ui->PickDate(era, start) : std::string());
        });
        AddMethod("GetPhrase", [this](std::vector<Variant>& args) {
            CheckArgCount("GetPhrase", args, 2, 3);
            const std::string user = TextOf(args[0], "The user code");
            CheckCompanyDb(TextOf(args[1], "The company database"));
            std::vector<std::string> phrases;
            // The user's own phrases come before the shared ones (MP001 empty), because the false
            // value of MP001 = '' sorts first; within each group they are ordered by MP002.
            ErpStatement s(Db(), "SELECT MP003 FROM CMSMP WHERE MP001 = ?1 OR MP001 = '' "
                                 "ORDER BY MP001 = '', MP002");
            s.Bind(1, user);
            while (s.Step())
                phrases.push_back(s.Text(0));
            return Variant(m_context.Ui ? m_context.Ui->PickPhrase(phrases) : std::string());
        });
    }

private:
    const qv::Dispatch* m_manager;
};

// ---- Manager ----------------------------------------------------------------

class ManagerObject final : public ServiceObject
{
public:
    explicit ManagerObject(const HostContext& context) : ServiceObject(context)
    {
        AddMethod("VersionType", [](std::vector<Variant>& args) {
            CheckArgCount("VersionType", args, 0, 0);
            return Variant("Halvex 1.0");
        });
        AddMethod("ProductID", [this](std::vector<Variant>& args) {
            CheckArgCount("ProductID", args, 0, 0);
            return Variant(m_context.ProductId);
        });
        // Each call answers the same service object that CreateServices made, not a new one.
        AddMethod("Com_Counter", [this](std::vector<Variant>& args) {
            return Service("Com_Counter", args, m_counter);
        });
        AddMethod("Com_Validator", [this](std::vector<Variant>& args) {
            return Service("Com_Validator", args, m_validator);
        });
        AddMethod("Com_F2Window", [this](std::vector<Variant>& args) {
            return Service("Com_F2Window", args, m_lookup);
        });
        AddMethod("GetMessage", [this](std::vector<Variant>& args) {
            CheckArgCount("GetMessage", args, 2, 2);
            return Variant(Message(TextOf(args[0], "The message type"),
                                   TextOf(args[1], "The message number")));
        });
        AddMethod("CallHelp", [this](std::vector<Variant>& args) {
            CheckArgCount("CallHelp", args, 1, 1);
            const Variant& topic = args[0];
            if (!topic.IsArray() || topic.DimCount() != 1 || topic.ElementCount() < 2)
                throw qv::EOleError("CallHelp expects [module, topic]");
            CallHelp(TextOf(topic[topic.LowBound()], "The module"),
                     TextOf(topic[topic.LowBound() + 1], "The topic"));
            return Variant();
        });
        // The descriptor of a server library from the index of the client's
        // update source; empty for a file not published there, or a source
        // that is no folder.
        AddMethod("GetFileList", [](std::vector<Variant>& args) {
            CheckArgCount("GetFileList", args, 1, 1);
            const Variant& files = args[0];
            if (!files.IsArray() || files.DimCount() != 1 || files.ElementCount() < 1)
                throw qv::EOleError("GetFileList expects [file name]");
            // When the configured update source is not a folder, SourceFolder answers an empty
            // text and so does the method.
            const std::string folder = qv::update::SourceFolder(qv::update::ConfiguredSource());
            const std::string name = TextOf(files[files.LowBound()], "The file name");
            return Variant(folder.empty() ? std::string() : qv::update::Descriptor(folder, name));
        });
    }

    // Must be called once, right after construction, with the shared pointer to this Manager;
    // until then the Com_ methods answer empty objects. The lookup object gets only the plain
    // pointer, so the services the Manager owns hold no owning reference back to it.
    void CreateServices(const qv::DispatchPtr& self)
    {
        m_counter = std::make_shared<CounterObject>(m_context);
        m_validator = std::make_shared<ValidatorObject>(m_context);
        m_lookup = std::make_shared<LookupServiceObject>(m_context, self.get());
    }

private:
    static Variant Service(const char* name, const std::vector<Variant>& args,
                           const qv::DispatchPtr& object)
    {
        // The service methods take no arguments.
        CheckArgCount(name, args, 0, 0);
        return Variant(object);
    }

    std::string Message(const std::string& type, const std::string& number) const
    {
        static const char* const kColumns[] = {"MG003", "MG004", "MG005"};
        // The language's index picks the column; the three entries follow the same order as the
        // folders of CallHelp and the texts of kMissing.
        const char* column = kColumns[int(m_context.Lang())];
        ErpStatement s(Db(), std::string("SELECT ") + column +
                                 " FROM ADMMG WHERE MG001 = UPPER(?1) AND MG002 = ?2");
        s.Bind(1, type);
        s.Bind(2, number);
        if (s.Step())
            return s.Text(0);
        // A missing message is no error: the answer is this text in the user's language, with %1
        // the type and %2 the number.
        static const Texts kMissing{"消息 %1;%2 不在消息表中。", "訊息 %1;%2 不在訊息表中。",
                                    "The message %1;%2 is not in the message table."};
        return kMissing.Q(m_context.Lang())
            .arg(QString::fromStdString(type), QString::fromStdString(number))
            .toStdString();
    }

    // The program's page in the user's language, at the topic; a module
    // without a page of its own opens the help index.
    void CallHelp(const std::string& module, const std::string& topic) const
    {
        static const char* const kFolders[] = {"zh-CN", "zh-TW", "en"};
        const QDir folder(QString::fromStdString(
            (m_context.HelpFolder / kFolders[int(m_context.Lang())]).string()));
        QString page =
            folder.filePath(QString::fromStdString(module + topic) + QStringLiteral(".html"));
        // The page is looked up in three steps: module "AB" and topic "12" try AB12.html, then
        // AB.html, then index.html.
        if (!QFileInfo::exists(page))
            page = folder.filePath(QString::fromStdString(module) + QStringLiteral(".html"));
        if (!QFileInfo::exists(page))
            page = folder.filePath(QStringLiteral("index.html"));
        QUrl url = QUrl::fromLocalFile(page);
        // The topic is set as the fragment whichever page was found; without a Ui nothing opens.
        url.setFragment(QString::fromStdString(topic));
        if (m_context.Ui)
            m_context.Ui->OpenHelp(url.toString().toStdString());
    }

    qv::DispatchPtr m_counter;
    qv::DispatchPtr m_validator;
    qv::DispatchPtr m_lookup;
};

} // namespace

LookupRequest LookupRequest::Parse(const Variant& request, const qv::Dispatch* manager)
{
    // The bounds must be exactly 0..18: a 1-based array of 19 elements is refused too.
    if (!request.IsArray() || request.DimCount() != 1 || request.LowBound() != 0 ||
        request.HighBound() != 18)
        throw qv::EOleError("F2GetData expects an array 0..18");
    // Each element is read by its index, so the error names the element; the lambdas read their
    // elements in the order of the calls below.
    auto text = [&](int i) {
        return TextOf(request[i],
                      ("Element " + std::to_string(i) + " of the lookup request").c_str());
    };
    auto flag = [&](int i) {
        try {
            return request[i].ToBool();
        } catch (const std::exception&) {
            throw qv::EOleError("Element " + std::to_string(i) +
                                " of the lookup request must be a Boolean");
        }
    };
    LookupRequest r;
    r.Table = text(0);
    r.Number = text(1);
    // The parameters are kept both as the Variant they arrived as and as texts.
    r.Params0 = request[2];
    r.Params = ParamTexts(request[2]);
    r.Multi = flag(3);
    r.Text = text(4);
    r.Company = text(5);
    r.CompanyDb = text(6);
    // Elements 7 and 10 share one error, whichever of the two fails.
    try {
        r.Window = request[7].ToInt64();
        r.ProductId = request[10].ToInt();
    } catch (const std::exception&) {
        throw qv::EOleError("Elements 7 and 10 of the lookup request must be numbers");
    }
    // Only element 8 reading "1" with element 9 False is accepted; any other kind is refused.
    if (request[8].ToString() != "1" || flag(9))
        throw qv::EOleError("The lookup request asks for a window kind this host does not have");
    // The reserved elements 11 to 13 must be empty texts.
    for (int i = 11; i <= 13; ++i)
        if (!text(i).empty())
            throw qv::EOleError("Element " + std::to_string(i) +
                                " of the lookup request is reserved");
    r.DataLimitText = text(14);
    r.MaySeeAllColumns = flag(15);
    r.MayCopyRows = flag(16);
    const Variant& caller = request[17];
    // With a Manager given, element 17 must be a Dispatch holding that very object; with a null
    // manager it is not checked.
    if (manager &&
        !(caller.Type() == qv::VarType::Dispatch && caller.ToDispatch().get() == manager))
        throw qv::EOleError("The lookup request names another host's Manager");
    r.User = text(18);
    return r;
}

qv::DispatchPtr CreateManager(const HostContext& context)
{
    // The Manager must exist as a shared pointer before CreateServices can hand its pointer to the
    // lookup object.
    auto manager = std::make_shared<ManagerObject>(context);
    manager->CreateServices(manager);
    return manager;
}

} // namespace halvex::host
