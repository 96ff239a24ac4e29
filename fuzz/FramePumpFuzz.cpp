// Feeds arbitrary received bytes, in arbitrary portions, through the receive pump's cutting
// rules, as the pump runs them over its receive buffer, and checks what it accepts.
#include "protocol/FrameCodec.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) abort();
}

// Runs the pump over the bytes held from `head` on until it waits; moves head past what it
// consumed. (An index rather than erasing from the front, so that a long run stays fast.)
void Pump(const std::vector<uint8_t>& buffer, size_t& head)
{
    for (;;) {
        const size_t held = buffer.size() - head;
        if (held == 0) return;
        const uint8_t* f = buffer.data() + head;
        CutResult r = CutFrame(f, held);
        if (r.action == CutAction::Wait) return;
        // The pump never removes more bytes than it holds.
        Check(r.length >= 1 && r.length <= held);
        if (r.action == CutAction::Drop) {
            Check(r.length == 1);
        } else {
            const size_t n = r.length;
            // Every accepted frame is right in every checked field.
            Check(n >= Frame::kMinLength && n <= Frame::kMaxReplyLength);
            Check(f[0] == Frame::kStart && f[1] == Frame::kAddress && f[n - 1] == Frame::kEnd);
            Check(f[n - 2] == FrameChecksum(f, n));
            Check(ReplyFrameLength(f, n) == n);
            Check(FrameChecksum(f, n) <= 0x7F);
        }
        head += r.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses how the stream is split into the reads that reach the pump.
    if (size == 0) return 0;
    const size_t portion = 1 + data[0] % 64;
    std::vector<uint8_t> buffer;
    buffer.reserve(size);
    size_t head = 0;
    for (size_t i = 1; i < size; i += portion) {
        size_t n = size - i < portion ? size - i : portion;
        buffer.insert(buffer.end(), data + i, data + i + n);
        Pump(buffer, head);
        // What waits is at most one incomplete frame: a start that claims more than the
        // longest reply never holds the line back.
        Check(buffer.size() - head < Frame::kMaxReplyLength);
    }
    return 0;
}
