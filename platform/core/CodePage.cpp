/*
 * Converts text between UTF-8 and byte code pages through iconv, and tells the system and ANSI
 * code pages from the environment. Each thread keeps the iconv descriptors it has opened, one per
 * code page and direction, failures included; a TextConverter picks one, falling back to the ANSI
 * code page, and texts of ASCII alone skip iconv when the descriptor leaves ASCII unchanged.
 * Convert writes '?' for each character that cannot be converted and goes on. The Variant
 * functions walk arrays with ConvertStrings, and log and return the input when a conversion
 * throws.
 */
#include "platform/core/CodePage.h"

#include "platform/core/AsciiCase.h"
#include "platform/core/PlatformLog.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <iconv.h>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

// The first non-empty of LC_ALL, LC_CTYPE and LANG, the order in which POSIX gives them
// precedence.
std::string LocaleName()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

bool AllDigits(const char* text)
{
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// iconv names tried in order for a code page; any number without an entry here is tried as
// "CP<n>", e.g. 1252 as "CP1252".
std::vector<std::string> CharsetCandidates(int codePage)
{
    switch (codePage) {
    case 936: return {"CP936", "GBK"};
    case 950: return {"CP950", "BIG5"};
    case 54936: return {"GB18030"};
    case 65001: return {"UTF-8"};
    case 20127: return {"ASCII"};
    case 28591: return {"ISO-8859-1"};
    default: return {"CP" + std::to_string(codePage)};
    }
}

enum class Direction { ToCodePage, FromCodePage };

bool IsAscii(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // Eight bytes at once: a set high bit in any of them marks a non-ASCII byte.
    for (; end - p >= 8; p += 8) {
        std::uint64_t block;
        std::memcpy(&block, p, 8);
        if (block & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// An open iconv descriptor, and whether it passes the 128 ASCII codes through
// unchanged (as nearly every code page does, EBCDIC ones not): then a text of
// ASCII alone is its own conversion and needs no call into iconv.
struct OpenConverter
{
    iconv_t Cd = reinterpret_cast<iconv_t>(-1);
    bool AsciiTransparent = false;
};

// Converts all 128 ASCII codes and flushes; true only when exactly 128 bytes come out, equal to
// those put in. The descriptor is reset afterwards so the probe leaves no state behind.
bool PassesAsciiUnchanged(iconv_t cd)
{
    char ascii[128];
    for (int i = 0; i < 128; ++i)
        ascii[i] = static_cast<char>(i);
    char out[512];
    char* in = ascii;
    std::size_t inLeft = sizeof ascii;
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    const bool converted = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return converted && inLeft == 0 && sizeof out - outLeft == sizeof ascii &&
           std::memcmp(out, ascii, sizeof ascii) == 0;
}

// iconv descriptors are costly to open, so each thread keeps the ones it used.
class ConverterCache
{
public:
    ~ConverterCache()
    {
        for (auto& [key, converter] : m_converters)
            if (converter.Cd != Invalid())
                iconv_close(converter.Cd);
    }

    // The descriptor for the code page (Invalid() when iconv lacks it), in
    // some state: reset it before use.
    const OpenConverter& Get(int codePage, Direction direction)
    {
        // Two keys per code page, one per direction: 936 gives 1872 into the code page and 1873
        // out of it.
        const long long key = static_cast<long long>(codePage) * 2 + (direction == Direction::ToCodePage ? 0 : 1);
        const auto found = m_converters.find(key);
        if (found != m_converters.end())
            return found->second;
        OpenConverter converter;
        // Code pages of zero or below are never opened and cache an invalid descriptor.
        if (codePage > 0) {
            for (const std::string& charset : CharsetCandidates(codePage)) {
                converter.Cd = direction == Direction::ToCodePage ? iconv_open(charset.c_str(), "UTF-8")
                                                                  : iconv_open("UTF-8", charset.c_str());
                if (converter.Cd != Invalid())
                    break;
            }
        }
        if (converter.Cd != Invalid())
            converter.AsciiTransparent = PassesAsciiUnchanged(converter.Cd);
        // A descriptor iconv lacks is cached as invalid too, so a missing code page is probed once
        // per thread; the map keeps references stable, which TextConverter relies on.
        return m_converters.emplace(key, converter).first->second;
    }

    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    std::unordered_map<long long, OpenConverter> m_converters;
};

ConverterCache& Converters()
{
    // One cache per thread, so no descriptor is used by two threads at once; it closes its
    // descriptors when the thread ends.
    thread_local ConverterCache cache;
    return cache;
}

// Length of a UTF-8 character from its first byte; a byte that cannot start one counts as 1, so
// skipping always advances.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool IsDoubleByteCodePage(int codePage)
{
    return codePage == 936 || codePage == 950 || codePage == 949 || codePage == 932;
}

// Runs the whole input through iconv, putting '?' for what cannot be
// converted, as the original system's conversions put the default character.
std::string Convert(iconv_t cd, std::string_view input, Direction direction, int codePage)
{
    // Most texts are short: they are converted on the stack and copied out at
    // their size, which a string keeps in its own room without a heap block.
    char local[256];
    std::string heap;
    char* out = local;
    std::size_t room = sizeof local;
    std::size_t used = 0;
    // On the first growth the bytes already written on the stack are copied into the heap string
    // before it is resized.
    const auto grow = [&](std::size_t size) {
        if (out == local)
            heap.assign(local, used);
        heap.resize(size);
        out = heap.data();
        room = heap.size();
    };
    // Room estimated per input byte, 2 into a code page and 3 out of one, plus 16: 10 bytes of
    // input ask for 36 or 46.
    const std::size_t expected = input.size() * (direction == Direction::ToCodePage ? 2 : 3) + 16;
    if (expected > room)
        grow(expected);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = out + used;
        std::size_t outLeft = room - used;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // iconv advances outPtr and shrinks outLeft, so used is recomputed from the room left,
        // also after a failure.
        used = room - outLeft;
        if (result != static_cast<std::size_t>(-1))
            break;
        // Output full: room doubles and the call resumes where input stopped.
        if (errno == E2BIG) {
            grow(room * 2);
            continue;
        }
        // Any other failure writes one '?' for the bad input, growing first if the buffer is full.
        if (used + 1 > room)
            grow(room * 2);
        out[used++] = '?';
        if (errno == EINVAL) // an incomplete sequence at the end
            break;
        std::size_t skip = 1;
        const auto lead = static_cast<unsigned char>(*in);
        // Into a code page the whole UTF-8 character is skipped, so a three-byte character the
        // code page lacks gives one '?', not three.
        if (direction == Direction::ToCodePage) {
            skip = Utf8SequenceLength(lead);
        } else if (IsDoubleByteCodePage(codePage) && lead >= 0x81 && lead <= 0xFE && inLeft >= 2) {
            // An undefined pair of a double-byte code page is one character.
            const auto trail = static_cast<unsigned char>(in[1]);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                skip = 2;
        }
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        // Reset so the next call starts from the initial shift state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (out == local)
        return std::string(local, used);
    heap.resize(used);
    return heap;
}

// One direction of a code page, looked up once for a whole tree of texts:
// the code page asked for, else the ANSI code page, else none (texts pass
// unchanged).
class TextConverter
{
public:
    TextConverter(int codePage, Direction direction)
        : m_direction(direction)
    {
        m_converter = &Converters().Get(codePage, direction);
        // m_codePage follows the descriptor actually used, which Convert needs to tell double-byte
        // pairs.
        m_codePage = codePage;
        if (m_converter->Cd == ConverterCache::Invalid()) {
            m_codePage = AnsiCodePage();
            m_converter = &Converters().Get(m_codePage, direction);
        }
    }

    std::string operator()(std::string_view text) const
    {
        // Empty text, no descriptor, or pure ASCII through an ASCII-preserving descriptor all
        // return a copy of the input.
        if (text.empty() || m_converter->Cd == ConverterCache::Invalid() ||
            (m_converter->AsciiTransparent && IsAscii(text)))
            return std::string(text);
        iconv(m_converter->Cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return Convert(m_converter->Cd, text, m_direction, m_codePage);
    }

private:
    const OpenConverter* m_converter;
    int m_codePage;
    Direction m_direction;
};

// Both walks share one shape: one-dimensional arrays are followed into their
// nested arrays, two-dimensional arrays are converted one level deep, and
// only wide strings change.
template <typename ConvertText>
Variant ConvertStrings(const Variant& v, const ConvertText& convertText)
{
    if (!v.IsArray())
        return v.Type() == VarType::WideString ? convertText(v.WideText()) : v;
    const bool nested = v.DimCount() == 1;
    Variant::ArrayBuilder result = nested ? Variant::ArrayBuilder(v.Bounds(1)) : Variant::ArrayBuilder(v.Bounds(1), v.Bounds(2));
    for (const Variant& item : v.Elements())
        result.Append([&]() -> Variant {
            if (nested && item.IsArray())
                return ConvertStrings(item, convertText);
            if (item.Type() == VarType::WideString)
                return convertText(item.WideText());
            return item;
        });
    return result.Finish();
}

} // namespace

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time: the common case of codes and
        // numbers. A block that holds other bytes is skipped up to the first.
        if (end - p >= 8) {
            std::uint64_t block;
            std::memcpy(&block, p, 8);
            const std::uint64_t high = block & 0x8080808080808080ull;
            if (!high) {
                p += 8;
                continue;
            }
            // countr_zero of the high bits, over eight, is the number of leading ASCII bytes of a
            // block loaded little-endian; the loop then meets the first non-ASCII byte.
            p += std::countr_zero(high) / 8;
        }
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Three-byte characters (CJK) are the common case after ASCII.
        // Overlong forms start E0 80..9F, surrogates ED A0..BF.
        if ((c & 0xF0) == 0xE0 && end - p >= 3 && (((p[1] ^ 0x80) | (p[2] ^ 0x80)) & 0xC0) == 0) {
            // Example: E0 9F BF would encode U+07FF in three bytes (overlong), and ED A0 80 is the
            // surrogate U+D800.
            if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
                return false;
            p += 3;
            continue;
        }
        int extra;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // A lead byte needs extra continuation bytes after it, so fewer than extra + 1 bytes left
        // is a truncated character.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Example: C1 BF decodes to 0x7F, below the two-byte minimum 0x80, so it is rejected as
        // overlong; F4 90 80 80 is above U+10FFFF.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

std::string SystemCodePage()
{
    const char* overrideValue = std::getenv("HALVEX_ACP");
    if (AllDigits(overrideValue))
        return overrideValue;
    const std::string locale = LocaleName();
    // Drops the codeset and modifier: "zh_TW.UTF-8" and "zh_TW@x" both give "zh_TW"; an empty
    // locale gives "437".
    const std::string territory = locale.substr(0, locale.find_first_of(".@"));
    if (territory == "zh_CN" || territory == "zh_SG")
        return "936";
    if (territory == "zh_TW" || territory == "zh_HK" || territory == "zh_MO")
        return "950";
    return "437";
}

int AnsiCodePage()
{
    const std::string system = SystemCodePage();
    if (system == "437")
        return 1252;
    // A number stoi cannot hold, or 0, falls back to 1252 as well.
    try {
        const int value = std::stoi(system);
        return value > 0 ? value : 1252;
    } catch (...) {
        return 1252;
    }
}

// Opens and closes a probe descriptor on every call; nothing is cached here.
std::string CodePageCharset(int codePage)
{
    for (const std::string& charset : CharsetCandidates(codePage)) {
        iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
        if (cd != ConverterCache::Invalid()) {
            iconv_close(cd);
            return charset;
        }
    }
    return {};
}

int CodePageOfCharset(std::string_view charset)
{
    const std::string name = LowerAscii(charset);
    if (name == "gb2312" || name == "gbk" || name == "gb18030" || name == "cp936")
        return 936;
    if (name == "big5" || name == "cp950")
        return 950;
    if (name == "utf-8" || name == "utf8")
        return 65001;
    if (name == "iso-8859-1" || name == "latin1")
        return 28591;
    if (name == "us-ascii" || name == "ascii")
        return 20127;
    // Example: "windows-1252" gives 1252 and "cp437" gives 437; "cp" alone or more than five
    // digits gives 0, which also keeps stoi from overflowing.
    if (name.rfind("cp", 0) == 0 || name.rfind("windows-", 0) == 0) {
        const std::string digits = name.substr(name[0] == 'c' ? 2 : 8);
        return AllDigits(digits.c_str()) && digits.size() <= 5 ? std::stoi(digits) : 0;
    }
    return 0;
}

std::string WideToCodePage(std::string_view text, int codePage)
{
    return TextConverter(codePage, Direction::ToCodePage)(text);
}

std::string CodePageToWide(std::string_view bytes, int codePage)
{
    return TextConverter(codePage, Direction::FromCodePage)(bytes);
}

Variant VarToCodePage(const Variant& v, int codePage)
{
    try {
        // A byte string is first read with ToString and then converted like any text.
        if (v.Type() == VarType::ByteString)
            return Variant::FromBytes(WideToCodePage(v.ToString(), codePage), codePage);
        const TextConverter toCodePage(codePage, Direction::ToCodePage);
        return ConvertStrings(v, [&toCodePage, codePage](const std::string& text) {
            return Variant::FromBytes(toCodePage(text), codePage);
        });
    } catch (const std::exception& error) {
        WritePlatformLog("libstrs", "D", std::string("LINE[2735] ") + error.what());
        return v;
    }
}

Variant VarFromCodePage(const Variant& v, int codePage)
{
    try {
        if (v.Type() == VarType::ByteString)
            return Variant(CodePageToWide(v.ByteData(), codePage));
        // A wide string becomes ANSI bytes and those bytes are decoded as the given code page:
        // with ANSI 1252 and code page 936, its 1252 bytes are read as GBK.
        const TextConverter toAnsi(AnsiCodePage(), Direction::ToCodePage);
        const TextConverter fromCodePage(codePage, Direction::FromCodePage);
        return ConvertStrings(v, [&toAnsi, &fromCodePage](const std::string& text) {
            return Variant(fromCodePage(toAnsi(text)));
        });
    } catch (const std::exception& error) {
        WritePlatformLog("libstrs", "D", std::string("LINE[115] ") + error.what());
        return v;
    }
}

} // namespace qv
