#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Variant.h"

#include <string>
#include <string_view>

namespace qv {

// Code pages. Text inside the program is Unicode (UTF-8); byte texts belong to
// a code page: 936 (GBK), 950 (BIG5), 437, 1252, or any other the system's
// iconv knows as "CP<n>".

// The system code page as text: "936" for zh_CN and zh_SG, "950" for zh_TW,
// zh_HK and zh_MO, "437" otherwise, from the locale (LC_ALL, LC_CTYPE, LANG);
// the environment variable HALVEX_ACP (digits) overrides it.
QV_CORE_EXPORT std::string SystemCodePage();

// The process's ANSI code page, used wherever a text is turned into bytes
// without a named code page: 936, 950, or 1252 when the system code page is
// "437"; a HALVEX_ACP of another number is used as it is.
QV_CORE_EXPORT int AnsiCodePage();

// The iconv name of a code page ("GBK", "BIG5", "CP1252"); empty when iconv
// does not know it.
QV_CORE_EXPORT std::string CodePageCharset(int codePage);

// The code page of a charset name as XML declarations and HTTP headers give
// it ("GB2312", "gbk", "Big5", "utf-8"), without regard to case; 0 when the
// name is unknown.
QV_CORE_EXPORT int CodePageOfCharset(std::string_view charset);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
QV_CORE_EXPORT bool IsValidUtf8(std::string_view text);

// Unicode text into bytes of the code page. A character the code page lacks
// becomes '?'. An empty text gives the empty text; a code page that is not
// installed falls back to the ANSI code page.
QV_CORE_EXPORT std::string WideToCodePage(std::string_view text, int codePage);

// Bytes of the code page into Unicode text. A byte sequence the code page does
// not define becomes '?'. An unknown code page falls back to the ANSI code page.
QV_CORE_EXPORT std::string CodePageToWide(std::string_view bytes, int codePage);

inline std::string WideToAnsi(std::string_view text) { return WideToCodePage(text, AnsiCodePage()); }
inline std::string AnsiToWide(std::string_view bytes) { return CodePageToWide(bytes, AnsiCodePage()); }

// Every wide string of V (at any depth of one-dimensional arrays, or directly
// in a two-dimensional array) becomes a byte string in the code page. On any
// failure V comes back unchanged and the failure is logged under "libstrs".
QV_CORE_EXPORT Variant VarToCodePage(const Variant& v, int codePage);

// Every wide string of V is turned into bytes of the ANSI code page and
// decoded with the code page: the identity when both are the same, the
// original's reinterpretation of the bytes when they differ.
QV_CORE_EXPORT Variant VarFromCodePage(const Variant& v, int codePage);

} // namespace qv
