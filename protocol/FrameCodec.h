#pragma once
// The controller's frame format, without any window or port: building request frames,
// the 7-bit checksum, the reply length table and the step that cuts replies out of the
// received byte stream.
//
//   F1 41 00 <code> <payload...> <checksum> F2
//
// The checksum is the low 7 bits of the sum of every byte between the start byte and the
// checksum byte. There is no escaping: payload bytes may be F1 or F2, so frame boundaries
// come from the start byte and the length that the reply code implies. Byte 2 is 00 in every
// request; in a reply nothing looks at it (a controller may put its bus address there), though
// the checksum covers it.
#include <cstddef>
#include <cstdint>

namespace Frame {
constexpr uint8_t kStart = 0xF1;
constexpr uint8_t kAddress = 0x41;
constexpr uint8_t kEnd = 0xF2;
constexpr size_t kMinLength = 6;          // start, address, zero, code, checksum, end
constexpr size_t kOverhead = 6;           // a frame is 6 bytes longer than its payload
constexpr size_t kBlockHeaderLength = 10; // bytes before the data of a block reply
// The largest block the program ever reads (the settings block). A block reply whose length
// bytes claim more is noise or a bit error, not a frame: waiting for 64 KB that never come
// would hold every reply behind it until the link is lost.
constexpr size_t kMaxBlockDataLength = 127;
// The longest reply frame the pump accepts: a block reply of the largest block.
constexpr size_t kMaxReplyLength = 12 + kMaxBlockDataLength;
} // namespace Frame

// Checksum byte of a frame of n bytes: (sum of bytes 1 .. n-3) & 0x7F; 0 for n <= 3.
uint8_t FrameChecksum(const uint8_t* frame, size_t n);

// Frame length that a reply code fixes; 0 for a code that is not a reply. For the block
// reply 0x47 the length depends on bytes 8 and 9 and is given by ReplyFrameLength.
size_t FixedReplyLength(uint8_t code);
bool IsReplyCode(uint8_t code);

// Length of the reply that begins at head, from its code (byte 3) and, for 0x47, the
// little-endian 16-bit value in bytes 8 and 9. 0 when the code is not a reply code or
// when fewer bytes are held than are needed to know the length.
size_t ReplyFrameLength(const uint8_t* head, size_t count);

// Builds F1 41 00 code payload checksum F2 into out. Returns the frame length, or 0 when
// it does not fit into outSize bytes (nothing is written then).
size_t BuildFrame(uint8_t* out, size_t outSize, uint8_t code, const uint8_t* payload, size_t payloadLength);

// One step of the receive pump over the bytes at the head of the receive buffer.
enum class CutAction {
    Wait,  // nothing held, or the frame at the head is incomplete: wait for more bytes
    Drop,  // the first byte cannot start a frame: remove it and look again
    Frame, // the first `length` bytes are a verified reply frame
};

struct CutResult {
    CutAction action;
    size_t length; // frame length for CutAction::Frame, 1 for Drop, 0 for Wait
};

// Examines count bytes at head by the pump's rules, in this order: start byte, at least
// 6 bytes, address byte, reply code in the length table (0x47 needs bytes 8 and 9, and a
// block longer than Frame::kMaxBlockDataLength is no frame), all n bytes held, end byte,
// checksum.
CutResult CutFrame(const uint8_t* head, size_t count);

// Whether cutting count bytes from their first on, by the pump's rules, yields a reply with
// this code that begins at offset `from` or later: what the pump will accept once it gets to
// the bytes.
bool HoldsReply(const uint8_t* bytes, size_t count, size_t from, uint8_t code);

// Little-endian helpers for frame fields.
inline uint16_t ReadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
