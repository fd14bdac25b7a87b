// Any bytes as date-condition entries (one per line, the first line the run
// date): evaluating them gives a value list or the empty text, never a crash.
#include "dates/RelativeDate.h"
#include "dates/Schedule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
        lines.push_back(text.substr(0, at));
    lines.push_back(text);
    const std::string runDate = lines.front();
    const std::vector<std::string> entries(lines.begin() + 1, lines.end());

    qv::Variant values = qv::Variant::Array(1, 4);
    values[1] = qv::Variant::ArrayOf({"\x04", "20110101", "20110131"});
    values[2] = "20110615";
    values[3] = qv::Variant::ArrayOf({"\x05"});
    values[4] = 7;
    qv::Variant input = qv::Variant::Array(1, 3);
    input[1] = values;
    input[3] = qv::MakeDateConditionList(entries);
    qv::EvaluateList(input, runDate);

    for (const std::string& entry : entries) {
        try {
            qv::EvaluateOwnDate(entry, runDate, runDate);
        } catch (const std::exception&) {
            // Rules that are no numbers raise; that is their contract.
        }
        qv::CalcFirstRunDate(runDate, qv::Variant::ArrayOf({2, qv::Variant::ArrayOf({1, entry, 4, 3})}));
    }
    return 0;
}
