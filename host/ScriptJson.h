#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::host {

// A script line that is not the JSON it should be; the text says where.
class EScriptSyntax : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One member of a JSON object with its value as written (raw JSON text), so
// that a value is read in the form its command needs: a Variant in its
// canonical JSON, a text, or the commands of a dialog.
struct JsonMember
{
    std::string Name;
    std::string Raw;
};

// The members of the one JSON object the text holds; raises EScriptSyntax
// for anything else (bad JSON, another value, text after it, a name given
// twice, nesting deeper than 64).
std::vector<JsonMember> ParseJsonObject(std::string_view text);
// The elements of a raw JSON array, each as written.
std::vector<std::string> ParseJsonArray(std::string_view raw);

enum class JsonKind { Object, Array, String, Number, Boolean, Null };
JsonKind KindOfJson(std::string_view raw);

} // namespace halvex::host
