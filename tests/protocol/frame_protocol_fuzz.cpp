/*
 * libFuzzer target for the frame protocol's decoding, built by the fuzz tree
 * (clang): arbitrary bytes read as a stream of messages from either side,
 * as orvane.so reads the worker's replies and the worker orvane.so's
 * requests. Besides the sanitizers' findings it checks that every message
 * decoded encodes again to exactly the bytes it came from.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/frame_protocol.h"

namespace {

using namespace orvane_protocol;

void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const Direction from = data[0] & 1 ? Direction::Reply : Direction::Request;
    size_t at = 1;
    auto read = [&](uint8_t* bytes, uint32_t count) {
        if (size - at < count) return false;
        std::memcpy(bytes, data + at, count);
        at += count;
        return true;
    };
    static std::vector<uint8_t> payload(kMaxPayload), again(kHeaderBytes + kMaxPayload);
    Message message;
    for (size_t start = at; ReadMessage(read, from, payload.data(), &message); start = at) {
        const size_t length = EncodeMessage(message, again.data(), again.size());
        Require(length == at - start);
        Require(std::memcmp(again.data(), data + start, length) == 0);
    }
    return 0;
}
