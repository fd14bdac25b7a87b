/*
 * Checks the positional shape of a job request variant and turns it into a JobRecord. Each check
 * either returns or throws ERequestShape through Fail, whose text joins a location such as
 * "sEnvSetting[7]", the expected kind and DescribeKind of the found value, so the first mismatch
 * ends the check. CheckJobRequest checks the environment settings, the option labels and the
 * option values, then calls CheckPeriodic for a five-element request, which adds the schedule
 * fields. The whole request is kept as JSON.
 */
#include "server/JobRequest.h"

#include "server/RunChanges.h"

#include <string>

namespace halvex::server {

using qv::Variant;
using qv::VarType;

namespace {

// Expected kinds of a request element; Any accepts everything but Empty and Null.
enum class Kind { Text, Integer, DateTime, Array, Any };

const char* ExpectedName(Kind kind)
{
    switch (kind) {
    case Kind::Text: return "a string";
    case Kind::Integer: return "an integer";
    case Kind::DateTime: return "a date-time";
    case Kind::Array: return "an array";
    case Kind::Any: return "a value";
    }
    return "a value";
}

bool Matches(const Variant& v, Kind kind)
{
    switch (kind) {
    case Kind::Text: return v.IsString();
    // Only a true integer variant matches, so a float or a numeric string holding a whole number
    // is refused.
    case Kind::Integer: return v.Type() == VarType::Integer;
    case Kind::DateTime: return v.Type() == VarType::Date;
    case Kind::Array: return v.IsArray();
    case Kind::Any: return !v.IsEmpty() && !v.IsNull();
    }
    return false;
}

// Where("sOption", 3) gives "sOption[3]".
std::string Where(const std::string& part, int index)
{
    return part + "[" + std::to_string(index) + "]";
}

[[noreturn]] void Fail(const std::string& where, const std::string& expected, const Variant& found)
{
    throw ERequestShape(where + ": expected " + expected + ", found " + DescribeKind(found));
}

// Indexes the array directly, so the caller must have checked its bounds first, as ExpectArray
// does.
const Variant& Expect(const Variant& array, const std::string& part, int index, Kind kind)
{
    const Variant& v = array[index];
    if (!Matches(v, kind))
        Fail(Where(part, index), ExpectedName(kind), v);
    return v;
}

// A one-dimensional array low..high; high < 0 accepts any high bound.
void ExpectArray(const Variant& v, const std::string& where, int low, int high)
{
    // Error text, e.g. "an array from 1" for an open high bound, or "an array 0..3".
    const std::string expected = high < 0 ? "an array from " + std::to_string(low)
                                          : "an array " + std::to_string(low) + ".." + std::to_string(high);
    if (!v.IsArray() || v.DimCount() != 1 || v.LowBound() != low || (high >= 0 && v.HighBound() != high))
        Fail(where, expected, v);
}

// Exactly count ASCII digits; "0730" passes for count 4, "07:3" fails.
bool IsDigits(const std::string& text, std::size_t count)
{
    if (text.size() != count)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void ExpectDate8(const Variant& array, const std::string& part, int index)
{
    const Variant& v = Expect(array, part, index, Kind::Text);
    if (!IsDigits(v.ToString(), 8))
        Fail(Where(part, index), "a date as YYYYMMDD", v);
}

// The job's fields are written only after every check has passed, so a throw leaves the job
// unchanged.
void CheckPeriodic(const Variant& settings, const Variant& dynamic, JobRecord& job)
{
    ExpectArray(settings, "request[3]", 0, 3);
    const std::string part = "periodic settings";
    const Variant& flag = Expect(settings, part, 0, Kind::Text);
    if (flag.ToString() != "Y")
        Fail(Where(part, 0), "\"Y\"", flag);
    const Variant& time = Expect(settings, part, 1, Kind::Text);
    const std::string hhmm = time.ToString();
    // "07:30" passes; "24:00" and "7:30" fail. stoi cannot throw here because both parts were
    // checked as digits first.
    if (hhmm.size() != 5 || hhmm[2] != ':' || !IsDigits(hhmm.substr(0, 2), 2) || !IsDigits(hhmm.substr(3), 2) ||
        std::stoi(hhmm.substr(0, 2)) > 23 || std::stoi(hhmm.substr(3)) > 59)
        Fail(Where(part, 1), "a time as HH:MM", time);
    ExpectArray(settings[2], Where(part, 2), 0, 1);
    // Only element 0 of the cycle pair is checked; element 1 is kept in CycleJson as it came.
    const Variant& cycleKind = settings[2][0];
    // A form with no cycle kind chosen sends the two elements empty.
    if (!cycleKind.IsEmpty() && !(cycleKind.Type() == VarType::Integer && cycleKind.ToInt() >= 0 &&
                                  cycleKind.ToInt() <= 3))
        Fail(Where(part, 2) + "[0]", "a cycle kind 0..3", cycleKind);

    const Variant& range = settings[3];
    // The range's high bound depends on the end kind checked below: 1 when there is no end, 2
    // otherwise.
    if (!range.IsArray() || range.DimCount() != 1 || range.LowBound() != 0 || range.HighBound() < 1 ||
        range.HighBound() > 2)
        Fail(Where(part, 3), "an array 0..1 or 0..2", range);
    const std::string rangePart = "cycle range";
    ExpectDate8(range, rangePart, 0);
    const Variant& end = Expect(range, rangePart, 1, Kind::Integer);
    const int endKind = end.ToInt();
    if (endKind < 0 || endKind > 2)
        Fail(Where(rangePart, 1), "an end kind 0..2", end);
    // End kind 0 needs bound 1, kinds 1 and 2 need bound 2; e.g. kind 2 with bound 1 fails here,
    // before element 2 would be read.
    if ((endKind == 0) != (range.HighBound() == 1))
        Fail(Where(part, 3), endKind == 0 ? "an array 0..1 for no end" : "an array 0..2 for an end", range);
    // End kind 1 takes any non-empty value; kind 2 takes a YYYYMMDD text.
    if (endKind == 1)
        Expect(range, rangePart, 2, Kind::Any);
    if (endKind == 2)
        ExpectDate8(range, rangePart, 2);

    ExpectArray(dynamic, "request[4]", 0, -1);
    const std::string dynPart = "dynamic date fields";
    const Variant& count = Expect(dynamic, dynPart, 0, Kind::Integer);
    // Entries run 1..n after the count, so a count of 2 needs elements 0..2.
    if (count.ToInt64() != dynamic.HighBound())
        Fail(Where(dynPart, 0), "the number of entries (" + std::to_string(dynamic.HighBound()) + ")", count);
    for (int i = 1; i <= dynamic.HighBound(); ++i)
        Expect(dynamic, dynPart, i, Kind::Text);

    job.Periodic = true;
    job.DailyTime = hhmm;
    job.CycleJson = settings[2].ToJson();
    job.RangeJson = range.ToJson();
    job.DynamicJson = dynamic.ToJson();
}

} // namespace

// Strings longer than 40 characters are cut to 40 plus "..."; a two-dimensional array reports both
// dimensions' bounds.
std::string DescribeKind(const Variant& v)
{
    switch (v.Type()) {
    case VarType::Empty: return "nothing (empty)";
    case VarType::Null: return "null";
    case VarType::Integer: return "an integer (" + v.ToString() + ")";
    case VarType::Float: return "a float (" + v.ToString() + ")";
    case VarType::Date: return "a date-time";
    case VarType::Boolean: return "a Boolean";
    case VarType::ByteString: return "a byte string";
    case VarType::WideString: {
        std::string text = v.WideText();
        if (text.size() > 40)
            text = text.substr(0, 40) + "...";
        return "the string \"" + text + "\"";
    }
    case VarType::Dispatch: return "an automation reference";
    case VarType::Array:
        if (v.DimCount() == 2)
            return "an array [" + std::to_string(v.LowBound(1)) + ".." + std::to_string(v.HighBound(1)) + ", " +
                   std::to_string(v.LowBound(2)) + ".." + std::to_string(v.HighBound(2)) + "]";
        return "an array " + std::to_string(v.LowBound()) + ".." + std::to_string(v.HighBound());
    }
    return "an unknown value";
}

bool IsProgramCode(const std::string& code)
{
    // Only ASCII letters and digits, 6 to 16 of them, so a code can never contain a dot or a path
    // separator.
    if (code.size() < 6 || code.size() > 16)
        return false;
    for (const char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

JobRecord CheckJobRequest(const Variant& request)
{
    // High bound 2 for a one-time job, 4 for a periodic one; any other shape is refused before an
    // element is read.
    if (!request.IsArray() || request.DimCount() != 1 || request.LowBound() != 0 ||
        (request.HighBound() != 2 && request.HighBound() != 4))
        Fail("request", "an array 0..2 (one-time job) or 0..4 (periodic job)", request);

    const Variant& env = request[0];
    ExpectArray(env, "request[0]", 1, -1);
    const std::string envPart = "sEnvSetting";
    // The counts first: they give the bounds the rest is checked against.
    if (env.HighBound() < 12)
        Fail("request[0]", "an array 1..EnvCount with EnvCount of at least 12", env);
    const Variant& envCount = Expect(env, envPart, 2, Kind::Integer);
    if (envCount.ToInt64() != env.HighBound())
        Fail(Where(envPart, 2), "EnvCount equal to the high bound " + std::to_string(env.HighBound()), envCount);
    const Variant& optionCount = Expect(env, envPart, 3, Kind::Integer);
    if (optionCount.ToInt64() < 1)
        Fail(Where(envPart, 3), "an OptionCount of at least 1", optionCount);

    // Kinds of elements 1..14; element i uses kEnvKinds[i - 1], and elements past 14 are not
    // checked by kind.
    static constexpr Kind kEnvKinds[] = {Kind::Text,     Kind::Integer, Kind::Integer, Kind::Text, Kind::Text,
                                         Kind::Text,     Kind::DateTime, Kind::Text,   Kind::Text, Kind::Integer,
                                         Kind::DateTime, Kind::Text,    Kind::Integer, Kind::Text};
    // An environment of 12 elements checks 1..12; one of 20 checks 1..14.
    const int known = std::min<int>(env.HighBound(), static_cast<int>(std::size(kEnvKinds)));
    for (int i = 1; i <= known; ++i)
        Expect(env, envPart, i, kEnvKinds[i - 1]);
    // Element 10 is already known to be an integer from the kind table.
    const Variant& mode = env[10];
    if (mode.ToInt() < 0 || mode.ToInt() > 2)
        Fail(Where(envPart, 10), "a generation mode 0, 1 or 2", mode);
    // Element 13 is checked only when present; its value is a sum of the bits 1, 2 and 4.
    if (env.HighBound() >= 13 && (env[13].ToInt64() < 0 || env[13].ToInt64() > 7))
        Fail(Where(envPart, 13), "output types 0..7 (1 file, 2 web page, 4 print)", env[13]);
    if (!IsProgramCode(env[1].ToString()))
        Fail(Where(envPart, 1), "a program code (6 to 16 letters and digits)", env[1]);

    const int options = optionCount.ToInt();
    // The bounds come from the request's own OptionCount; each label must be a pair of strings
    // 0..1.
    ExpectArray(request[1], "request[1] (sOption)", 1, options);
    for (int i = 1; i <= options; ++i) {
        const Variant& label = request[1][i];
        ExpectArray(label, Where("sOption", i), 0, 1);
        Expect(label, Where("sOption", i), 0, Kind::Text);
        Expect(label, Where("sOption", i), 1, Kind::Text);
    }
    ExpectArray(request[2], "request[2] (sOptionInf)", 1, options);
    for (int i = 1; i <= options; ++i) {
        const Variant& value = request[2][i];
        // The print date may be the empty text; a value is never missing.
        if (value.IsEmpty() || value.IsNull())
            Fail(Where("sOptionInf", i), "a value", value);
    }

    JobRecord job;
    job.ProgramCode = env[1].ToString();
    job.CompanyCode = env[4].ToString();
    job.UserCode = env[5].ToString();
    job.CompanyDb = env[6].ToString();
    job.BuiltAt = env[7].ToDate();
    job.ServerProgId = env[8].ToString();
    job.ProgramKind = env[9].ToString();
    job.GenerationMode = mode.ToInt();
    job.StartAt = env[11].ToDate();
    job.Receivers = env[12].ToString();
    job.NotifyRule = NotifyRuleOfReceivers(job.Receivers);
    // Output types are 0 when the environment stops at element 12.
    job.OutputTypes = env.HighBound() >= 13 ? env[13].ToInt() : 0;
    if (request.HighBound() == 4)
        CheckPeriodic(request[3], request[4], job);
    // The whole request, including any periodic parts, is kept as JSON.
    job.RequestJson = request.ToJson();
    return job;
}

} // namespace halvex::server
