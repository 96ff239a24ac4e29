/*
 * Builds request frames and recognises reply frames at the head of a byte stream. CutFrame makes
 * one decision per call, taking the length from ReplyFrameLength and the check value from
 * FrameChecksum, which BuildFrame uses too. HoldsReply repeats that step over a copy or view of
 * the bytes without removing any. The functions keep no state, so the caller advances by the
 * length it is given.
 */
#include "protocol/FrameCodec.h"
#include <cstring>

uint8_t FrameChecksum(const uint8_t* frame, size_t n)
{
    if (frame == nullptr || n <= 3) return 0;
    uint8_t sum = 0;
    // Wrapping at 256 does no harm, as the low 7 bits stay right. For a 6-byte frame with code
    // 0x46 the sum is 0x41 + 0x00 + 0x46 = 0x87, which gives 0x07.
    for (size_t i = 1; i + 2 < n; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    return static_cast<uint8_t>(sum & 0x7F);
}

size_t FixedReplyLength(uint8_t code)
{
    switch (code) {
    case 0x41:
        return 12; // status
    case 0x46:
        return 30; // identity
    case 0x48:
        return 7; // write acknowledge
    case 0x4A:
        return 6; // system acknowledge
    default:
        return 0; // 0x47 has no fixed length; anything else is not a reply
    }
}

bool IsReplyCode(uint8_t code)
{
    return code == 0x47 || FixedReplyLength(code) != 0;
}

size_t ReplyFrameLength(const uint8_t* head, size_t count)
{
    if (head == nullptr || count < 4) return 0;
    const uint8_t code = head[3];
    if (code == 0x47) {
        if (count < 10) return 0;
        // 10 header bytes, the data, the checksum and the end byte: 127 data bytes make a frame of
        // 139.
        return 12 + static_cast<size_t>(ReadLe16(head + 8));
    }
    return FixedReplyLength(code);
}

size_t BuildFrame(uint8_t* out, size_t outSize, uint8_t code, const uint8_t* payload, size_t payloadLength)
{
    // Comparing payloadLength with outSize first keeps the subtraction from wrapping below zero.
    if (out == nullptr || payloadLength > outSize || outSize - payloadLength < Frame::kOverhead) return 0;
    if (payloadLength != 0 && payload == nullptr) return 0;
    const size_t n = payloadLength + Frame::kOverhead;
    out[0] = Frame::kStart;
    out[1] = Frame::kAddress;
    out[2] = 0x00;
    out[3] = code;
    if (payloadLength != 0) std::memmove(out + 4, payload, payloadLength);
    // Must follow the header and payload writes, since the sum reads them from out.
    out[n - 2] = FrameChecksum(out, n);
    out[n - 1] = Frame::kEnd;
    return n;
}

CutResult CutFrame(const uint8_t* head, size_t count)
{
    const CutResult wait{CutAction::Wait, 0};
    // A drop removes a single byte, because a real start byte may follow directly behind a false
    // one.
    const CutResult drop{CutAction::Drop, 1};
    if (head == nullptr || count == 0) return wait;
    if (head[0] != Frame::kStart) return drop;
    if (count < Frame::kMinLength) return wait;
    if (head[1] != Frame::kAddress) return drop;
    if (!IsReplyCode(head[3])) return drop;
    const size_t n = ReplyFrameLength(head, count);
    if (n == 0) return wait; // a block reply whose length bytes have not arrived yet
    if (n > Frame::kMaxReplyLength) return drop;
    if (count < n) return wait;
    if (head[n - 1] != Frame::kEnd) return drop;
    if (head[n - 2] != FrameChecksum(head, n)) return drop;
    return CutResult{CutAction::Frame, n};
}

bool HoldsReply(const uint8_t* bytes, size_t count, size_t from, uint8_t code)
{
    if (bytes == nullptr) return false;
    size_t at = 0;
    while (at < count) {
        const CutResult cut = CutFrame(bytes + at, count - at);
        if (cut.action == CutAction::Wait) return false;
        // Frames before `from` are still cut whole, so a start byte inside their payload is not
        // taken for a new reply.
        if (cut.action == CutAction::Frame && at >= from && bytes[at + 3] == code) return true;
        at += cut.length;
    }
    return false;
}
