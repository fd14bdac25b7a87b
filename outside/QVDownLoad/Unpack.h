#pragma once

#include "outside/QVDownLoad/UpdateList.h"

#include <string>

namespace qv::update {

// Unpacks a package that the signed list names (found by its size and
// SHA-256) into the target folder and returns the number of files placed.
// Everything is unpacked into a staging folder inside the target and
// checked first: every file must be one the list names for the package,
// with its size and SHA-256, and no entry may be absolute, climb out ("..")
// or be a link, device or the like; a package that unpacks to far more than
// it holds or holds too many entries is refused. Only then is each file
// renamed into place; when one cannot be, the files already placed are put
// back, so a failure leaves every old file as it was. Raises UpdateError.
int UnpackListed(const std::string& packageFile, const std::string& targetFolder,
                 const UpdateList& list);

} // namespace qv::update
