#include "protocol/ZEFOComm.h"
#include "protocol/DebugTrace.h"
#include "protocol/FrameCodec.h"
#include "base/CriticalSectionLock.h"
#include "net/NetworkDevice.h"
#include "serial/ComDevice.h"
#include "serial/PortDiscovery.h"
#include "protocol/ProtocolMessages.h"
#include "serial/RegisteredMessages.h"
#include <cstring>
#include <vector>

namespace {

// One trace line: the header, then " %.2X" for each byte, then the newline, each a write
// of its own.
void TraceFrame(const wchar_t* header, unsigned code, const uint8_t* frame, uint32_t length)
{
    if (!IsTraceWritten()) return;
    DebugTrace(header, code, static_cast<int>(length));
    for (uint32_t i = 0; i < length; ++i) DebugTrace(L" %.2X", static_cast<unsigned>(frame[i]));
    DebugTrace(L"\n");
}

// The search's port list, one per process, and the position of the next entry to try.
std::vector<uint8_t> g_portList;
size_t g_nPortPosition = 0;

// The port's reply finder: the receive side's threads accept the awaited reply as soon as its
// last byte is in, whether or not the window has got to the bytes yet.
bool FindReply(const uint8_t* bytes, uint32_t count, uint32_t from, uint32_t code)
{
    return code <= 0xFF && HoldsReply(bytes, count, from, static_cast<uint8_t>(code));
}

} // namespace

CZEFOComm::CZEFOComm()
{
    m_pfnFindReply = &FindReply;
}

CZEFOComm::~CZEFOComm() = default;

int CZEFOComm::SendFrame(const uint8_t* frame, uint32_t length, uint32_t expectedReply)
{
    // Without a command code there is nothing to trace or send.
    if (frame == nullptr || length < Frame::kMinLength) return 0;
    TraceFrame(L"CZEFOComm::TxD [0x%.2X][%.3d] >>", frame[3], frame, length);
    if (!m_bOpen) return 0;

    TransmitRecordHeader header{};
    header.baudRate = 0; // the port's own line settings
    header.byteSize = 8;
    header.stopBits = 0;
    header.parity = 0;
    header.length = length;
    header.replyTimeout = kReplyTimeoutMs;
    header.expectedReply = expectedReply;

    // Header and frame go in with one append, so the transmit thread never sees a record
    // of the keep-alive inside one of the window's thread, or the reverse.
    std::vector<uint8_t> record(sizeof header + length);
    memcpy(record.data(), &header, sizeof header);
    memcpy(record.data() + sizeof header, frame, length);
    // A line held by the firmware upload takes no record: the boot loader would read the
    // frame as block data.
    return QueueRecord(record.data(), static_cast<uint32_t>(record.size())) != 0 ? 1 : 0;
}

void CZEFOComm::PumpReceive()
{
    const UINT msgRxData = ProtocolMessages::Get().funcRxData;
    std::vector<uint8_t> frame;
    for (;;) {
        CutResult cut;
        uint64_t position = 0;
        {
            // The frame is copied out under the buffer's lock, so the decoder, which may
            // queue a request and so take the transmit queue's lock, runs without it.
            CCriticalSectionLock hold(m_rxBuffer.Lock());
            const uint32_t count = m_rxBuffer.GetCount();
            if (count == 0) return;
            const uint8_t* head = m_rxBuffer.GetHead();
            cut = CutFrame(head, count);
            if (cut.action == CutAction::Wait) return;
            position = ReceivedHeadPosition();
            if (cut.action == CutAction::Frame) frame.assign(head, head + cut.length);
            m_rxBuffer.Remove(static_cast<uint32_t>(cut.length));
        }
        if (cut.action == CutAction::Frame) {
            const uint8_t code = frame[3];
            const int flag = m_pfnDecodeReply != nullptr ? m_pfnDecodeReply(frame.data(), frame.size()) : 0;
            TraceFrame(L"CZEFOFunc::RxD [0x%.2X][%.3d] >>", static_cast<unsigned>(code - 0x40), frame.data(),
                       static_cast<uint32_t>(frame.size()));
            // Mostly the receive side has accepted it already, as its bytes came in.
            AcceptReply(code, position);
            if (m_hWnd != nullptr) PostMessageW(m_hWnd, msgRxData, code, flag);
            // A short pause after each accepted frame with bytes behind it; none when the buffer
            // is empty, as there is nothing to pace then and the reply's handling would only
            // wait. None after a dropped byte: a pause of Sleep's granularity is longer than
            // the 1.04 ms in which the line brings the next byte, so on a noisy line the pump
            // would fall ever further behind, hold the window's thread and let the reply
            // behind the noise time out.
            if (m_rxBuffer.GetCount() != 0) Sleep(1);
        }
    }
}

int CZEFOComm::ScanStep(int start)
{
    int port;
    if (start) {
        InterlockedExchange(&m_bScanning, 1);
        port = NextPort(1);
    } else {
        if (!m_bScanning) return 0;
        port = NextPort(0);
    }
    const bool tried = port != 0 && TryPort(port);
    // A fresh list's device set goes once the try's request is on its way.
    ReleaseListedDevices();
    if (tried) return 1;
    // The port could not be tried, or none is present: look again in 500 ms.
    if (m_hWnd != nullptr) SetTimer(m_hWnd, kSearchTimerId, kSearchTimerMs, nullptr);
    return 1;
}

bool CZEFOComm::TryPort(int port)
{
    LinkTarget target;
    target.kind = TargetKind::ComPort;
    target.comPort = port;
    return TryTarget(target);
}

bool CZEFOComm::TryTarget(const LinkTarget& target)
{
    m_target = target;
    m_nPort = target.LinkId();
    m_dwBaudRate = 9600;
    m_nByteSize = 8;
    m_nParity = 0;
    m_nStopBits = 0;
    std::unique_ptr<CLineDevice> device;
    if (target.kind == TargetKind::ComPort)
        device = std::make_unique<CComDevice>(target.comPort, m_pfnSetTimeouts);
    else if (target.IsNetwork())
        device = std::make_unique<CNetworkDevice>(target.host, target.tcpPort, target.kind == TargetKind::Rfc2217);
    else
        return false;
    return OpenInBackground(m_hWnd, std::move(device)) == 1;
}

int NextPort(int restart)
{
    if (restart || g_nPortPosition >= g_portList.size()) g_nPortPosition = 0;
    // Every pass reads the list afresh, so ports that came or went are noticed.
    if (g_nPortPosition == 0) BuildPortListKeepingDevices(g_portList);
    if (g_portList.empty()) return 0;
    return g_portList[g_nPortPosition++];
}
