/*
 * Turns each kind of Frame into its bytes and back. EncodeFrame writes a zero length, lets Encoder
 * write the kind byte and the fields of whichever alternative the Frame holds, and then patches
 * the real payload length into the header. Decoding happens in two steps. DecodeFrameLength checks
 * the 4-byte header before the payload is read. DecodeFramePayload then reads the kind byte and
 * the fields in the order Encoder wrote them, and requires that every byte is used. ReadArgs reads
 * the argument lists of both Call and Answer.
 */
#include "platform/core/WireFrames.h"

#include <cstring>

namespace qv {

namespace {

// Hello starts with these bytes so that a stray client speaking something
// else is told apart from a client of another protocol version.
constexpr char kMagic[4] = {'H', 'V', 'X', 'W'};

// A visitor with one overload per Frame alternative; each must write its fields in the order
// DecodeFramePayload reads them back.
struct Encoder
{
    WireWriter& W;
    void operator()(const HelloFrame& f)
    {
        W.U8(static_cast<std::uint8_t>(FrameKind::Hello));
        for (const char c : kMagic)
            W.U8(static_cast<std::uint8_t>(c));
        W.U16(f.Version);
        W.Text(f.ServerName);
        // With no user, neither text is written, so the decoder tells the two forms apart by the
        // bytes left after the server name.
        if (!f.User.empty()) {
            W.Text(f.User);
            W.Text(f.Password);
        }
    }
    void operator()(const WelcomeFrame& f)
    {
        W.U8(static_cast<std::uint8_t>(FrameKind::Welcome));
        W.U16(f.Version);
    }
    void operator()(const CallFrame& f)
    {
        W.U8(static_cast<std::uint8_t>(FrameKind::Call));
        W.Text(f.Method);
        W.U32(static_cast<std::uint32_t>(f.Args.size()));
        for (const Variant& a : f.Args)
            W.Value(a);
    }
    void operator()(const AnswerFrame& f)
    {
        W.U8(static_cast<std::uint8_t>(FrameKind::Answer));
        W.Value(f.Result);
        W.U32(static_cast<std::uint32_t>(f.Args.size()));
        for (const Variant& a : f.Args)
            W.Value(a);
    }
    void operator()(const FaultFrame& f)
    {
        W.U8(static_cast<std::uint8_t>(FrameKind::Fault));
        W.Text(f.Text);
    }
};

std::vector<Variant> ReadArgs(WireReader& r)
{
    const std::uint32_t count = r.U32();
    // Each argument takes at least its kind byte.
    if (count > r.Remaining())
        throw EWireError(std::to_string(count) + " arguments announced in " + std::to_string(r.Remaining()) +
                         " remaining bytes");
    std::vector<Variant> args;
    // Reserving is bounded: count was just checked against the remaining bytes, which are
    // themselves bounded by the frame limit.
    args.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        args.push_back(r.Value());
    return args;
}

} // namespace

const char* FrameKindName(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Hello: return "Hello";
    case FrameKind::Welcome: return "Welcome";
    case FrameKind::Call: return "Call";
    case FrameKind::Answer: return "Answer";
    case FrameKind::Fault: return "Fault";
    }
    // Reached for a number outside the enumeration, such as a kind byte cast from the wire.
    return "unknown";
}

std::string EncodeFrame(const Frame& frame)
{
    // The payload's length is known once it is written: the header is filled in last.
    WireWriter writer(kFrameHeaderBytes + UINT32_MAX);
    // Placeholder for the payload length, overwritten once the payload is written.
    writer.U32(0);
    std::visit(Encoder{writer}, frame);
    // The payload length leaves out the header, e.g. a 10-byte payload gives Size() 14 and writes
    // 10. The writer's limit keeps the payload within u32, so this cast keeps every bit.
    writer.PatchU32(0, static_cast<std::uint32_t>(writer.Size() - kFrameHeaderBytes));
    return writer.Finish();
}

std::uint32_t DecodeFrameLength(const char (&header)[kFrameHeaderBytes], const WireLimits& limits)
{
    std::uint32_t length;
    std::memcpy(&length, header, sizeof length);
    // Every payload holds at least its kind byte, so zero is never a real frame.
    if (length == 0)
        throw EWireError("empty frame");
    if (length > limits.MaxFrameBytes)
        throw EWireError("frame of " + std::to_string(length) + " bytes exceeds the limit of " +
                         std::to_string(limits.MaxFrameBytes));
    return length;
}

Frame DecodeFramePayload(std::string_view payload, const WireLimits& limits)
{
    // The limit is checked here as well, independently of any header passed through
    // DecodeFrameLength.
    if (payload.size() > limits.MaxFrameBytes)
        throw EWireError("frame of " + std::to_string(payload.size()) + " bytes exceeds the limit of " +
                         std::to_string(limits.MaxFrameBytes));
    WireReader r(payload, limits);
    const std::uint8_t kind = r.U8();
    Frame frame;
    // A kind byte outside the enumeration falls through to default and raises.
    switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Hello: {
        char magic[4];
        for (char& c : magic)
            c = static_cast<char>(r.U8());
        if (std::memcmp(magic, kMagic, sizeof magic) != 0)
            throw EWireError("Hello without the protocol's signature");
        HelloFrame hello;
        hello.Version = r.U16();
        hello.ServerName = r.Text(kMaxWireNameBytes, "server name");
        // The credentials follow as two texts (each at least its length).
        if (r.Remaining() >= 8) {
            hello.User = r.Text(kMaxWireNameBytes, "user");
            hello.Password = r.Text(kMaxWireNameBytes, "password");
        }
        frame = std::move(hello);
        break;
    }
    case FrameKind::Welcome: frame = WelcomeFrame{r.U16()}; break;
    case FrameKind::Call: {
        CallFrame call;
        call.Method = r.Text(kMaxWireNameBytes, "method name");
        call.Args = ReadArgs(r);
        frame = std::move(call);
        break;
    }
    case FrameKind::Answer: {
        AnswerFrame answer;
        answer.Result = r.Value();
        answer.Args = ReadArgs(r);
        frame = std::move(answer);
        break;
    }
    // A fault text is limited only by the frame size, not by the name limit.
    case FrameKind::Fault: frame = FaultFrame{r.Text(limits.MaxFrameBytes, "fault text")}; break;
    default: throw EWireError("unknown frame kind " + std::to_string(kind));
    }
    // Trailing bytes are rejected, e.g. a Hello with 1 to 7 bytes after the server name, too few
    // for both credential texts.
    r.ExpectEnd();
    return frame;
}

} // namespace qv
