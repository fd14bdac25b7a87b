#pragma once

#include "platform/core/Dispatch.h"
#include "platform/core/Variant.h"

#include <string_view>
#include <vector>

namespace qv {

// Late-bound calls on the host's objects and on the application server.
//
// The host's Manager serves VersionType, ProductID, the service objects
// Com_Counter / Com_Validator / Com_F2Window, GetMessage(type, number),
// CallHelp([module, topic]) and GetFileList([file name]). Counter serves
// GetSysInfo(company&) and GetCounter(name, value&, [company, database]);
// Validator the property writes ProductID and BaseLimited and
// CheckValue / QueryData(table&, number&, database&, params&, result&);
// the lookup service F2GetData([19 elements]), ShowInputDay([era, date,
// database]) and GetPhrase(user, database, window). Every call is by name and
// answers a Variant; a missing object never stops a form, its callers fall
// back as each says.

// True when the value holds an automation object.
inline bool IsObject(const Variant& value)
{
    return value.Type() == VarType::Dispatch && value.ToDispatch() != nullptr;
}

// Calls a method by name; arguments written back by the callee are seen by
// the caller. Raises EOleError when the value holds no object.
inline Variant OleCallRef(const Variant& object, std::string_view method, std::vector<Variant>& args)
{
    if (!IsObject(object))
        throw EOleError("No automation object for " + std::string(method));
    return object.ToDispatch()->Invoke(method, args);
}

inline Variant OleCall(const Variant& object, std::string_view method, std::vector<Variant> args = {})
{
    return OleCallRef(object, method, args);
}

inline void OlePut(const Variant& object, std::string_view property, const Variant& value)
{
    if (!IsObject(object))
        throw EOleError("No automation object for " + std::string(property));
    object.ToDispatch()->PutProperty(property, value);
}

} // namespace qv
