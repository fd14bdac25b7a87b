#pragma once

#include "platform/core/CoreExport.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// What an output limited to a code page (an SMS gateway that takes GBK, a log
// in the ANSI code page) does with a character the code page lacks. Never a
// silent '?': either the output fails naming the character, or the character
// is written as a visible escape that says which it was.
enum class Unrepresentable {
    Refuse,     // the output fails with EUnrepresentable
    Substitute, // "\uXXXX" (or "\U00XXXXXX" beyond the BMP) in its place
    // "&#xXXXX;" in its place: for the text and attribute values of an XML
    // document, whose reader turns it back into the very character.
    CharacterReference,
};

// The setting's value, "refuse" or "substitute" in any letter case; the empty
// text gives the default, Substitute (a notice is still better delivered with
// an escape than not at all). Raises std::invalid_argument for any other text.
QV_CORE_EXPORT Unrepresentable ParseUnrepresentable(std::string_view setting);

class QV_CORE_EXPORT EUnrepresentable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct OutputBytes
{
    std::string Bytes;   // the text in the code page
    int Substituted = 0; // characters written as escapes
    std::string First;   // the first of them, "U+00C5 'Å'"; empty when none
};

// The UTF-8 text as bytes of the code page, for the output named `output`
// ("the SMS gateway"). Under Refuse, raises naming the output, the code page
// and the first character it lacks with its place in the text.
QV_CORE_EXPORT OutputBytes EncodeForOutput(std::string_view text, int codePage,
                                           Unrepresentable policy, std::string_view output);

} // namespace qv
