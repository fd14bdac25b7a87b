// The canonical JSON form of a Variant.
//
//   empty            {"empty":true}
//   null             null
//   integer          42
//   float            1.5, 1.0, 1e+300 (always a '.' or an exponent);
//                    {"float":"NaN"}, {"float":"Infinity"}, {"float":"-Infinity"}
//   date-time        {"date":40609.5}
//   Boolean          true, false
//   wide string      "text" (UTF-8, control characters escaped)
//   byte string      {"bytes":"b1a8b1ed","cp":936}
//   automation ref   {"dispatch":"ClassName"} (written only; reading it fails)
//   array 0..n       [ ... ]
//   array low..high  {"low":1,"items":[ ... ]}
//   two dimensions   {"bounds":[[l1,h1],[l2,h2]],"items":[ ... ]}, first index fastest
//
// Plain JSON reads as the obvious Variants, so "[1,[\"2\",5]]" is a valid input.

#include "platform/core/Dispatch.h"
#include "platform/core/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// The deepest nesting ReadValue accepts: the document's value is at depth 0 and each array item or
// object member is one deeper, so values 256 levels inside the outermost one still read.
constexpr int kMaxJsonDepth = 256;

void AppendEscaped(std::string& out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// to_chars with no format gives the shortest text that reads back to the same double; a result
// such as "1" for 1.0 gets ".0" appended so that ReadNumber sees a Float, not an Integer.
void AppendDouble(std::string& out, double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

// Scalars are written and return at once; only arrays reach the code after the switch.
void AppendJson(std::string& out, const Variant& v)
{
    switch (v.Type()) {
    case VarType::Empty: out += "{\"empty\":true}"; return;
    case VarType::Null: out += "null"; return;
    case VarType::Integer: out += std::to_string(v.ToInt64()); return;
    case VarType::Float: {
        const double f = v.ToFloat();
        if (std::isnan(f))
            out += "{\"float\":\"NaN\"}";
        else if (std::isinf(f))
            out += f > 0 ? "{\"float\":\"Infinity\"}" : "{\"float\":\"-Infinity\"}";
        else
            AppendDouble(out, f);
        return;
    }
    case VarType::Date:
        out += "{\"date\":";
        AppendDouble(out, v.ToDate());
        out += '}';
        return;
    case VarType::Boolean: out += v.ToBool() ? "true" : "false"; return;
    case VarType::WideString: AppendEscaped(out, v.WideText()); return;
    case VarType::ByteString: {
        // Each byte becomes two lowercase hex digits, high nibble first, so the byte 0xA0 is
        // written as a0.
        static constexpr char kHex[] = "0123456789abcdef";
        out += "{\"bytes\":\"";
        for (const char ch : v.ByteData()) {
            out += kHex[static_cast<unsigned char>(ch) >> 4];
            out += kHex[static_cast<unsigned char>(ch) & 15];
        }
        // The code page is written as stored, 0 included.
        out += "\",\"cp\":" + std::to_string(v.ByteCodePage()) + "}";
        return;
    }
    case VarType::Dispatch: {
        const DispatchPtr object = v.ToDispatch();
        out += "{\"dispatch\":";
        // An empty reference is written with the name nil.
        AppendEscaped(out, object ? object->ClassName() : std::string("nil"));
        out += '}';
        return;
    }
    case VarType::Array: break;
    }
    // Items are written in storage order, each through AppendJson, so nested arrays recurse.
    const auto appendItems = [&] {
        out += '[';
        bool first = true;
        for (const Variant& item : v.Elements()) {
            if (!first)
                out += ',';
            first = false;
            AppendJson(out, item);
        }
        out += ']';
    };
    // Picks the shortest form that keeps the bounds: a one-dimensional array from 0 is a plain
    // list, Array(1,3) becomes {"low":1,"items":[...]} with three empty elements, and every
    // two-dimensional array spells out both bound pairs.
    if (v.DimCount() == 2) {
        const ArrayBounds a = v.Bounds(1), b = v.Bounds(2);
        out += "{\"bounds\":[[" + std::to_string(a.Low) + "," + std::to_string(a.High) + "],[" +
               std::to_string(b.Low) + "," + std::to_string(b.High) + "]],\"items\":";
        appendItems();
        out += '}';
    } else if (v.LowBound() != 0) {
        out += "{\"low\":" + std::to_string(v.LowBound()) + ",\"items\":";
        appendItems();
        out += '}';
    } else {
        appendItems();
    }
}

// A strict reader of JSON text into Variants.
class JsonReader
{
public:
    // Holds a view, not a copy: the text must outlive the reader, as it does in FromJson.
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // The text must be exactly one value with only whitespace around it; anything after the value
    // fails.
    Variant ReadDocument()
    {
        Variant v = ReadValue(0);
        SkipSpace();
        if (m_pos != m_text.size())
            Fail("unexpected text after the value");
        return v;
    }

private:
    // A parsed JSON value before it becomes a Variant: objects need to be seen
    // whole to tell which kind they encode.
    struct Member
    {
        std::string Key;
        Variant Value;
        std::size_t Position;
    };

    [[noreturn]] void Fail(const std::string& what) const
    {
        // m_pos is where reading stopped; ReadObject moves it back to the object's brace before
        // its own checks.
        throw EVariantError("Invalid variant JSON at offset " + std::to_string(m_pos) + ": " + what);
    }

    void SkipSpace()
    {
        // Only the four JSON whitespace characters are skipped.
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool Consume(char c)
    {
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void Expect(char c)
    {
        if (!Consume(c))
            Fail(std::string("expected '") + c + "'");
    }

    // Matches at the current position without skipping space; ReadValue has already skipped it.
    bool ConsumeWord(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) == word) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    Variant ReadValue(int depth)
    {
        if (depth > kMaxJsonDepth)
            Fail("nesting deeper than " + std::to_string(kMaxJsonDepth));
        SkipSpace();
        if (m_pos >= m_text.size())
            Fail("unexpected end of text");
        const char c = m_text[m_pos];
        // A bare JSON array always becomes a one-dimensional array from 0; other bounds need the
        // object forms.
        if (c == '[')
            return Variant::ArrayOf(ReadArrayItems(depth));
        if (c == '{')
            return ReadObject(depth);
        if (c == '"')
            return Variant(ReadString());
        if (ConsumeWord("null"))
            return Variant::Null();
        if (ConsumeWord("true"))
            return Variant(true);
        if (ConsumeWord("false"))
            return Variant(false);
        if (c == '-' || (c >= '0' && c <= '9'))
            return ReadNumber();
        Fail(std::string("unexpected character '") + c + "'");
    }

    std::vector<Variant> ReadArrayItems(int depth)
    {
        Expect('[');
        std::vector<Variant> items;
        if (Consume(']'))
            return items;
        do {
            items.push_back(ReadValue(depth + 1));
        } while (Consume(','));
        Expect(']');
        return items;
    }

    // Takes the whole run of digits, signs, dots and exponent letters, then demands that all of it
    // parse: 1-2 is one malformed number rather than 1 followed by other text.
    Variant ReadNumber()
    {
        const std::size_t start = m_pos;
        if (m_text[m_pos] == '-')
            ++m_pos;
        bool isFloat = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            // A minus seen in this loop is never the leading sign, so it is taken as part of an
            // exponent and marks a float.
            if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && m_pos > start))
                isFloat = true;
            else if (c < '0' || c > '9')
                break;
            ++m_pos;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        // Any dot or exponent makes a Float even when the value is whole, so 42.0 does not read as
        // the Integer 42.
        if (isFloat) {
            double value = 0;
            const auto [end, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || end != last)
                Fail("malformed number");
            return Variant(value);
        }
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        // An integer beyond the int64 range, such as 9223372036854775808, fails instead of
        // becoming a Float.
        if (ec == std::errc::result_out_of_range)
            Fail("integer out of range");
        if (ec != std::errc() || end != last)
            Fail("malformed number");
        return Variant(static_cast<long long>(value));
    }

    // Encodes one code point as UTF-8 in 1 to 4 bytes; U+00E9 gives C3 A9.
    static void AppendUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Exactly four hex digits, in either case; the position moves only on success.
    std::uint32_t ReadHex4()
    {
        if (m_pos + 4 > m_text.size())
            Fail("truncated \\u escape");
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, value, 16);
        if (ec != std::errc() || end != m_text.data() + m_pos + 4)
            Fail("malformed \\u escape");
        m_pos += 4;
        return value;
    }

    std::string ReadString()
    {
        Expect('"');
        std::string out;
        while (true) {
            if (m_pos >= m_text.size())
                Fail("unterminated string");
            const char c = m_text[m_pos++];
            if (c == '"')
                return out;
            // Raw control characters must be escaped; other bytes, 0x80 and up included, are
            // copied as they are.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                Fail("unterminated escape");
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = ReadHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!ConsumeWord("\\u"))
                        Fail("unpaired surrogate");
                    const std::uint32_t low = ReadHex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("unpaired surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    Fail("unpaired surrogate");
                }
                AppendUtf8(out, cp);
                break;
            }
            default: Fail(std::string("unknown escape \\") + e);
            }
        }
    }

    // Accepts only Integer values in -2147483647..2147483647; refusing INT_MIN keeps Low - 1 of an
    // empty dimension in range. It is static and takes the reader so that it can call the private
    // Fail.
    static int ToBound(const Variant& v, const char* what, JsonReader& reader)
    {
        if (v.Type() != VarType::Integer || v.ToInt64() < -2147483647 || v.ToInt64() > 2147483647)
            reader.Fail(std::string(what) + " must be an integer bound");
        return static_cast<int>(v.ToInt64());
    }

    // Reads every member first, because the encoding is known only from the whole key set; key
    // order does not matter, but a repeated key fails.
    Variant ReadObject(int depth)
    {
        const std::size_t objectStart = m_pos;
        Expect('{');
        std::vector<Member> members;
        if (!Consume('}')) {
            do {
                SkipSpace();
                const std::size_t at = m_pos;
                std::string key = ReadString();
                for (const Member& m : members)
                    if (m.Key == key)
                        Fail("duplicate key \"" + key + "\"");
                Expect(':');
                members.push_back({std::move(key), ReadValue(depth + 1), at});
            } while (Consume(','));
            Expect('}');
        }
        const auto find = [&](std::string_view key) -> const Variant* {
            for (const Member& m : members)
                if (m.Key == key)
                    return &m.Value;
            return nullptr;
        };
        // True when the object has exactly these keys; with duplicates already refused, matching
        // the count and finding each key is enough.
        const auto only = [&](std::initializer_list<std::string_view> keys) {
            if (members.size() != keys.size())
                return false;
            for (std::string_view k : keys)
                if (!find(k))
                    return false;
            return true;
        };
        const std::size_t endPos = m_pos;
        m_pos = objectStart; // report errors at the object
        Variant result;
        // The flag must be exactly true: {"empty":false} matches no branch and fails as not a
        // Variant encoding.
        if (only({"empty"}) && *find("empty") == Variant(true)) {
            result = Variant();
        } else if (only({"date"}) && find("date")->IsNumeric() && find("date")->Type() != VarType::Boolean) {
            result = Variant::FromDate(find("date")->ToFloat());
        } else if (only({"float"}) && find("float")->Type() == VarType::WideString) {
            const std::string& name = find("float")->WideText();
            if (name == "NaN")
                result = Variant(std::nan(""));
            else if (name == "Infinity")
                result = Variant(HUGE_VAL);
            else if (name == "-Infinity")
                result = Variant(-HUGE_VAL);
            else
                Fail("unknown float name \"" + name + "\"");
        } else if (only({"bytes", "cp"}) && find("bytes")->Type() == VarType::WideString &&
                   find("cp")->Type() == VarType::Integer) {
            result = Variant::FromBytes(DecodeHex(find("bytes")->WideText()), ToBound(*find("cp"), "cp", *this));
        } else if (only({"low", "items"}) && find("items")->IsArray()) {
            const int low = ToBound(*find("low"), "low", *this);
            // The high bound is low + count - 1 and must stay within int: low 2147483647 allows
            // one item, since 2147483647 + 1 equals the limit, but not two.
            if (static_cast<long long>(low) + static_cast<long long>(find("items")->ElementCount()) > 2147483648LL)
                Fail("array bounds out of range");
            // The items keep their storage order; only the new low bound applies.
            result = Variant::ArrayOf(find("items")->Elements(), low);
        } else if (only({"bounds", "items"}) && find("items")->IsArray()) {
            result = ReadTwoDimensional(*find("bounds"), *find("items"));
        } else if (only({"dispatch"})) {
            Fail("an automation reference cannot be read back from JSON");
        } else {
            Fail("object is not a Variant encoding");
        }
        // Restores the position after the closing brace, which the reset above had moved back to
        // the brace that opens the object.
        m_pos = endPos;
        return result;
    }

    // Checks the shape [[l1,h1],[l2,h2]], that no dimension has a high bound below low - 1, and
    // that the items number exactly the product: [[1,2],[0,2]] needs 2 × 3 = 6. The items are then
    // copied in storage order, first index fastest, into a new array of empty elements.
    Variant ReadTwoDimensional(const Variant& bounds, const Variant& items)
    {
        if (!bounds.IsArray() || bounds.ElementCount() != 2 || !bounds[0].IsArray() || !bounds[1].IsArray() ||
            bounds[0].ElementCount() != 2 || bounds[1].ElementCount() != 2)
            Fail("\"bounds\" must be [[low,high],[low,high]]");
        const ArrayBounds first{ToBound(bounds[0][0], "bounds", *this), ToBound(bounds[0][1], "bounds", *this)};
        const ArrayBounds second{ToBound(bounds[1][0], "bounds", *this), ToBound(bounds[1][1], "bounds", *this)};
        if (first.Count() < 0 || second.Count() < 0)
            Fail("high bound below low bound");
        // Each count is below 2^32, so the product cannot overflow 64 bits.
        const auto expected = static_cast<unsigned long long>(first.Count()) * static_cast<unsigned long long>(second.Count());
        if (expected != items.ElementCount())
            Fail("\"items\" holds " + std::to_string(items.ElementCount()) + " elements, the bounds need " +
                 std::to_string(expected));
        Variant result = Variant::Array(first, second);
        std::ranges::copy(items.Elements(), result.MutableElements().begin());
        return result;
    }

    // Two hex digits per byte, in either case; an odd count or any non-hex digit fails, and a0
    // gives the byte 0xA0.
    std::string DecodeHex(const std::string& hex)
    {
        if (hex.size() % 2 != 0)
            Fail("odd number of hex digits in \"bytes\"");
        std::string out;
        out.reserve(hex.size() / 2);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            unsigned value = 0;
            const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
            if (ec != std::errc() || end != hex.data() + i + 2)
                Fail("bad hex digit in \"bytes\"");
            out += static_cast<char>(value);
        }
        return out;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::string Variant::ToJson() const
{
    std::string out;
    AppendJson(out, *this);
    return out;
}

// A fresh reader per call, so no position carries over between documents.
Variant Variant::FromJson(std::string_view json)
{
    return JsonReader(json).ReadDocument();
}

} // namespace qv
