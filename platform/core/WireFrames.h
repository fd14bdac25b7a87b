#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Variant.h"
#include "platform/core/WireCodec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

// The conversation between a client and the report server daemon.
//
// Every frame is a u32 little-endian payload length followed by the payload,
// whose first byte says what it is. The client opens with Hello naming the
// server object it wants; the server answers Welcome (or Fault and closes).
// Then each Call is answered by one Answer, or by a Fault carrying the error
// text that the client raises as an exception. Calls on one connection are
// strictly one after the other.

inline constexpr std::uint16_t kWireVersion = 1;
inline constexpr std::size_t kFrameHeaderBytes = 4;
// Names of methods and server objects are short; a longer one is garbage.
inline constexpr std::uint32_t kMaxWireNameBytes = 256;

enum class FrameKind : std::uint8_t { Hello = 1, Welcome = 2, Call = 3, Answer = 4, Fault = 5 };

// The credentials are sent only when there is a user; a Hello without them
// is byte for byte the one of servers that ask for none.
struct HelloFrame
{
    std::uint16_t Version = kWireVersion;
    std::string ServerName;
    std::string User;
    std::string Password;
};

struct WelcomeFrame
{
    std::uint16_t Version = kWireVersion;
};

struct CallFrame
{
    std::string Method;
    std::vector<Variant> Args;
};

// The result and every argument as the callee left it, so that by-reference
// arguments are written back on the caller's side.
struct AnswerFrame
{
    Variant Result;
    std::vector<Variant> Args;
};

struct FaultFrame
{
    std::string Text;
};

using Frame = std::variant<HelloFrame, WelcomeFrame, CallFrame, AnswerFrame, FaultFrame>;

// The frame with its length prefix, ready to be written. Raises EWireError for
// values that cannot be sent.
QV_CORE_EXPORT std::string EncodeFrame(const Frame& frame);

// The payload length announced by a header; raises EWireError when it is zero
// or above the limit, before anything of that size is read.
QV_CORE_EXPORT std::uint32_t DecodeFrameLength(const char (&header)[kFrameHeaderBytes],
                                               const WireLimits& limits);

// A payload (without its length prefix) as a frame; raises EWireError with the
// reason when it is malformed or exceeds the limits.
QV_CORE_EXPORT Frame DecodeFramePayload(std::string_view payload, const WireLimits& limits);

QV_CORE_EXPORT const char* FrameKindName(FrameKind kind);

} // namespace qv
