#pragma once

#include "server/ReportStore.h"

#include "platform/core/Variant.h"

#include <stdexcept>

namespace halvex::server {

// A job request whose shape is wrong. The text names the part, the index,
// what was expected there and what was found, e.g.
// "sEnvSetting[7]: expected a date-time, found a wide string".
class ERequestShape : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Checks a job request and takes out what the server keeps of it.
//
// The request is read by position, so every bound and kind matters:
//   [0] sEnvSetting 1..EnvCount   [1] sOption 1..OptionCount
//   [2] sOptionInf 1..OptionCount [3] periodic settings 0..3 and
//   [4] dynamic date fields 0..n, both only for a periodic job (high bound 4).
// EnvCount and OptionCount are the ones the request itself declares in
// sEnvSetting[2] and [3]; sEnvSetting must reach at least element 12 (the
// generation mode, the start moment and the notification receivers).
JobRecord CheckJobRequest(const qv::Variant& request);

// True for a report program's code: 6 to 16 ASCII letters and digits. The
// code names the program's server library (<code>S.so) in the server's
// program folders, so it must never be able to name a path.
bool IsProgramCode(const std::string& code);

// "a wide string", "an array 0..2", "an integer (5)": a value's kind for the
// error texts.
std::string DescribeKind(const qv::Variant& value);

} // namespace halvex::server
