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
    Variant env = Variant::Array(1, 4);
    env[1] = "INSP12";
    env[2] = static_cast<long long>(INT64_MIN);
    env[3] = Variant::FromDate(qv::EncodeDate(2026, 12, 12) + 0.25);
    env[4] = "品名\x03\x04";
    Variant grid = Variant::Array(ArrayBounds{0, 1}, ArrayBounds{-3, -2});
    grid.At(0, -3) = "Sys001";
    grid.At(1, -2) = Variant::ArrayOf({true, Variant::Null()});
    Variant nested = Variant::ArrayOf({Variant::ArrayOf({Variant::ArrayOf({"deep"})})});
    return Variant::ArrayOf({env, grid, nested, Variant::Null(), Variant(), Variant(false), Variant(-0.0),
                             Variant(1e300), Variant(std::nan("")), Variant::FromBytes(std::string("\xb1\xa8\x00\xff", 4), 936),
                             Variant::FromBytes("", 950), Variant(""), Variant::Array(5, 4),
                             Variant::Array(ArrayBounds{1, 0}, ArrayBounds{0, 2})});
}

std::string Payload(const qv::Frame& frame)
{
    return qv::EncodeFrame(frame).substr(qv::kFrameHeaderBytes);
}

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
    std::string out(sizeof(T), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// A Call frame of method "M" whose one argument is the raw value bytes.
std::string CallWithRawValue(const std::string& value)
{
    return std::string(1, char(qv::FrameKind::Call)) + Bytes<std::uint32_t>(1) + "M" + Bytes<std::uint32_t>(1) + value;
}

} // namespace

TEST(WireCodec, EveryKindRoundTripsInEveryFrame)
{
    const Variant value = EveryKind();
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
        ASSERT_EQ(length, bytes.size() - 4);
        const qv::Frame back = qv::DecodeFramePayload(bytes.substr(4), {});
        ASSERT_EQ(back.index(), frame.index());
        // Bytes compare NaN and -0.0 exactly, which operator== does not.
        EXPECT_EQ(qv::EncodeFrame(back), bytes);
    }
    const auto call = std::get<qv::CallFrame>(qv::DecodeFramePayload(Payload(qv::CallFrame{"M", {value}}), {}));
    const Variant& back = call.Args.at(0);
    EXPECT_EQ(back.ToJson(), value.ToJson());
    EXPECT_EQ(back[1].Bounds(2), (ArrayBounds{-3, -2}));
    EXPECT_EQ(back[0][4].Type(), qv::VarType::WideString);
    EXPECT_EQ(back[9].Type(), qv::VarType::ByteString);
    EXPECT_EQ(back[9].Bytes().CodePage, 936);
    EXPECT_EQ(back[0][3].Type(), qv::VarType::Date);
    EXPECT_TRUE(std::signbit(back[6].ToFloat()));
}

TEST(WireCodec, BytesOfTheAnsiCodePageTravelWithItsNumber)
{
    const std::string payload = Payload(qv::CallFrame{"M", {Variant::FromBytes("\xb1\xa8", 0)}});
    const auto call = std::get<qv::CallFrame>(qv::DecodeFramePayload(payload, {}));
    EXPECT_EQ(call.Args.at(0).Bytes(), (qv::ByteText{"\xb1\xa8", qv::AnsiCodePage()}));
}

TEST(WireCodec, AutomationReferencesDoNotCross)
{
    class Obj final : public qv::DispatchObject
    {
    };
    EXPECT_THROW(qv::EncodeFrame(qv::AnswerFrame{Variant(qv::DispatchPtr(std::make_shared<Obj>())), {}}), qv::EWireError);
}

TEST(WireCodec, MalformedPayloadsAreRefusedWithTheReason)
{
    const std::string hello = Payload(qv::HelloFrame{1, "X"});
    const std::string array1 = std::string(1, char(qv::VarType::Array)) + char(1);
    struct Case
    {
        const char* name;
        std::string payload;
        const char* reason;
    };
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
    for (const Case& c : cases)
        EXPECT_NE(DecodeError(c.payload).find(c.reason), std::string::npos)
            << c.name << ": " << DecodeError(c.payload);
}

TEST(WireCodec, LimitsBoundDepthElementsAndFrameSize)
{
    Variant deep = Variant("leaf");
    for (int i = 0; i < 10; ++i)
        deep = Variant::ArrayOf({deep});
    const std::string payload = Payload(qv::CallFrame{"M", {deep}});

    qv::WireLimits limits;
    limits.MaxDepth = 10;
    EXPECT_EQ(DecodeError(payload, limits), "(decoded)");
    limits.MaxDepth = 9;
    EXPECT_NE(DecodeError(payload, limits).find("nested deeper than 9"), std::string::npos);

    limits = {};
    limits.MaxElements = 11;
    EXPECT_EQ(DecodeError(payload, limits), "(decoded)");
    limits.MaxElements = 10;
    EXPECT_NE(DecodeError(payload, limits).find("more than 10 values"), std::string::npos);

    limits = {};
    limits.MaxFrameBytes = static_cast<std::uint32_t>(payload.size() - 1);
    EXPECT_NE(DecodeError(payload, limits).find("exceeds the limit"), std::string::npos);
    const char header[4] = {'\xff', '\xff', '\xff', '\x7f'};
    EXPECT_THROW(qv::DecodeFrameLength(header, {}), qv::EWireError);
    const char empty[4] = {0, 0, 0, 0};
    EXPECT_THROW(qv::DecodeFrameLength(empty, {}), qv::EWireError);
}

TEST(WireCodec, Utf8Validation)
{
    EXPECT_TRUE(qv::IsValidUtf8("plain ascii text longer than eight"));
    EXPECT_TRUE(qv::IsValidUtf8("检验单号 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(qv::IsValidUtf8("\xE6\xA3"));         // cut in the middle
    EXPECT_FALSE(qv::IsValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(qv::IsValidUtf8("\xE0\x80\xAF"));     // overlong
    EXPECT_FALSE(qv::IsValidUtf8("abcdefgh\xFF"));
}
