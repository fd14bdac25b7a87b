// Any bytes as a file descriptor from the host: reading its stamp and path
// folder and naming the package never fails or crashes, and what is read is
// a part of the descriptor.
#include "env/QVDownLoadNewFileU.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view descriptor(reinterpret_cast<const char*>(data), size);
    const std::string stamp = qv::DescriptorStamp(descriptor);
    const std::string folder = qv::DescriptorPathFolder(descriptor);
    if (descriptor.find(stamp) == std::string_view::npos ||
        descriptor.find(folder) == std::string_view::npos)
        __builtin_trap();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        __builtin_trap();
    const std::string remote = qv::RemoteName(folder, qv::FileNameOf(descriptor));
    if (remote.size() < 4 || remote.compare(remote.size() - 4, 4, ".zip") != 0)
        __builtin_trap();
    qv::IsNetworkPath(descriptor);
    qv::FolderOf(descriptor);
    return 0;
}
