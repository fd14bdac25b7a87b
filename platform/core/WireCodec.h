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
    // Writes into [at, end): the caller sizes the buffer with EncodedSize and
    // friends first, so that a frame is allocated once and written without
    // growing. Writing past end raises instead of overrunning.
    WireWriter(char* at, char* end) : m_p(at), m_end(end) {}
    void U8(std::uint8_t v) { Put(v); }
    void U16(std::uint16_t v) { Put(v); }
    void U32(std::uint32_t v) { Put(v); }
    void I32(std::int32_t v) { Put(v); }
    void I64(std::int64_t v) { Put(v); }
    void F64(double v) { Put(v); }
    void Text(std::string_view text);
    void Value(const Variant& value);
    char* Position() const { return m_p; }

private:
    template <typename T>
    void Put(T value)
    {
        if (static_cast<std::size_t>(m_end - m_p) < sizeof(T))
            Overrun();
        std::memcpy(m_p, &value, sizeof(T));
        m_p += sizeof(T);
    }
    [[noreturn]] static void Overrun();
    char* m_p;
    char* m_end;
};

// The bytes WireWriter::Text and WireWriter::Value write; raises EWireError
// for what cannot be sent (automation references, texts of 4 GiB or more).
inline std::size_t TextSize(std::string_view text)
{
    return 4 + text.size();
}
QV_CORE_EXPORT std::size_t EncodedSize(const Variant& value);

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
    template <typename Place>
    void Decode(int depth, Place& place);

    std::string_view m_data;
    std::size_t m_pos = 0;
    const WireLimits& m_limits;
    std::uint64_t m_elements = 0;
};


} // namespace qv
