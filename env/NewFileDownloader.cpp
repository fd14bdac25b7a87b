#include "env/NewFileDownloader.h"

namespace qv {

bool UpdateFromDescriptor(const Variant& descriptor, const std::string& fileName, bool interactive)
{
    (void)descriptor;
    (void)fileName;
    (void)interactive;
    return true;
}

} // namespace qv
