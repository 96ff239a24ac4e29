/*
 * Turns each controller command into one frame for the current port object and copies verified
 * replies into the identity, settings and status records. Requests pass through Send, which
 * returns once the frame is queued, so a result of 1 says nothing about the controller's answer.
 * That answer comes back later through the decoder hook and ends in DecodeReply, where a complete
 * settings read also triggers a status request. CreatePort has to come before any request, and the
 * port must be open by then; Close and CloseEndedTry delete the port object and zero the records.
 */
#include "protocol/ZEFOFunc.h"
#include "protocol/SettingsBlock.h"
#include "protocol/FrameCodec.h"
#include <cstdint>
#include <cstring>

// Being static, it is destroyed at program exit, which takes the closing wait if a port object
// still exists.
CZEFOFunc g_ZEFOFunc;

CZEFOFunc::CZEFOFunc() = default;

CZEFOFunc::~CZEFOFunc()
{
    m_bConnected = 0;
    ClosePort();
}

int CZEFOFunc::Send(uint8_t code, const uint8_t* payload, size_t payloadLength, uint8_t reply)
{
    // Local to the call, because the transmit thread's keep-alive can build its frame while the
    // window's thread builds a request. The largest payload, 6 + 504 bytes, plus the 6 bytes an
    // empty frame takes gives exactly 516.
    uint8_t frame[kMaxWriteFrame];
    const size_t n = BuildFrame(frame, sizeof frame, code, payload, payloadLength);
    if (n == 0 || m_pComm == nullptr) return 0;
    return m_pComm->SendFrame(frame, static_cast<uint32_t>(n), reply);
}

int CZEFOFunc::RequestIdentity()
{
    return Send(CommandCode::kGetIdentity, nullptr, 0, ReplyCode::kIdentity);
}

int CZEFOFunc::RequestStatus()
{
    const uint8_t arg = m_settings.statusRequestArg;
    return Send(CommandCode::kGetStatus, &arg, 1, ReplyCode::kStatus);
}

int CZEFOFunc::SetRun(uint8_t start)
{
    return Send(CommandCode::kSetRun, &start, 1, ReplyCode::kStatus);
}

int CZEFOFunc::SetBypass(int on)
{
    // Only bit 0 counts, so 2 switches the bypass off.
    const uint8_t arg = (on & 1) ? CommandCode::kBypassOn : CommandCode::kBypassOff;
    return Send(CommandCode::kSetBypass, &arg, 1, ReplyCode::kStatus);
}

int CZEFOFunc::SetChannels(uint8_t mask, uint8_t value)
{
    // For example, mask 0xA5 with value 0x0F is sent as 0A 05 00 0F.
    const uint8_t payload[4] = {
        static_cast<uint8_t>(mask >> 4),
        static_cast<uint8_t>(mask & 0x0F),
        static_cast<uint8_t>(value >> 4),
        static_cast<uint8_t>(value & 0x0F),
    };
    return Send(CommandCode::kSetChannels, payload, sizeof payload, ReplyCode::kStatus);
}

// The receive pump takes no block reply longer than the largest block read here.
static_assert(kSettingsBlockLength <= static_cast<int>(Frame::kMaxBlockDataLength),
              "a block read larger than the pump accepts");

int CZEFOFunc::ReadSettings()
{
    // Four address bytes, then two length bytes: 00 00 00 00 7F 00.
    uint8_t payload[6];
    WriteLe32(payload, 0);
    WriteLe16(payload + 4, kSettingsBlockLength);
    return Send(CommandCode::kReadBlock, payload, sizeof payload, ReplyCode::kBlock);
}

int CZEFOFunc::WriteSettings(SettingsArea area, int count, const uint8_t* first)
{
    if (area < 0 || area >= kSettingsAreaCount) return 0;
    const int address = SettingsAddress(area, first);
    if (address < 0 || count < 0 || static_cast<size_t>(count) > kMaxWriteData) return 0;
    const SettingsAreaLayout& layout = kSettingsAreas[area];
    const size_t offset = static_cast<size_t>(address - layout.blockAddress);
    // The bytes behind an area belong to other block addresses; a write never runs into them.
    if (offset + static_cast<size_t>(count) > layout.length) return 0;

    uint8_t payload[6 + kMaxWriteData];
    WriteLe32(payload, static_cast<uint32_t>(address));
    WriteLe16(payload + 4, static_cast<uint16_t>(count));
    // The bytes are taken from m_settings at this moment, so a caller stores the new value there
    // before asking for the write.
    memcpy(payload + 6, first, static_cast<size_t>(count));
    return Send(CommandCode::kWriteBlock, payload, 6 + static_cast<size_t>(count), ReplyCode::kWriteAck);
}

int CZEFOFunc::FactoryReset()
{
    const uint8_t arg = CommandCode::kSysFactoryReset;
    return Send(CommandCode::kSystem, &arg, 1, ReplyCode::kSystemAck);
}

int CZEFOFunc::RequestKeepAlive()
{
    const uint8_t arg = CommandCode::kSysKeepAlive;
    return Send(CommandCode::kSystem, &arg, 1, ReplyCode::kSystemAck);
}

void CZEFOFunc::SendKeepAlive()
{
    g_ZEFOFunc.RequestKeepAlive();
}

int CZEFOFunc::WriteChannelMode(int index)
{
    // Checked before the element's address is formed, since indexing outside the array is already
    // undefined.
    if (!ControllerSettings::IsChannelIndex(index)) return 0;
    return WriteSettings(kSettingsChannels, 1, &m_settings.channels[index].mode);
}

int CZEFOFunc::WriteChannelOnDelay(int index)
{
    if (!ControllerSettings::IsChannelIndex(index)) return 0;
    return WriteSettings(kSettingsChannels, 1, &m_settings.channels[index].onDelay);
}

int CZEFOFunc::WriteChannelOffDelay(int index)
{
    if (!ControllerSettings::IsChannelIndex(index)) return 0;
    return WriteSettings(kSettingsChannels, 1, &m_settings.channels[index].offDelay);
}

int CZEFOFunc::SettingsAddress(SettingsArea area, const uint8_t* byte) const
{
    if (area < 0 || area >= kSettingsAreaCount || byte == nullptr) return -1;
    const SettingsAreaLayout& layout = kSettingsAreas[area];
    // Compared as addresses: the byte may be any pointer a caller passes.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_settings.AreaBytes(area));
    const uintptr_t at = reinterpret_cast<uintptr_t>(byte);
    // The end is exclusive: in an area of 8 bytes at block address 40, byte 7 gives 47 and byte 8
    // gives -1.
    if (at < begin || at >= begin + layout.length) return -1;
    return layout.blockAddress + static_cast<int>(at - begin);
}

int CZEFOFunc::DecodeReply(const uint8_t* frame, size_t length)
{
    if (frame == nullptr || length < Frame::kMinLength) return 0;
    switch (frame[3]) {
    case ReplyCode::kIdentity:
        if (length < sizeof m_identity) return 0;
        // The identity record mirrors the whole frame from its first byte, whereas the status is
        // copied from byte 4 on.
        memcpy(&m_identity, frame, sizeof m_identity);
        return 0;
    case ReplyCode::kStatus:
        if (length < 4 + sizeof m_status) return 0;
        memcpy(&m_status, frame + 4, sizeof m_status);
        return 0;
    case ReplyCode::kBlock:
        // The block needs 10 header bytes, 127 data bytes and 2 closing bytes, so anything under
        // 139 is dropped.
        if (!BeginsSettingsBlockReply(frame, length) || length < Frame::kBlockHeaderLength + kSettingsBlockLength + 2)
            return 0;
        // Block address a lies at frame byte 10 + a.
        StoreSettingsAreas(frame + Frame::kBlockHeaderLength, kSettingsAreaCount, m_settings);
        // Comes after the store because RequestStatus takes its argument from m_settings.
        RequestStatus();
        return 1;
    default:
        return 0;
    }
}

void CZEFOFunc::InstallHooks(CZEFOComm& comm)
{
    comm.m_pfnIdle = &CZEFOFunc::SendKeepAlive;
    comm.m_pfnDecodeReply = &CZEFOFunc::DecodeReceived;
}

int CZEFOFunc::DecodeReceived(const uint8_t* frame, size_t length)
{
    return g_ZEFOFunc.DecodeReply(frame, length);
}

int CZEFOFunc::CreatePort()
{
    Close();
    CZEFOComm* comm = new CZEFOComm();
    InterlockedExchange(&comm->m_bScanning, 0);
    comm->m_nTxPeriod = 10;
    comm->m_nIdlePeriod = 3000;
    InstallHooks(*comm);
    // Copied once, so m_hNotifyWnd must be set before CreatePort; a later change does not reach
    // this port object.
    comm->m_hWnd = m_hNotifyWnd;
    m_pComm = comm;
    return 1;
}

void CZEFOFunc::Close()
{
    m_bConnected = 0;
    ClosePort();
    ClearRecords();
}

void CZEFOFunc::CloseEndedTry()
{
    // A line still open or opening is let go of as Close does, with the wait.
    const bool lineHeld = m_pComm != nullptr && (m_pComm->m_bOpen || m_pComm->Opening());
    m_bConnected = 0;
    // lineHeld is worked out before this call, which deletes the object it asks.
    ClosePort(lineHeld);
    ClearRecords();
}

void CZEFOFunc::ClosePort(bool wait)
{
    if (m_pComm == nullptr) return;
    InterlockedExchange(&m_pComm->m_bScanning, 0);
    // After Close the transmit thread of this port has ended, so the keep-alive, which
    // reaches the port through m_pComm, can no longer run when the object goes.
    m_pComm->Close();
    if (wait) Sleep(kCloseWaitMs);
    delete m_pComm;
    m_pComm = nullptr;
}

void CZEFOFunc::ClearRecords()
{
    m_bConnected = 0;
    // The records are zeroed as raw bytes, so they must stay plain data without virtual functions
    // or members that own memory.
    memset(&m_identity, 0, sizeof m_identity);
    memset(&m_settings, 0, sizeof m_settings);
    memset(&m_status, 0, sizeof m_status);
}
