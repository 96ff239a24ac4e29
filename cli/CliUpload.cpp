#include "cli/CliUpload.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageUpdateIds.h"
#include <mmsystem.h>

namespace {
const uint8_t kBootEntryRequest[4] = {0xFE, 0xC0, 0x40, 0xFD};
} // namespace

CCliUpload::CCliUpload(HWND hWnd, CAtmegaFw& firmware) : m_hWnd(hWnd), m_fw(firmware)
{
}

CCliUpload::~CCliUpload()
{
    End(m_outcome == Outcome::Running ? Outcome::Idle : m_outcome);
}

bool CCliUpload::Start()
{
    CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    m_bUploading = comm && comm->Write(kBootEntryRequest, sizeof kBootEntryRequest) == sizeof kBootEntryRequest;
    if (!m_bUploading) {
        m_outcome = Outcome::NotStarted;
        return false;
    }
    m_outcome = Outcome::Running;
    m_nSilentTicks = 0;
    SetTimer(m_hWnd, IDT_FIRMWARE_UPLOAD, kSilenceTickMs, nullptr);
    // Sleep(1) before each block lasts a whole scheduler tick (up to 15.6 ms) at the
    // default timer resolution; 1 ms is asked for while the upload runs.
    if (timeBeginPeriod(1) == TIMERR_NOERROR) m_bTimerResolutionRaised = true;
    if (m_onProgress) m_onProgress(0, m_fw.m_nLength);
    return true;
}

void CCliUpload::OnBootReply(uint8_t reply)
{
    if (!m_bUploading) return;   // posted just before the upload ended
    m_nSilentTicks = 0;
    const bool refused = reply != kBootAck;
    const int32_t next = m_fw.NextBlock(refused ? 1 : 0);
    if (next < 0) {              // the same block refused five times in a row
        m_nStopOffset = m_fw.m_nOffset;
        End(Outcome::Refused);
        return;
    }
    if (uint32_t(next) >= m_fw.m_nLength) {
        if (m_onProgress) m_onProgress(m_fw.m_nLength, m_fw.m_nLength);
        End(Outcome::Completed);
        return;
    }
    if (m_onProgress) m_onProgress(uint32_t(next), m_fw.m_nLength);
    if (m_fw.m_nRetries > 0) ++m_nRepeats;
    ++m_nBlocksWritten;
    m_nStopOffset = uint32_t(next);
    Sleep(1);
    // A short or failed write goes unnoticed here: the boot loader's refusal or its silence
    // ends the upload.
    if (CZEFOComm* comm = g_ZEFOFunc.m_pComm) comm->Write(m_fw.CurrentBlock(), m_fw.m_nBlockLength);
}

void CCliUpload::OnTimer()
{
    if (!m_bUploading) return;
    if (++m_nSilentTicks > kMaxSilentTicks) End(Outcome::Silent);
}

void CCliUpload::End(Outcome outcome)
{
    if (m_bUploading) KillTimer(m_hWnd, IDT_FIRMWARE_UPLOAD);
    m_bUploading = 0;
    m_outcome = outcome;
    if (m_bTimerResolutionRaised) {
        timeEndPeriod(1);
        m_bTimerResolutionRaised = false;
    }
}
