#pragma once

#include "platform/core/CodePage.h"
#include "platform/core/CoreExport.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// Raised for input that is not a well-formed frame or value, or exceeds the
// limits, and for values that cannot be sent (automation references).
class QV_CORE_EXPORT EWireError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a decoder accepts from the network. The defaults let a job request of a
// few hundred thousand values through and stop a hostile peer long before it
// can exhaust memory or the stack; a server or client may tighten or widen them.
struct WireLimits
{
    std::uint32_t MaxFrameBytes = 16u * 1024u * 1024u; // payload of one frame
    int MaxDepth = 64;                                 // array nesting
    std::uint64_t MaxElements = 2'000'000;             // values in one frame, all depths
};

// Values on the wire, little-endian:
//
//   u8 kind (the VarType number), then
//   Empty, Null      nothing
//   Integer          i64
//   Float, Date      f64 (IEEE bits)
//   Boolean          u8 0 or 1
//   ByteString       i32 code page (0, the ANSI code page, is sent as the
//                    number it stands for), u32 length, bytes
//   WideString       u32 length, UTF-8 bytes (checked)
//   Array            u8 dimensions (1 or 2), i32 low and i32 high per dimension,
//                    then the elements, the first index varying fastest
//
// Automation references cannot cross: they name objects of one process.
class QV_CORE_EXPORT WireWriter
{
public:
    // Appends to a buffer of its own that grows by doubling, so that a frame
    // is written in one pass over its values, without sizing it first.
    // Raises EWireError once the output would exceed maxBytes.
    explicit WireWriter(std::size_t maxBytes = SIZE_MAX) : m_maxBytes(maxBytes) {}
    WireWriter(const WireWriter&) = delete;
    WireWriter& operator=(const WireWriter&) = delete;

    void U8(std::uint8_t v) { Put(v); }
    void U16(std::uint16_t v) { Put(v); }
    void U32(std::uint32_t v) { Put(v); }
    void I32(std::int32_t v) { Put(v); }
    void I64(std::int64_t v) { Put(v); }
    void F64(double v) { Put(v); }
    void Text(std::string_view text);
    void Value(const Variant& value);

    std::size_t Size() const { return static_cast<std::size_t>(m_p - m_out.data()); }
    // Overwrites 4 bytes already written at offset (a length known only at the end).
    void PatchU32(std::size_t offset, std::uint32_t v) { std::memcpy(m_out.data() + offset, &v, sizeof v); }
    // The bytes written; the writer is empty afterwards.
    std::string Finish();

private:
    template <typename T>
    void Put(T value)
    {
        Room(sizeof(T));
        std::memcpy(m_p, &value, sizeof(T));
        m_p += sizeof(T);
    }
    void Room(std::size_t count)
    {
        if (static_cast<std::size_t>(m_end - m_p) < count)
            Grow(count);
    }
    void Grow(std::size_t count);
    static std::size_t SendableSize(std::string_view text)
    {
        if (text.size() > UINT32_MAX)
            ThrowTooLong(text.size());
        return text.size();
    }
    [[noreturn]] static void ThrowTooLong(std::size_t size);
    void PutText(std::string_view text);

    std::string m_out;
    char* m_p = m_out.data();
    char* m_end = m_p;
    std::size_t m_maxBytes;
};

// Reads from a byte buffer, checking every size against the bytes that remain
// before anything is allocated.
class QV_CORE_EXPORT WireReader
{
public:
    WireReader(std::string_view data, const WireLimits& limits) : m_data(data), m_limits(limits) {}
    std::uint8_t U8() { return static_cast<std::uint8_t>(*Take(1, "byte")); }
    std::uint16_t U16() { return Fixed<std::uint16_t>("u16"); }
    std::uint32_t U32() { return Fixed<std::uint32_t>("u32"); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::int64_t I64() { return Fixed<std::int64_t>("integer"); }
    double F64() { return Fixed<double>("float"); }
    // A length-prefixed text of at most maxBytes bytes.
    std::string Text(std::uint32_t maxBytes, const char* what);
    Variant Value();

    std::size_t Remaining() const { return m_data.size() - m_pos; }
    // Raises unless every byte was read: a frame carries exactly its content.
    void ExpectEnd() const;

private:
    // The hot path of decoding stays inline; only failures leave it.
    const char* Take(std::size_t count, const char* what)
    {
        if (count > Remaining())
            ThrowTruncated(count, what);
        const char* p = m_data.data() + m_pos;
        m_pos += count;
        return p;
    }
    template <typename T>
    T Fixed(const char* what)
    {
        T v;
        std::memcpy(&v, Take(sizeof(T), what), sizeof(T));
        return v;
    }
    [[noreturn]] void ThrowTruncated(std::size_t count, const char* what) const;
    [[noreturn]] void ThrowTooMany() const;
    Variant Value(int depth);
    // Decode reads one value, made where the caller's result goes. The
    // common leaves (integers and texts) are read inline; arrays and the
    // rarer kinds call out.
    Variant Decode(int depth);
    Variant DecodeArray(int depth);
    Variant DecodeOther(std::uint8_t kind);
    std::string_view WideTextBytes();

    std::string_view m_data;
    std::size_t m_pos = 0;
    const WireLimits& m_limits;
    std::uint64_t m_elements = 0;
};


} // namespace qv
