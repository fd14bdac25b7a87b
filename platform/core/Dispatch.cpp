/*
 * Gives automation objects a call path by name. DispatchObject answers Invoke and PutProperty from
 * two maps filled by AddMethod and AddPropertySetter. Names are stored lower-cased and looked up
 * lower-cased, so case never matters.
 */
#include "platform/core/Dispatch.h"

#include "platform/core/AsciiCase.h"

namespace qv {

Dispatch::~Dispatch() = default;

void Dispatch::PutProperty(std::string_view name, const Variant&)
{
    // This runs for every property write that no subclass handles.
    throw EOleError("Property '" + std::string(name) + "' not supported by automation object " + ClassName());
}

std::string Dispatch::ClassName() const
{
    return "Dispatch";
}

Variant Dispatch::Call(std::string_view name, std::vector<Variant> args)
{
    // args is a copy here, so whatever the callee writes back into it is dropped on return.
    return Invoke(name, args);
}

Variant DispatchObject::Invoke(std::string_view name, std::vector<Variant>& args)
{
    const auto it = m_methods.find(LowerAscii(name));
    if (it == m_methods.end())
        throw EOleError("Method '" + std::string(name) + "' not supported by automation object " + ClassName());
    return it->second(args);
}

void DispatchObject::PutProperty(std::string_view name, const Variant& value)
{
    const auto it = m_setters.find(LowerAscii(name));
    if (it == m_setters.end()) {
        // An unknown property falls through to the base, which raises EOleError.
        Dispatch::PutProperty(name, value);
        return;
    }
    it->second(value);
}

void DispatchObject::AddMethod(std::string_view name, Method method)
{
    // Registering a name again, in any case, replaces the earlier method.
    m_methods[LowerAscii(name)] = std::move(method);
}

void DispatchObject::AddPropertySetter(std::string_view name, Setter setter)
{
    m_setters[LowerAscii(name)] = std::move(setter);
}

void DispatchObject::CheckArgCount(std::string_view method, const std::vector<Variant>& args, std::size_t min,
                                   std::size_t max)
{
    // Example: min 1, max 2 and three arguments give "3 given, 1 to 2 expected".
    if (args.size() < min || args.size() > max)
        throw EOleError("Invalid number of parameters for '" + std::string(method) + "': " +
                        std::to_string(args.size()) + " given, " +
                        (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) +
                        " expected");
}

} // namespace qv
