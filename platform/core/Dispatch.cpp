#include "platform/core/Dispatch.h"

namespace qv {

Dispatch::~Dispatch() = default;

void Dispatch::PutProperty(std::string_view name, const Variant&)
{
    throw EOleError("Property '" + std::string(name) + "' not supported by automation object " + ClassName());
}

std::string Dispatch::ClassName() const
{
    return "Dispatch";
}

Variant Dispatch::Call(std::string_view name, std::vector<Variant> args)
{
    return Invoke(name, args);
}

std::string LowerName(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

Variant DispatchObject::Invoke(std::string_view name, std::vector<Variant>& args)
{
    const auto it = m_methods.find(LowerName(name));
    if (it == m_methods.end())
        throw EOleError("Method '" + std::string(name) + "' not supported by automation object " + ClassName());
    return it->second(args);
}

void DispatchObject::PutProperty(std::string_view name, const Variant& value)
{
    const auto it = m_setters.find(LowerName(name));
    if (it == m_setters.end()) {
        Dispatch::PutProperty(name, value);
        return;
    }
    it->second(value);
}

void DispatchObject::AddMethod(std::string_view name, Method method)
{
    m_methods[LowerName(name)] = std::move(method);
}

void DispatchObject::AddPropertySetter(std::string_view name, Setter setter)
{
    m_setters[LowerName(name)] = std::move(setter);
}

void DispatchObject::CheckArgCount(std::string_view method, const std::vector<Variant>& args, std::size_t min,
                                   std::size_t max)
{
    if (args.size() < min || args.size() > max)
        throw EOleError("Invalid number of parameters for '" + std::string(method) + "': " +
                        std::to_string(args.size()) + " given, " +
                        (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) +
                        " expected");
}

} // namespace qv
