/*
 * Validates JSON text strictly and splits an object or array into raw member texts without
 * decoding them. A Scanner walks a string_view with one position and skips a value by dispatching
 * on its first character. On the first error it throws EScriptSyntax with a 1-based character
 * position. ParseJsonObject returns each member's name and raw value text and rejects duplicate
 * names; ParseJsonArray returns the raw item texts; KindOfJson classifies such a raw text by its
 * first character, so nested values are parsed only when a caller asks.
 */
#include "host/ScriptJson.h"

#include <cctype>

namespace halvex::host {

namespace {

// depth counts the containers around a value: the outer object or array is read at 0 and its
// members at 1, so a value inside 65 nested containers fails.
constexpr int kMaxDepth = 64;

// A strict JSON reader that only finds where values begin and end.
class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    void SkipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\n'))
            ++m_at;
    }
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    std::size_t At() const { return m_at; }

    [[noreturn]] void Fail(const std::string& what) const
    {
        // m_at is 0-based, so an error at the first character reads "at character 1".
        throw EScriptSyntax(what + " at character " + std::to_string(m_at + 1));
    }
    void Expect(char c)
    {
        SkipBlanks();
        if (Peek() != c)
            Fail(std::string("expected '") + c + "'");
        ++m_at;
    }

    // Skips one value; returns its raw text.
    std::string_view Value(int depth)
    {
        if (depth > kMaxDepth)
            Fail("nesting too deep");
        SkipBlanks();
        const std::size_t start = m_at;
        switch (Peek()) {
        case '{':
            Object(depth, nullptr);
            break;
        case '[':
            Array(depth, nullptr);
            break;
        case '"':
            String();
            break;
        case 't':
            Literal("true");
            break;
        case 'f':
            Literal("false");
            break;
        case 'n':
            Literal("null");
            break;
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9'))
                Number();
            else
                Fail(AtEnd() ? "unexpected end" : "unexpected character");
        }
        // The raw text starts at the value's first character, with any blanks before it excluded,
        // and ends right after the value.
        return m_text.substr(start, m_at - start);
    }

    void Object(int depth, std::vector<JsonMember>* members)
    {
        Expect('{');
        SkipBlanks();
        if (Peek() == '}') {
            ++m_at;
            return;
        }
        for (;;) {
            SkipBlanks();
            const std::size_t nameStart = m_at;
            String();
            std::string name(m_text.substr(nameStart + 1, m_at - nameStart - 2));
            Expect(':');
            const std::string_view raw = Value(depth + 1);
            // With null members the object is only checked, which is how nested objects are
            // skipped. The duplicate check is a linear scan over the members read so far.
            if (members) {
                for (const JsonMember& m : *members)
                    if (m.Name == name)
                        Fail("\"" + name + "\" given twice");
                members->push_back({name, std::string(raw)});
            }
            SkipBlanks();
            // After a comma the loop expects another member, so a trailing comma before } fails in
            // String.
            if (Peek() == ',') {
                ++m_at;
                continue;
            }
            Expect('}');
            return;
        }
    }

    void Array(int depth, std::vector<std::string>* items)
    {
        Expect('[');
        SkipBlanks();
        if (Peek() == ']') {
            ++m_at;
            return;
        }
        for (;;) {
            const std::string_view raw = Value(depth + 1);
            if (items)
                items->emplace_back(raw);
            SkipBlanks();
            // After a comma, Value must find another item, so a trailing comma before ] fails as
            // an unexpected character.
            if (Peek() == ',') {
                ++m_at;
                continue;
            }
            Expect(']');
            return;
        }
    }

private:
    void String()
    {
        if (Peek() != '"')
            Fail("expected a string");
        for (++m_at; !AtEnd(); ++m_at) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return;
            }
            // Bytes from 0x20 upward pass undecoded, so UTF-8 text is accepted as it is; anything
            // below 0x20 must be escaped.
            if (c < 0x20)
                Fail("a control character inside a string");
            if (c == '\\') {
                ++m_at;
                // A backslash as the last character falls through to the unterminated-string
                // failure.
                if (AtEnd())
                    break;
                const char e = m_text[m_at];
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        ++m_at;
                        if (AtEnd() || !std::isxdigit(static_cast<unsigned char>(m_text[m_at])))
                            Fail("a bad \\u escape");
                    }
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    Fail("a bad escape");
                }
            }
        }
        Fail("an unterminated string");
    }
    void Literal(std::string_view word)
    {
        // Only the next characters are compared, so tru at the end of the text, or nul, fails.
        // What follows a complete word is judged by the caller.
        if (m_text.substr(m_at, word.size()) != word)
            Fail("unexpected word");
        m_at += word.size();
    }
    void Number()
    {
        auto digits = [&] {
            const std::size_t start = m_at;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
                ++m_at;
            if (m_at == start)
                Fail("a bad number");
        };
        if (Peek() == '-')
            ++m_at;
        // A leading 0 takes no more digits: in [012] the value is 0, and the 1 then fails because
        // it is neither a comma nor ].
        if (Peek() == '0')
            ++m_at;
        else
            digits();
        // A fraction or an exponent needs at least one digit, so 1. and 1e fail, as does a lone
        // minus sign.
        if (Peek() == '.') {
            ++m_at;
            digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_at;
            if (Peek() == '+' || Peek() == '-')
                ++m_at;
            digits();
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

std::vector<JsonMember> ParseJsonObject(std::string_view text)
{
    Scanner scanner(text);
    scanner.SkipBlanks();
    if (scanner.Peek() != '{')
        scanner.Fail("a command must be a JSON object");
    std::vector<JsonMember> members;
    scanner.Object(0, &members);
    scanner.SkipBlanks();
    // Blanks after the object are allowed, but nothing else is.
    if (!scanner.AtEnd())
        scanner.Fail("text after the object");
    return members;
}

std::vector<std::string> ParseJsonArray(std::string_view raw)
{
    Scanner scanner(raw);
    std::vector<std::string> items;
    // Array starts with Expect, which skips leading blanks; text that does not open with [ fails
    // there.
    scanner.Array(0, &items);
    scanner.SkipBlanks();
    if (!scanner.AtEnd())
        scanner.Fail("text after the array");
    return items;
}

JsonKind KindOfJson(std::string_view raw)
{
    // For a raw text the Scanner produced, the first non-blank character settles the kind.
    // Anything not listed, such as a minus sign or a digit, is reported as a number.
    const std::size_t first = raw.find_first_not_of(" \t\r\n");
    switch (first == std::string_view::npos ? '\0' : raw[first]) {
    case '{':
        return JsonKind::Object;
    case '[':
        return JsonKind::Array;
    case '"':
        return JsonKind::String;
    case 't':
    case 'f':
        return JsonKind::Boolean;
    case 'n':
        return JsonKind::Null;
    default:
        return JsonKind::Number;
    }
}

} // namespace halvex::host
