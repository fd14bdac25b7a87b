// A class library as a server object is delivered: loaded by name through the
// class registry file and asked for an object by ProgID.
#include "platform/core/Library.h"
#include "platform/core/OleObjects.h"

namespace {

void MarkerInsideThisLibrary() {}

class Echo final : public qv::DispatchObject
{
public:
    explicit Echo(std::string progId) : m_progId(std::move(progId))
    {
        AddMethod("Echo", [](std::vector<qv::Variant>& args) { return args.empty() ? qv::Variant() : args[0]; });
        AddMethod("Where", [](std::vector<qv::Variant>&) {
            return qv::Variant(qv::ModuleFileName(reinterpret_cast<const void*>(&MarkerInsideThisLibrary)));
        });
    }
    std::string ClassName() const override { return m_progId; }

private:
    std::string m_progId;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qv::Dispatch* HalvexCreateObject(const char* progId)
{
    return std::string_view(progId) == "Test.Echo" ? new Echo(progId) : nullptr;
}

extern "C" __attribute__((visibility("default"))) qv::Dispatch* CreateOther(const char* progId)
{
    return new Echo(std::string("other:") + progId);
}
