#pragma once

#include "platform/core/Dispatch.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testhost {

// An automation object whose methods the test sets up one by one; every call
// and every property write is recorded with its arguments as the object saw
// them. An unknown method raises, as a real automation object does.
class RecordingObject : public qv::Dispatch
{
public:
    using Answer = std::function<qv::Variant(std::vector<qv::Variant>& args)>;
    struct Call
    {
        std::string Method;
        std::vector<qv::Variant> Args;
        bool IsPut = false;
    };

    explicit RecordingObject(std::string name) : m_name(std::move(name)) {}

    // Answers the method (names compared without regard to case).
    void On(std::string_view method, Answer answer);
    // Answers the method with a fixed value.
    void Returns(std::string_view method, qv::Variant value);
    // Makes the method raise EOleError with the text.
    void Fails(std::string_view method, std::string message);
    // Makes writing the property raise EOleError (after recording the write).
    void FailsOnPut(std::string_view property, std::string message);

    qv::Variant Invoke(std::string_view name, std::vector<qv::Variant>& args) override;
    void PutProperty(std::string_view name, const qv::Variant& value) override;
    std::string ClassName() const override { return m_name; }

    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<Call> CallsTo(std::string_view method) const;
    int CountOf(std::string_view method) const { return int(CallsTo(method).size()); }
    // The value last written to a property, empty when none.
    qv::Variant Property(std::string_view name) const;
    void ClearCalls() { m_calls.clear(); }
    // Forgets answers and calls: both may hold references to other objects
    // (a recorded Manager, a service handed out), which would keep a ring of
    // objects alive.
    void Reset()
    {
        m_answers.clear();
        m_calls.clear();
        m_properties.clear();
        m_failingPuts.clear();
    }

private:
    std::string m_name;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, qv::Variant> m_properties;
    std::map<std::string, std::string> m_failingPuts;
    std::vector<Call> m_calls;
};

// The host's Manager with its three service objects, answering what a
// condition form asks at start: VersionType, ProductID, the service objects,
// message texts from Messages, system parameters from SysInfo, and an empty
// program table (CheckValue and QueryData answer false) until a test sets
// them up otherwise.
struct FakeHost
{
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    std::shared_ptr<RecordingObject> Manager;
    std::shared_ptr<RecordingObject> Counter;
    std::shared_ptr<RecordingObject> Validator;
    std::shared_ptr<RecordingObject> Lookup;

    // Message texts by type letter and number ("E000038"); a message not
    // listed answers "<type>;<number>".
    std::map<std::string, std::string> Messages;
    // System parameters served by Counter.GetSysInfo, as name -> value.
    std::map<std::string, std::string> SysInfo;
    // Rows of the program table ADMMB by program code: the record answered
    // by CheckValue("ADMMB", "01", [code]).
    std::map<std::string, qv::Variant> Programs;

    qv::Variant ManagerVariant() const { return qv::Variant(qv::DispatchPtr(Manager)); }
};

} // namespace testhost
