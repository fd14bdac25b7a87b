#pragma once

#include "platform/core/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Separated texts: fields joined by a separator, counted from 1. Texts are
// UTF-8, in which a separator can only match where it really stands, never
// inside a multi-byte character; as in the original, a search stops at a zero
// byte.

// The Index-th field; empty when the text has fewer fields or Index < 1.
std::string GetField(std::string_view text, std::string_view separator, int index);
// Occurrences of the separator plus one; 0 for an empty text.
int FieldCount(std::string_view text, std::string_view separator);
// The text before the first separator; text keeps what follows it. Without a
// separator the whole text is returned and text becomes empty.
std::string CutField(std::string& text, std::string_view separator);

// Every oldText replaced by newText, searching again from the start after each
// replacement; nothing happens when the two are equal without regard to case.
std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText, bool trimResult);

// The text without leading and trailing blanks and control characters.
std::string TrimText(std::string_view text);

bool IsLocalAddress(std::string_view text);
inline Variant IfThenVar(bool condition, const Variant& a, const Variant& b) { return condition ? a : b; }

// The number in the language-neutral syntax (".", sign, exponent), or the
// default when any character is left unread.
double StrToFloatOr(std::string_view text, double defaultValue);

// The temporary folder with a trailing '/', at most 260 characters; empty
// when it cannot be resolved.
std::string GetLongTempPath();

// Head #3 N #3 A[1] #3 ... A[N] #3, where N is A[0]. Raises EVariantError when
// A[0] is no integer or an element has no text form.
std::string JoinConditionText(std::string_view head, const Variant& a);

// The format with its directives replaced by the arguments, as the run-time's
// Format does: %s, %d, %u, %x, %f, %g, %e, %n, %m with optional index ("%1:s"),
// "-" flag, width and precision ("*" not supported), and "%%". A directive
// without an argument, or %d with an argument that is no integer, raises
// EConvertError naming the format.
std::string FormatText(std::string_view format, const std::vector<Variant>& args);

} // namespace qv
