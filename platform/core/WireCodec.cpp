#include "platform/core/WireCodec.h"

#include "platform/core/CodePage.h"

#include <bit>
#include <climits>
#include <cstring>

namespace qv {

// The wire is little-endian; on such machines a value is its memory image.
static_assert(std::endian::native == std::endian::little, "the wire codec assumes a little-endian machine");

namespace {

std::string KindName(std::uint8_t kind)
{
    if (kind <= static_cast<std::uint8_t>(VarType::Array))
        return VarTypeName(static_cast<VarType>(kind));
    return "unknown kind " + std::to_string(kind);
}

} // namespace


void WireWriter::Overrun()
{
    throw std::logic_error("wire writer: the frame was sized too small");
}

void WireWriter::Text(std::string_view text)
{
    if (text.size() > UINT32_MAX)
        throw EWireError("text of " + std::to_string(text.size()) + " bytes is too long to send");
    U32(static_cast<std::uint32_t>(text.size()));
    if (static_cast<std::size_t>(m_end - m_p) < text.size())
        Overrun();
    std::memcpy(m_p, text.data(), text.size());
    m_p += text.size();
}

void WireWriter::Value(const Variant& value)
{
    const VarType type = value.Type();
    U8(static_cast<std::uint8_t>(type));
    switch (type) {
    case VarType::Empty:
    case VarType::Null: return;
    case VarType::Integer: I64(value.ToInt64()); return;
    case VarType::Float: F64(value.ToFloat()); return;
    case VarType::Date: F64(value.ToDate()); return;
    case VarType::Boolean: U8(value.ToBool() ? 1 : 0); return;
    case VarType::ByteString: {
        const ByteText& bytes = value.Bytes();
        // Code page 0 means this process's ANSI code page, which the other
        // process may not share: the bytes travel with the code page they are in.
        I32(bytes.CodePage == 0 ? AnsiCodePage() : bytes.CodePage);
        Text(bytes.Bytes);
        return;
    }
    case VarType::WideString: Text(value.WideText()); return;
    case VarType::Dispatch:
        throw EWireError("an automation reference cannot be sent to another process");
    case VarType::Array: {
        const int dims = value.DimCount();
        U8(static_cast<std::uint8_t>(dims));
        for (int d = 1; d <= dims; ++d) {
            const ArrayBounds b = value.Bounds(d);
            I32(b.Low);
            I32(b.High);
        }
        for (const Variant& element : value.Elements())
            Value(element);
        return;
    }
    }
}

std::size_t EncodedSize(const Variant& value)
{
    switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null: return 1;
    case VarType::Integer:
    case VarType::Float:
    case VarType::Date: return 9;
    case VarType::Boolean: return 2;
    case VarType::ByteString: return 9 + value.Bytes().Bytes.size();
    case VarType::WideString: return 5 + value.WideText().size();
    case VarType::Dispatch: throw EWireError("an automation reference cannot be sent to another process");
    case VarType::Array: {
        std::size_t size = 2 + 8 * static_cast<std::size_t>(value.DimCount());
        for (const Variant& element : value.Elements())
            size += EncodedSize(element);
        return size;
    }
    }
    return 1;
}

void WireReader::ThrowTruncated(std::size_t count, const char* what) const
{
    throw EWireError(std::string("truncated ") + what + ": " + std::to_string(count) + " bytes needed, " +
                     std::to_string(Remaining()) + " left");
}

void WireReader::ThrowTooMany() const
{
    throw EWireError("more than " + std::to_string(m_limits.MaxElements) + " values in one frame");
}

std::string WireReader::Text(std::uint32_t maxBytes, const char* what)
{
    const std::uint32_t length = U32();
    if (length > maxBytes)
        throw EWireError(std::string(what) + " of " + std::to_string(length) + " bytes exceeds the limit of " +
                         std::to_string(maxBytes));
    const char* p = Take(length, what);
    return std::string(p, length);
}

void WireReader::ExpectEnd() const
{
    if (Remaining() != 0)
        throw EWireError(std::to_string(Remaining()) + " bytes left over after the frame's content");
}

Variant WireReader::Value()
{
    return Value(0);
}

namespace {

// Where a decoded value goes. Two fixed types, so that the recursive Decode
// has a fixed number of instantiations.
struct AssignTo
{
    Variant& Target;
    template <typename... Parts>
    void operator()(Parts&&... parts)
    {
        Target = Variant(std::forward<Parts>(parts)...);
    }
};

struct AppendTo
{
    std::vector<Variant>& Items;
    template <typename... Parts>
    void operator()(Parts&&... parts)
    {
        Items.emplace_back(std::forward<Parts>(parts)...);
    }
};

} // namespace

Variant WireReader::Value(int depth)
{
    Variant result;
    AssignTo place{result};
    Decode(depth, place);
    return result;
}

// Decodes one value and hands the parts it is made of to place, which builds
// the Variant where it belongs: an array's elements are constructed in their
// vector, not built elsewhere and moved in.
template <typename Place>
void WireReader::Decode(int depth, Place& place)
{
    if (++m_elements > m_limits.MaxElements)
        ThrowTooMany();
    const std::uint8_t kind = U8();
    switch (static_cast<VarType>(kind)) {
    case VarType::Empty: return place();
    case VarType::Null: return place(Variant::Null());
    case VarType::Integer: return place(static_cast<long long>(I64()));
    case VarType::Float: return place(F64());
    case VarType::Date: return place(Variant::FromDate(F64()));
    case VarType::Boolean: {
        const std::uint8_t b = U8();
        if (b > 1)
            throw EWireError("Boolean byte " + std::to_string(b) + " is neither 0 nor 1");
        return place(b == 1);
    }
    case VarType::ByteString: {
        const std::int32_t codePage = I32();
        return place(Variant::FromBytes(Text(UINT32_MAX, "byte string"), codePage));
    }
    case VarType::WideString: {
        const std::uint32_t length = U32();
        const std::string_view text(Take(length, "wide string"), length);
        if (!IsValidUtf8(text))
            throw EWireError("wide string is not valid UTF-8");
        return place(text);
    }
    case VarType::Array: {
        if (depth >= m_limits.MaxDepth)
            throw EWireError("arrays nested deeper than " + std::to_string(m_limits.MaxDepth));
        const std::uint8_t dims = U8();
        if (dims != 1 && dims != 2)
            throw EWireError("array of " + std::to_string(dims) + " dimensions (1 or 2 allowed)");
        ArrayBounds bounds[2];
        std::uint64_t total = 1;
        for (int d = 0; d < dims; ++d) {
            const std::int64_t low = I32();
            const std::int64_t high = I32();
            const std::int64_t count = high - low + 1;
            // INT_MIN as a low bound would make the empty array's high bound overflow.
            if (count < 0 || low == INT_MIN)
                throw EWireError("array bounds " + std::to_string(low) + ".." + std::to_string(high) +
                                 " are invalid");
            bounds[d] = {static_cast<int>(low), static_cast<int>(high)};
            total *= static_cast<std::uint64_t>(count);
            // Every element takes at least its kind byte.
            if (total > Remaining())
                throw EWireError("array of " + std::to_string(total) + " elements in " +
                                 std::to_string(Remaining()) + " remaining bytes");
        }
        if (dims == 1) {
            std::vector<Variant> items;
            items.reserve(static_cast<std::size_t>(total));
            AppendTo append{items};
            for (std::uint64_t i = 0; i < total; ++i)
                Decode(depth + 1, append);
            return place(Variant::ArrayOf(std::move(items), bounds[0].Low));
        }
        Variant array = Variant::Array(bounds[0], bounds[1]);
        for (Variant& element : array.MutableElements()) {
            AssignTo assign{element};
            Decode(depth + 1, assign);
        }
        return place(std::move(array));
    }
    case VarType::Dispatch: break;
    }
    throw EWireError("value of " + KindName(kind) + " cannot be received");
}


} // namespace qv
