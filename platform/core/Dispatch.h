#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Variant.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Raised by automation calls: unknown classes and methods, wrong argument
// counts, and errors of the called object.
class QV_CORE_EXPORT EOleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An automation object: methods and properties reached by name at run time,
// names compared without regard to case. Arguments are passed by reference so
// that the callee can write back into them, as by-reference parameters do.
class QV_CORE_EXPORT Dispatch
{
public:
    virtual ~Dispatch();

    // Calls a method, or reads a property when args is empty.
    virtual Variant Invoke(std::string_view name, std::vector<Variant>& args) = 0;
    // Writes a property.
    virtual void PutProperty(std::string_view name, const Variant& value);
    // A name for logs and transcripts.
    virtual std::string ClassName() const;

    // Calls with arguments whose written-back values the caller does not need.
    Variant Call(std::string_view name, std::vector<Variant> args = {});
};

// The usual way to write an automation object: register each method under its
// name; Invoke finds it without regard to case.
class QV_CORE_EXPORT DispatchObject : public Dispatch
{
public:
    using Method = std::function<Variant(std::vector<Variant>& args)>;
    using Setter = std::function<void(const Variant& value)>;

    Variant Invoke(std::string_view name, std::vector<Variant>& args) override;
    void PutProperty(std::string_view name, const Variant& value) override;

protected:
    void AddMethod(std::string_view name, Method method);
    void AddPropertySetter(std::string_view name, Setter setter);
    // Raises EOleError naming the method unless min <= args.size() <= max.
    static void CheckArgCount(std::string_view method, const std::vector<Variant>& args, std::size_t min,
                              std::size_t max);

private:
    std::map<std::string, Method, std::less<>> m_methods;
    std::map<std::string, Setter, std::less<>> m_setters;
};

} // namespace qv
