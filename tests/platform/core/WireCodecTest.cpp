/*
 * Tests the framed wire format. Each frame is a 4-byte length followed by a payload whose first
 * byte is the frame kind, and DecodeFramePayload takes the payload without that length. The tests
 * round-trip every Variant kind through each frame type, pin the exact bytes of two frames and
 * check the output limit of WireWriter. They also feed hand-built malformed payloads whose
 * EWireError text must name the reason. WireLimits bounds nesting depth, value count and frame
 * size during decoding.
 */
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/WireFrames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

using qv::ArrayBounds;
using qv::Variant;

namespace {

// Every kind that crosses the wire, at several depths.
Variant EveryKind()
{
    // Bounds 1..4 and INT64_MIN check a one-based row and the full 64-bit range.
    Variant env = Variant::Array(1, 4);
    env[1] = "INSP12";
    env[2] = static_cast<long long>(INT64_MIN);
    env[3] = Variant::FromDate(qv::EncodeDate(2026, 12, 12) + 0.25);
    env[4] = "品名\x03\x04";
    // The second dimension runs over negative bounds.
    Variant grid = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{-3, -2});
    grid.At(0, -3) = "Sys001";
    grid.At(1, -2) = Variant::ArrayOf({true, Variant::Null()});
    Variant nested = Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"deep"})})});
    // Indices 9 to 13 are bytes with a code page, empty bytes, empty text, an empty 1-D array
    // (5..4) and a 2-D array with no rows.
    return Variant::ArrayOf({env, grid, nested, Variant::Null(), Variant(), Variant(false), Variant(-0.0),
                             Variant(1e300), Variant(std::nan("")), Variant::FromBytes(std::string("\xb1\xa8\x00\xff", 4), 936),
                             Variant::FromBytes("", 950), Variant(""), Variant::Array(5, 4),
                             Variant::Array(ArrayBounds{1, 0}, ArrayBounds{0, 2})});
}

std::string Payload(const qv::Frame& frame)
{
    // Drops the length prefix, leaving what DecodeFramePayload expects.
    return qv::EncodeFrame(frame).substr(qv::kFrameHeaderBytes);
}

// Returns the EWireError message, or "(decoded)" when the payload is accepted, so callers can
// search the text for a reason.
std::string DecodeError(const std::string& payload, const qv::WireLimits& limits = {})
{
    try {
        qv::DecodeFramePayload(payload, limits);
    } catch (const qv::EWireError& e) {
        return e.what();
    }
    return "(decoded)";
}

template <typename T>
std::string Bytes(T value)
{
    // Copies the value's bytes as they lie in memory.
    std::string out(sizeof(T), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// A Call frame of method "M" whose one argument is the raw value bytes.
std::string CallWithRawValue(const std::string& value)
{
    // The layout is kind byte, name length 1, the name, argument count 1, then the value's own
    // bytes.
    return std::string(1, char(qv::FrameKind::Call)) + Bytes<std::uint32_t>(1) + "M" + Bytes<std::uint32_t>(1) + value;
}

} // namespace

TEST(WireCodec, EveryKindRoundTripsInEveryFrame)
{
    const Variant value = EveryKind();
    // One frame of each kind, with the full value as a Call argument and twice in the Answer.
    const std::vector<qv::Frame> frames = {
        qv::HelloFrame{qv::kWireVersion, "ReportCounterS.dmReportCounter"},
        qv::WelcomeFrame{},
        qv::CallFrame{"InsertConTable", {value, Variant(1)}},
        qv::AnswerFrame{value, {Variant(), value}},
        qv::FaultFrame{"无此方案"},
    };
    for (const qv::Frame& frame : frames) {
        const std::string bytes = qv::EncodeFrame(frame);
        std::uint32_t length;
        std::memcpy(&length, bytes.data(), 4);
        // The prefix counts the payload only, not its own four bytes.
        ASSERT_EQ(length, bytes.size() - 4);
        const qv::Frame back = qv::DecodeFramePayload(bytes.substr(4), {});
        // index() tells which frame alternative came back.
        ASSERT_EQ(back.index(), frame.index());
        // Bytes compare NaN and -0.0 exactly, which operator== does not.
        EXPECT_EQ(qv::EncodeFrame(back), bytes);
    }
    const auto call = std::get<qv::CallFrame>(qv::DecodeFramePayload(Payload(qv::CallFrame{"M", {value}}), {}));
    const Variant& back = call.Args.at(0);
    // The JSON text covers the whole tree; the checks after it cover what JSON equality could
    // miss, namely type tags, bounds, code page and sign.
    EXPECT_EQ(back.ToJson(), value.ToJson());
    EXPECT_EQ(back[1].Bounds(2), (ArrayBounds{-3, -2}));
    EXPECT_EQ(back[0][4].Type(), qv::VarType::WideString);
    EXPECT_EQ(back[9].Type(), qv::VarType::ByteString);
    EXPECT_EQ(back[9].Bytes().CodePage, 936);
    EXPECT_EQ(back[0][3].Type(), qv::VarType::Date);
    EXPECT_TRUE(std::signbit(back[6].ToFloat()));
}

// Frames written by earlier builds must still decode, and peers still read
// ours: the encoding of a fixed value is pinned to its bytes.
TEST(WireCodec, EncodingIsPinnedToItsBytes)
{
    Variant grid = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{-1, -1});
    grid.At(0, -1) = Variant::FromDate(46000.5);
    grid.At(1, -1) = Variant::FromBytes("\xb1\xa8", 936);
    const Variant value = Variant::ArrayOf(
        {Variant(), Variant::Null(), Variant(-2), Variant(0.5), Variant(true), Variant("检a"), grid, Variant::Array(3, 2)}, 1);
    // The value covers most kinds under low bound 1, plus a grid whose single column is -1; each
    // hex string holds the whole frame, length prefix included.
    const struct
    {
        qv::Frame frame;
        const char* hex;
    } cases[] = {
        {qv::CallFrame{"M", {value}},
         "6300000003010000004d0100000009010100000008000000000102feffffffffffffff03000000000000e03f0501070400"
         "0000e6a3806109020000000001000000ffffffffffffffff04000000001076e64006a803000002000000b1a80901030000"
         "0002000000"},
        {qv::AnswerFrame{Variant(7), {Variant("x")}}, "140000000402070000000000000001000000070100000078"},
    };
    for (const auto& c : cases) {
        const std::string bytes = qv::EncodeFrame(c.frame);
        std::string hex;
        // Each byte becomes two lowercase hex digits, high nibble first.
        for (const unsigned char b : bytes) {
            const char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        EXPECT_EQ(hex, c.hex);
        // Decoding the pinned bytes and encoding again gives back the same bytes.
        EXPECT_EQ(qv::EncodeFrame(qv::DecodeFramePayload(std::string_view(bytes).substr(4), {})), bytes);
    }
}

// A frame far larger than the encoder's first buffer, with texts of every
// length across the points where it grows, comes back whole.
TEST(WireCodec, LargeFramesRoundTrip)
{
    std::vector<Variant> texts;
    std::string text;
    // The text grows one letter per step to 98 bytes, then restarts from one multi-byte character,
    // so many lengths recur; every fifth item is an integer instead.
    for (int i = 0; i < 3000; ++i) {
        text += static_cast<char>('a' + i % 26);
        if (text.size() > 97)
            text = "检";
        texts.push_back(i % 5 == 0 ? Variant(i) : Variant(text));
    }
    // Low bound -7, with a 100000-byte string as a second argument.
    const qv::CallFrame call{"Big", {Variant::ArrayOf(texts, -7), Variant(std::string(100'000, 'z'))}};
    const std::string bytes = qv::EncodeFrame(call);
    std::uint32_t length;
    std::memcpy(&length, bytes.data(), 4);
    ASSERT_EQ(length, bytes.size() - 4);
    const auto back = std::get<qv::CallFrame>(qv::DecodeFramePayload(std::string_view(bytes).substr(4), {}));
    EXPECT_EQ(back.Method, "Big");
    ASSERT_EQ(back.Args.size(), 2u);
    // operator== is enough here because no NaN or -0.0 is involved.
    EXPECT_TRUE(back.Args[0] == call.Args[0]);
    EXPECT_TRUE(back.Args[1] == call.Args[1]);
}

TEST(WireCodec, WriterRefusesOutputBeyondItsLimit)
{
    qv::WireWriter writer(16);
    // Text writes a 4-byte length and 12 bytes, 16 in all, which fills the limit.
    writer.Text("twelve bytes");
    // One more byte would make 17.
    EXPECT_THROW(writer.U8(1), qv::EWireError);
    // The refused byte leaves nothing behind: Finish returns only the 16 bytes already written.
    EXPECT_EQ(writer.Finish(), std::string("\x0c\0\0\0", 4) + "twelve bytes");
}

TEST(WireCodec, BytesOfTheAnsiCodePageTravelWithItsNumber)
{
    const std::string payload = Payload(qv::CallFrame{"M", {Variant::FromBytes("\xb1\xa8", 0)}});
    const auto call = std::get<qv::CallFrame>(qv::DecodeFramePayload(payload, {}));
    // Code page 0 arrives as the number that AnsiCodePage() returns.
    EXPECT_EQ(call.Args.at(0).Bytes(), (qv::ByteText{"\xb1\xa8", qv::AnsiCodePage()}));
}

TEST(WireCodec, AutomationReferencesDoNotCross)
{
    class Obj final : public qv::DispatchObject
    {
    };
    // An object reference cannot be encoded, so encoding the frame raises EWireError.
    EXPECT_THROW(qv::EncodeFrame(qv::AnswerFrame{Variant(qv::DispatchPtr(std::make_shared<Obj>())), {}}), qv::EWireError);
}

TEST(WireCodec, MalformedPayloadsAreRefusedWithTheReason)
{
    const std::string hello = Payload(qv::HelloFrame{1, "X"});
    // Array kind and one dimension; cases append the low and high bounds.
    const std::string array1 = std::string(1, char(qv::VarType::Array)) + char(1);
    struct Case
    {
        const char* name;
        std::string payload;
        const char* reason;
    };
    // Each reason is a fragment the message must contain. The foreign hello replaces the four
    // bytes after the kind byte, and a string announcing 0xFFFFFFF0 bytes with three present must
    // read as truncated. Boolean bytes other than 0 and 1 are refused, and so are three
    // dimensions. The two-dimension case spans INT_MIN+1..INT_MAX on both sides, 4294967295 each,
    // far beyond the bytes left. An argument count of 0x7FFFFFFF is likewise checked against the
    // frame.
    const Case cases[] = {
        {"unknown frame kind", std::string(1, '\x09'), "unknown frame kind 9"},
        {"truncated hello", hello.substr(0, hello.size() - 1), "truncated"},
        {"hello of another protocol", std::string(1, '\x01') + "XXXX" + hello.substr(5), "signature"},
        {"trailing bytes", hello + "x", "left over"},
        {"name longer than allowed", std::string(1, '\x03') + Bytes<std::uint32_t>(100000) + std::string(100000, 'a'),
         "exceeds the limit"},
        {"string longer than the frame", CallWithRawValue(std::string(1, char(qv::VarType::WideString)) +
                                                          Bytes<std::uint32_t>(0xFFFFFFF0u) + "abc"),
         "truncated"},
        {"invalid UTF-8", CallWithRawValue(std::string(1, char(qv::VarType::WideString)) + Bytes<std::uint32_t>(2) + "\xC0\xAF"),
         "UTF-8"},
        {"surrogate in UTF-8", CallWithRawValue(std::string(1, char(qv::VarType::WideString)) + Bytes<std::uint32_t>(3) + "\xED\xA0\x80"),
         "UTF-8"},
        {"Boolean byte 2", CallWithRawValue(std::string(1, char(qv::VarType::Boolean)) + '\x02'), "neither 0 nor 1"},
        {"dispatch kind", CallWithRawValue(std::string(1, char(qv::VarType::Dispatch))), "cannot be received"},
        {"kind 200", CallWithRawValue(std::string(1, '\xC8')), "unknown kind 200"},
        {"three dimensions", CallWithRawValue(std::string(1, char(qv::VarType::Array)) + char(3)), "3 dimensions"},
        {"high below low - 1", CallWithRawValue(array1 + Bytes<std::int32_t>(5) + Bytes<std::int32_t>(2)), "invalid"},
        {"low bound INT_MIN", CallWithRawValue(array1 + Bytes<std::int32_t>(INT_MIN) + Bytes<std::int32_t>(INT_MIN)),
         "invalid"},
        {"more elements than bytes", CallWithRawValue(array1 + Bytes<std::int32_t>(0) + Bytes<std::int32_t>(INT_MAX)),
         "remaining bytes"},
        {"two dimensions overflowing",
         CallWithRawValue(std::string(1, char(qv::VarType::Array)) + char(2) + Bytes<std::int32_t>(INT_MIN + 1) +
                          Bytes<std::int32_t>(INT_MAX) + Bytes<std::int32_t>(INT_MIN + 1) + Bytes<std::int32_t>(INT_MAX)),
         "remaining bytes"},
        {"argument count beyond the frame", std::string(1, '\x03') + Bytes<std::uint32_t>(1) + "M" +
                                                Bytes<std::uint32_t>(0x7FFFFFFF),
         "arguments announced"},
    };
    // The message is fetched a second time only to print it when the check fails.
    for (const Case& c : cases)
        EXPECT_NE(DecodeError(c.payload).find(c.reason), std::string::npos)
            << c.name << ": " << DecodeError(c.payload);
}

TEST(WireCodec, LimitsBoundDepthElementsAndFrameSize)
{
    Variant deep = Variant("leaf");
    for (int i = 0; i < 10; ++i)
        deep = Variant::ArrayOf({deep});
    // Ten arrays wrap the leaf, giving depth 10 and 11 values in all.
    const std::string payload = Payload(qv::CallFrame{"M", {deep}});

    qv::WireLimits limits;
    limits.MaxDepth = 10;
    // Depth 10 is within MaxDepth 10, and one less fails.
    EXPECT_EQ(DecodeError(payload, limits), "(decoded)");
    limits.MaxDepth = 9;
    EXPECT_NE(DecodeError(payload, limits).find("nested deeper than 9"), std::string::npos);

    limits = {};
    limits.MaxElements = 11;
    // Eleven values fit MaxElements 11, and ten is one short.
    EXPECT_EQ(DecodeError(payload, limits), "(decoded)");
    limits.MaxElements = 10;
    EXPECT_NE(DecodeError(payload, limits).find("more than 10 values"), std::string::npos);

    limits = {};
    // One byte below the payload's size.
    limits.MaxFrameBytes = static_cast<std::uint32_t>(payload.size() - 1);
    EXPECT_NE(DecodeError(payload, limits).find("exceeds the limit"), std::string::npos);
    const char header[4] = {'\xff', '\xff', '\xff', '\x7f'};
    // A length of 0x7FFFFFFF is refused under the default limits.
    EXPECT_THROW(qv::DecodeFrameLength(header, {}), qv::EWireError);
    const char empty[4] = {0, 0, 0, 0};
    // A zero length is refused too.
    EXPECT_THROW(qv::DecodeFrameLength(empty, {}), qv::EWireError);
}

TEST(WireCodec, Utf8Validation)
{
    // This text runs past eight ASCII bytes, and the last case puts its bad byte after eight ASCII
    // bytes.
    EXPECT_TRUE(qv::IsValidUtf8("plain ascii text longer than eight"));
    EXPECT_TRUE(qv::IsValidUtf8("检验单号 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(qv::IsValidUtf8("\xE6\xA3"));         // cut in the middle
    EXPECT_FALSE(qv::IsValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(qv::IsValidUtf8("\xE0\x80\xAF"));     // overlong
    EXPECT_FALSE(qv::IsValidUtf8("abcdefgh\xFF"));
}
