#include "firmware/FirmwareUpload.h"
#include <windows.h>

const uint8_t CFirmwareUpload::kEntryRequest[4] = {0xFE, 0xC0, 0x40, 0xFD};

CFirmwareUpload::CFirmwareUpload(CAtmegaFw& firmware, IUploadLine& line, IUploadFace& face)
    : m_fw(firmware), m_line(line), m_face(face)
{
}

CFirmwareUpload::~CFirmwareUpload()
{
    Cancel();
}

void CFirmwareUpload::Prepare(bool recovery)
{
    m_bEntered = false;
    m_bInterrupt = false;
    m_bRecovery = recovery;
    m_nBlocksWritten = 0;
    m_nRepeats = 0;
    m_nStopOffset = 0;
    m_nEntryRequests = 0;
    m_nForeignReply = -1;
    m_nSilentTicks = 0;
    m_nQuietPolls = 0;
    m_nReceivedPolls = 0;
    m_fw.Rewind();
}

void CFirmwareUpload::Start()
{
    if (Active()) return;
    Prepare(false);
    if (!m_line.IsOpen()) {
        m_face.OnUploadEnded(UploadOutcome::NotStarted);
        return;
    }
    m_state = State::WaitingForQuietLine;
    KeepAwake(true);
    // From here on neither a request nor the keep-alive can be queued; a request already
    // queued still goes out and is answered (or given up) before the entry request.
    m_line.HoldLine(true);
    m_face.SetUploadTimer(kQuietPollMs);
    TryEnter();
}

void CFirmwareUpload::StartRecovery()
{
    if (Active()) return;
    Prepare(true);
    if (!m_line.IsOpen()) {
        m_face.OnUploadEnded(UploadOutcome::NotStarted);
        return;
    }
    m_state = State::WaitingForBootLoader;
    KeepAwake(true);
    m_line.HoldLine(true);
    // Whatever the device said before it was asked is no answer.
    m_line.ClearReceived();
    if (!WriteEntryRequest()) {
        End(UploadOutcome::NotStarted, true);
        return;
    }
    BeginRunning(State::WaitingForBootLoader);
}

bool CFirmwareUpload::WriteEntryRequest()
{
    if (m_line.Write(kEntryRequest, sizeof kEntryRequest) != sizeof kEntryRequest) return false;
    ++m_nEntryRequests;
    return true;
}

void CFirmwareUpload::BeginRunning(State state)
{
    m_bEntered = true;
    m_state = state;
    m_nSilentTicks = 0;
    m_timerResolution.Raise();
    m_face.SetUploadTimer(kSilenceTickMs);
    m_face.OnUploadEntered();
    m_face.OnUploadProgress(0, m_fw.m_nLength);
}

void CFirmwareUpload::TryEnter()
{
    if (!m_line.IsOpen() || m_bInterrupt) {
        End(m_bInterrupt ? UploadOutcome::Interrupted : UploadOutcome::NotStarted, true);
        return;
    }
    const bool requestPending = m_line.RequestPending();
    if (requestPending || (m_line.ReceivedPending() && m_nReceivedPolls++ < kReceivedGracePolls)) {
        if (requestPending) m_nReceivedPolls = 0;
        if (++m_nQuietPolls > kMaxQuietPolls) End(UploadOutcome::NotStarted, true);
        return;
    }
    // Whatever is left unread started no reply; the boot loader's first byte must come alone.
    m_line.ClearReceived();
    if (!WriteEntryRequest()) {
        End(UploadOutcome::NotStarted, true);
        return;
    }
    BeginRunning(State::Running);
}

void CFirmwareUpload::OnReply(uint8_t reply)
{
    if (!Running()) return; // a byte posted just before the upload ended
    m_nSilentTicks = 0;
    if (m_state == State::WaitingForBootLoader) {
        // Only a boot loader answers the entry request with the acknowledge; whatever else
        // answered must not be sent the image.
        if (reply != kBootAck) {
            m_nForeignReply = reply;
            End(UploadOutcome::NoBootLoader, true);
            return;
        }
        m_state = State::Running;
    }
    if (m_bInterrupt) {
        End(UploadOutcome::Interrupted, true);
        return;
    }
    const int32_t next = m_fw.NextBlock(reply != kBootAck ? 1 : 0);
    if (next < 0) {
        End(UploadOutcome::Refused, true);
        return;
    }
    if (uint32_t(next) >= m_fw.m_nLength) {
        m_face.OnUploadProgress(m_fw.m_nLength, m_fw.m_nLength);
        End(UploadOutcome::Completed, true);
        return;
    }
    m_face.OnUploadProgress(uint32_t(next), m_fw.m_nLength);
    if (m_fw.m_nRetries > 0) ++m_nRepeats;
    WriteCurrentBlock();
}

void CFirmwareUpload::WriteCurrentBlock()
{
    ++m_nBlocksWritten;
    m_nStopOffset = m_fw.m_nOffset;
    Sleep(1);
    // A short write on an open port is left to the boot loader: its refusal or its silence
    // ends in one of the rules above. A closed port ends the upload now.
    if (m_line.Write(m_fw.CurrentBlock(), m_fw.m_nBlockLength) != m_fw.m_nBlockLength && !m_line.IsOpen())
        End(UploadOutcome::PortLost, true);
}

void CFirmwareUpload::OnTimer()
{
    switch (m_state) {
    case State::Idle:
        return;
    case State::WaitingForQuietLine:
        TryEnter();
        return;
    case State::WaitingForBootLoader:
        if (!m_line.IsOpen()) {
            End(UploadOutcome::PortLost, true);
            return;
        }
        if (++m_nSilentTicks > kMaxSilentTicks) {
            End(UploadOutcome::NoBootLoader, true);
            return;
        }
        // A byte that has come but is not handled yet answers a request already sent: a new
        // one must not follow it, or the boot loader would read it as block data.
        if (m_line.ReceivedPending()) return;
        if (!WriteEntryRequest() && !m_line.IsOpen()) End(UploadOutcome::PortLost, true);
        return;
    case State::Running:
        if (!m_line.IsOpen()) {
            End(UploadOutcome::PortLost, true);
            return;
        }
        if (++m_nSilentTicks > kMaxSilentTicks)
            End(m_bInterrupt ? UploadOutcome::Interrupted : UploadOutcome::Silent, true);
        return;
    }
}

void CFirmwareUpload::Interrupt()
{
    if (!Active()) return;
    m_bInterrupt = true;
    // No block has gone out yet: nothing is in flight to wait for.
    if (m_state == State::WaitingForQuietLine || m_state == State::WaitingForBootLoader)
        End(UploadOutcome::Interrupted, true);
}

void CFirmwareUpload::Cancel()
{
    if (Active()) End(UploadOutcome::Interrupted, false);
}

void CFirmwareUpload::End(UploadOutcome outcome, bool tell)
{
    m_state = State::Idle;
    m_face.SetUploadTimer(0);
    m_timerResolution.Release();
    m_line.HoldLine(false);
    KeepAwake(false);
    if (tell) m_face.OnUploadEnded(outcome);
}

void CFirmwareUpload::KeepAwake(bool on)
{
    if (on == m_bKeptAwake) return;
    // Per thread: set and cleared on the owner thread.
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
    m_bKeptAwake = on;
}
