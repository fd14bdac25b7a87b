// libFuzzer target: any bytes as a frame payload. The decoder must either
// refuse them with EWireError or produce a frame that encodes back to bytes
// which decode to the same frame; it must never crash, leak or read past the
// buffer (AddressSanitizer watches).
#include "platform/core/WireFrames.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small limits reach the limit checks quickly; the default frame size
    // keeps every input in play.
    qv::WireLimits limits;
    limits.MaxDepth = 16;
    limits.MaxElements = 10'000;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    qv::Frame frame;
    try {
        frame = qv::DecodeFramePayload(payload, limits);
    } catch (const qv::EWireError&) {
        return 0;
    }
    const std::string once = qv::EncodeFrame(frame);
    const std::string twice =
        qv::EncodeFrame(qv::DecodeFramePayload(std::string_view(once).substr(qv::kFrameHeaderBytes), limits));
    if (once != twice)
        std::abort();
    return 0;
}
