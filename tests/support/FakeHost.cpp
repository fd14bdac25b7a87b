#include "tests/support/FakeHost.h"

#include "platform/core/AsciiCase.h"

namespace testhost {

void RecordingObject::On(std::string_view method, Answer answer)
{
    m_answers[qv::LowerAscii(method)] = std::move(answer);
}

void RecordingObject::Returns(std::string_view method, qv::Variant value)
{
    On(method, [value](std::vector<qv::Variant>&) { return value; });
}

void RecordingObject::Fails(std::string_view method, std::string message)
{
    On(method, [message](std::vector<qv::Variant>&) -> qv::Variant { throw qv::EOleError(message); });
}

qv::Variant RecordingObject::Invoke(std::string_view name, std::vector<qv::Variant>& args)
{
    // The name is lower-cased like the keys stored by On, so "getmessage" finds an answer set for
    // "GetMessage".
    const auto it = m_answers.find(qv::LowerAscii(name));
    // An unknown name is still recorded before the error is raised, so tests can see the attempt.
    if (it == m_answers.end()) {
        m_calls.push_back({std::string(name), args, false});
        throw qv::EOleError("Unknown name: " + std::string(name));
    }
    // The answer runs before recording, so any out-arguments it writes (as CheckValue does) appear
    // in the recorded Args; a call whose answer throws is not recorded.
    qv::Variant answer = it->second(args);
    m_calls.push_back({std::string(name), args, false});
    return answer;
}

void RecordingObject::FailsOnPut(std::string_view property, std::string message)
{
    m_failingPuts[qv::LowerAscii(property)] = std::move(message);
}

void RecordingObject::PutProperty(std::string_view name, const qv::Variant& value)
{
    // The write is recorded first, so it appears in Calls even when FailsOnPut makes it raise; the
    // value is stored only when it does not.
    m_calls.push_back({std::string(name), {value}, true});
    if (const auto failing = m_failingPuts.find(qv::LowerAscii(name)); failing != m_failingPuts.end())
        throw qv::EOleError(failing->second);
    m_properties[qv::LowerAscii(name)] = value;
}

std::vector<RecordingObject::Call> RecordingObject::CallsTo(std::string_view method) const
{
    std::vector<Call> found;
    // Property writes share m_calls with method calls, so this also returns puts of a property
    // with that name.
    for (const Call& call : m_calls)
        if (qv::SameTextAscii(call.Method, method))
            found.push_back(call);
    return found;
}

qv::Variant RecordingObject::Property(std::string_view name) const
{
    const auto it = m_properties.find(qv::LowerAscii(name));
    return it == m_properties.end() ? qv::Variant() : it->second;
}

FakeHost::FakeHost()
    : Manager(std::make_shared<RecordingObject>("Manager")),
      Counter(std::make_shared<RecordingObject>("Com_Counter")),
      Validator(std::make_shared<RecordingObject>("Com_Validator")),
      Lookup(std::make_shared<RecordingObject>("Com_F2Window"))
{
    Manager->Returns("VersionType", qv::Variant(1));
    Manager->Returns("ProductID", qv::Variant(3));
    Manager->Returns("Com_Counter", qv::Variant(qv::DispatchPtr(Counter)));
    Manager->Returns("Com_Validator", qv::Variant(qv::DispatchPtr(Validator)));
    Manager->Returns("Com_F2Window", qv::Variant(qv::DispatchPtr(Lookup)));
    // Looks up type and number joined as one key: arguments "E" and "000038" give "E000038", and
    // an unlisted message answers "E;000038".
    Manager->On("GetMessage", [this](std::vector<qv::Variant>& args) {
        const std::string type = args.size() > 0 ? args[0].ToString() : "";
        const std::string number = args.size() > 1 ? args[1].ToString() : "";
        const auto it = Messages.find(type + number);
        return qv::Variant(it != Messages.end() ? it->second : type + ";" + number);
    });
    Manager->Returns("CallHelp", qv::Variant());
    Manager->Returns("GetFileList", qv::Variant(""));

    Counter->On("GetSysInfo", [this](std::vector<qv::Variant>&) {
        // With no parameters, the answer is an empty Variant rather than an empty table.
        if (SysInfo.empty())
            return qv::Variant();
        // A two-row table with one column per parameter, in the map's name order: row 0 holds
        // names, row 1 values, so {"A":"x","B":"y"} puts "A"/"x" in column 0 and "B"/"y" in column
        // 1.
        qv::Variant table = qv::Variant::Array({0, 1}, {0, int(SysInfo.size()) - 1});
        int i = 0;
        for (const auto& [name, value] : SysInfo) {
            table.At(0, i) = qv::Variant(name);
            table.At(1, i) = qv::Variant(value);
            ++i;
        }
        return table;
    });
    Counter->Returns("GetCounter", qv::Variant());

    Validator->On("CheckValue", [this](std::vector<qv::Variant>& args) {
        // (table, query number, company database, parameters, result)
        if (args.size() == 5 && qv::SameTextAscii(args[0].ToString(), "ADMMB") && args[3].IsArray() &&
            args[3].ElementCount() > 0) {
            // Matches only five-argument calls on table ADMMB (any case) whose fourth argument is
            // a non-empty array; its first element is the program code.
            const auto it = Programs.find(args[3].Elements().front().ToString());
            if (it != Programs.end()) {
                // The fifth argument receives the row, and true reports it found.
                args[4] = it->second;
                return qv::Variant(true);
            }
        }
        return qv::Variant(false);
    });
    Validator->Returns("QueryData", qv::Variant(false));

    Lookup->Returns("F2GetData", qv::Variant());
    Lookup->Returns("ShowInputDay", qv::Variant(""));
    Lookup->Returns("GetPhrase", qv::Variant(""));
}

FakeHost::~FakeHost()
{
    // Manager's answers hold pointers to the three services, and several answers capture this;
    // clearing them all lets the objects be freed.
    for (const auto& object : {Manager, Counter, Validator, Lookup})
        object->Reset();
}

} // namespace testhost
