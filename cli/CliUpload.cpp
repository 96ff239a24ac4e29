/*
 * Connects the upload engine to the window's timer and the progress callback, and keeps the
 * outcome it reports.
 */
#include "cli/CliUpload.h"
#include "protocol/ZEFOFunc.h"
#include "resources/PageUpdateIds.h"

CSerialPort* CCliUpload::ConnectionPort()
{
    return g_ZEFOFunc.m_pComm;
}

CCliUpload::CCliUpload(HWND hWnd, CAtmegaFw& firmware) : CCliUpload(hWnd, firmware, m_connectionLine) {}

CCliUpload::CCliUpload(HWND hWnd, CAtmegaFw& firmware, IUploadLine& line)
    : m_hWnd(hWnd), m_upload(firmware, line, *this)
{
}

bool CCliUpload::Start()
{
    // Cleared before the engine starts, because the engine may report the end from within its own
    // Start; clearing it afterwards would lose that.
    m_bEnded = false;
    m_upload.Start();
    return !m_bEnded;
}

bool CCliUpload::StartRecovery()
{
    m_bEnded = false;
    m_upload.StartRecovery();
    return !m_bEnded;
}

void CCliUpload::SetUploadTimer(unsigned periodMs)
{
    // Setting a timer that already runs replaces its period.
    if (periodMs != 0)
        SetTimer(m_hWnd, IDT_FIRMWARE_UPLOAD, periodMs, nullptr);
    else
        KillTimer(m_hWnd, IDT_FIRMWARE_UPLOAD);
}

void CCliUpload::OnUploadProgress(uint32_t done, uint32_t total)
{
    if (m_onProgress) m_onProgress(done, total);
}

void CCliUpload::OnUploadEnded(UploadOutcome outcome)
{
    m_outcome = outcome;
    m_bEnded = true;
}
