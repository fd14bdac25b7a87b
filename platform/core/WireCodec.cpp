/*
 * Encodes Variants into a little-endian byte frame and decodes them back, each value as a kind
 * byte and then its payload: fixed-width numbers, texts with a u32 length first, and for arrays a
 * dimension count, the bound pairs and the elements in storage order. WireWriter writes into one
 * std::string through m_p and m_end, growing it on demand until Finish hands the frame over and
 * resets the writer. WireReader adds every value it reads to m_elements, across all Value calls,
 * and checks that total against m_limits.MaxElements; it bounds array nesting by
 * m_limits.MaxDepth. ExpectEnd checks that nothing follows the content.
 */
#include "platform/core/WireCodec.h"

#include "platform/core/CodePage.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace qv {

// The wire is little-endian; on such machines a value is its memory image.
static_assert(std::endian::native == std::endian::little, "the wire codec assumes a little-endian machine");

namespace {

// Names a received kind byte for error texts; a byte above VarType::Array has no VarType and is
// shown by its number.
std::string KindName(std::uint8_t kind)
{
    if (kind <= static_cast<std::uint8_t>(VarType::Array))
        return VarTypeName(static_cast<VarType>(kind));
    return "unknown kind " + std::to_string(kind);
}

} // namespace


void WireWriter::Grow(std::size_t count)
{
    const std::size_t used = Size();
    // Written as a subtraction so that used + count cannot wrap; a request past m_maxBytes throws
    // before anything is resized.
    if (count > m_maxBytes - used)
        throw EWireError("frame of more than " + std::to_string(m_maxBytes) + " bytes is too large to send");
    // At least doubles the buffer, with 256 bytes as the floor, and caps it at m_maxBytes: with
    // 100 bytes used, a 128-byte buffer and 10 more needed, it grows to 256.
    const std::size_t size = std::min(std::max({used + count, 2 * m_out.size(), std::size_t(256)}), m_maxBytes);
    m_out.resize(size);
    m_p = m_out.data() + used;
    m_end = m_out.data() + m_out.size();
}

std::string WireWriter::Finish()
{
    m_out.resize(Size());
    std::string out = std::move(m_out);
    // A moved-from string is valid but not known to be empty; clearing it and pointing both m_p
    // and m_end at it leaves no room, so the next write grows afresh.
    m_out.clear();
    m_p = m_end = m_out.data();
    return out;
}

namespace {

// Texts are mostly short codes and names: two overlapping word moves copy
// them faster than a call into the library's memcpy.
inline void CopyBytes(char* to, const char* from, std::size_t count)
{
    // For 8 to 16 bytes the two moves overlap: with 11 bytes, bytes 0-7 and 3-10 are copied, both
    // loaded before either is stored.
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            to[i] = from[i];
    }
}

} // namespace

void WireWriter::Text(std::string_view text)
{
    Room(4 + SendableSize(text));
    PutText(text);
}

void WireWriter::ThrowTooLong(std::size_t size)
{
    throw EWireError("text of " + std::to_string(size) + " bytes is too long to send");
}

// The u32 length and the bytes, into room already made.
inline void WireWriter::PutText(std::string_view text)
{
    // The caller must already have made room for these 4 length bytes and the text, as Text and
    // Value do.
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(m_p, &length, 4);
    CopyBytes(m_p + 4, text.data(), text.size());
    m_p += 4 + text.size();
}

void WireWriter::Value(const Variant& value)
{
    const VarType type = value.Type();
    switch (type) {
    case VarType::Empty:
    case VarType::Null: U8(static_cast<std::uint8_t>(type)); return;
    case VarType::Integer: {
        // The kind and the number with one check for room.
        Room(9);
        *m_p++ = static_cast<char>(type);
        const std::int64_t v = value.ToInt64();
        std::memcpy(m_p, &v, 8);
        m_p += 8;
        return;
    }
    case VarType::Float: U8(static_cast<std::uint8_t>(type)); F64(value.ToFloat()); return;
    case VarType::Date: U8(static_cast<std::uint8_t>(type)); F64(value.ToDate()); return;
    case VarType::Boolean: U8(static_cast<std::uint8_t>(type)); U8(value.ToBool() ? 1 : 0); return;
    case VarType::ByteString: {
        const int codePage = value.ByteCodePage();
        U8(static_cast<std::uint8_t>(type));
        // Code page 0 means this process's ANSI code page, which the other
        // process may not share: the bytes travel with the code page they are in.
        I32(codePage == 0 ? AnsiCodePage() : codePage);
        Text(value.ByteData());
        return;
    }
    case VarType::WideString: {
        // The kind and the text with one check for room.
        const std::string& text = value.WideText();
        Room(1 + 4 + SendableSize(text));
        *m_p++ = static_cast<char>(type);
        PutText(text);
        return;
    }
    case VarType::Dispatch:
        throw EWireError("an automation reference cannot be sent to another process");
    // An array is its kind, a dimension count, a low and a high bound per dimension, and then
    // every element in storage order, each written by this same method.
    case VarType::Array: {
        U8(static_cast<std::uint8_t>(type));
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

void WireReader::ThrowTruncated(std::size_t count, const char* what) const
{
    throw EWireError(std::string("truncated ") + what + ": " + std::to_string(count) + " bytes needed, " +
                     std::to_string(Remaining()) + " left");
}

void WireReader::ThrowTooMany() const
{
    throw EWireError("more than " + std::to_string(m_limits.MaxElements) + " values in one frame");
}

// Reads a u32 length, refuses a length above maxBytes before taking any bytes, then copies the
// bytes into a new string.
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

// No length limit is checked here beyond what Take allows, but the bytes must be valid UTF-8; the
// view points into the frame and is copied when the Variant is made.
inline std::string_view WireReader::WideTextBytes()
{
    const std::uint32_t length = U32();
    const std::string_view text(Take(length, "wide string"), length);
    if (!IsValidUtf8(text))
        throw EWireError("wide string is not valid UTF-8");
    return text;
}

// Inlined into the loop over an array's elements, so that a leaf costs no call.
[[gnu::always_inline]] inline Variant WireReader::Decode(int depth)
{
    // Integers, wide strings and arrays take the direct cases; every other kind byte, unknown ones
    // included, goes to DecodeOther.
    const std::uint8_t kind = U8();
    switch (static_cast<VarType>(kind)) {
    case VarType::Integer: return Variant(static_cast<long long>(I64()));
    case VarType::WideString: return Variant(WideTextBytes());
    case VarType::Array: return DecodeArray(depth);
    default: return DecodeOther(kind);
    }
}

Variant WireReader::DecodeOther(std::uint8_t kind)
{
    switch (static_cast<VarType>(kind)) {
    case VarType::Empty: return Variant();
    case VarType::Null: return Variant::Null();
    case VarType::Float: return Variant(F64());
    case VarType::Date: return Variant::FromDate(F64());
    case VarType::Boolean: {
        const std::uint8_t b = U8();
        // Only 0 and 1 are accepted, so each Boolean has exactly one encoding.
        if (b > 1)
            throw EWireError("Boolean byte " + std::to_string(b) + " is neither 0 nor 1");
        return Variant(b == 1);
    }
    case VarType::ByteString: {
        const std::int32_t codePage = I32();
        // The code page is kept as sent; the byte string's length is limited only by what the
        // frame holds.
        return Variant::FromBytes(Text(UINT32_MAX, "byte string"), codePage);
    }
    case VarType::Integer:
    case VarType::WideString:
    case VarType::Array:
    case VarType::Dispatch: break;
    }
    // Reached by Dispatch, by kind bytes above Array, and by the three kinds Decode handles
    // itself, which never arrive here from Decode.
    throw EWireError("value of " + KindName(kind) + " cannot be received");
}

[[gnu::noinline]] Variant WireReader::DecodeArray(int depth)
{
    if (depth >= m_limits.MaxDepth)
        throw EWireError("arrays nested deeper than " + std::to_string(m_limits.MaxDepth));
    const std::uint8_t dims = U8();
    if (dims != 1 && dims != 2)
        throw EWireError("array of " + std::to_string(dims) + " dimensions (1 or 2 allowed)");
    ArrayBounds bounds[2];
    std::uint64_t total = 1;
    for (int d = 0; d < dims; ++d) {
        // Widened to 64 bits so that high - low + 1 cannot overflow.
        const std::int64_t low = I32();
        const std::int64_t high = I32();
        const std::int64_t count = high - low + 1;
        // INT_MIN as a low bound would make the empty array's high bound overflow.
        if (count < 0 || low == INT_MIN)
            throw EWireError("array bounds " + std::to_string(low) + ".." + std::to_string(high) + " are invalid");
        bounds[d] = {static_cast<int>(low), static_cast<int>(high)};
        // With bounds 1..3 and 0..4 the total is 15, so the check below needs at least 15 bytes
        // left; a bad count fails before the builder is made.
        total *= static_cast<std::uint64_t>(count);
        // Every element takes at least its kind byte.
        if (total > Remaining())
            throw EWireError("array of " + std::to_string(total) + " elements in " + std::to_string(Remaining()) +
                             " remaining bytes");
    }
    // The elements count against the limit all at once, before any is read.
    m_elements += total;
    if (m_elements > m_limits.MaxElements)
        ThrowTooMany();
    // If a Decode throws midway, the builder's destructor disposes of the elements made so far.
    Variant::ArrayBuilder array = dims == 1 ? Variant::ArrayBuilder(bounds[0]) : Variant::ArrayBuilder(bounds[0], bounds[1]);
    // Elements go through Decode, not Value, since the array has already counted them all.
    for (std::size_t i = 0; i < array.Size(); ++i)
        array.Append([this, depth] { return Decode(depth + 1); });
    return array.Finish();
}

Variant WireReader::Value(int depth)
{
    // Each value read through here counts as one; an array's elements are added by DecodeArray.
    if (++m_elements > m_limits.MaxElements)
        ThrowTooMany();
    return Decode(depth);
}

} // namespace qv
