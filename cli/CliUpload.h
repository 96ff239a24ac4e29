#pragma once
// CCliUpload: the firmware upload of the firmware page, for the console. It writes raw bytes
// to the open port of the connection (g_ZEFOFunc.m_pComm) and follows the same rules:
//  - the boot loader entry request FE C0 40 FD once at the start; nothing waits for its
//    answer: the first reply byte, whatever it is, leads to block 0;
//  - one block per reply byte, 0x11 = accepted, any other byte = refused, as CAtmegaFw's
//    NextBlock decides (a block is sent at most five times in a row), with a 1 ms pause
//    before each block write;
//  - a silence watch on timer 10011 (250 ms): the 41st tick without a reply byte ends it.
// The session's window delivers the reply bytes (RWM_ATMEGAFW__RXDATA) and the ticks.
// Everything runs on the window's thread.
#include "update/AtmegaFw.h"
#include <windows.h>
#include <cstdint>
#include <functional>

class CCliUpload {
public:
    static constexpr UINT kSilenceTickMs = 250;
    static constexpr int kMaxSilentTicks = 40;
    static constexpr uint8_t kBootAck = 0x11;

    enum class Outcome { Idle, Running, Completed, Refused, Silent, NotStarted };

    // Called with the bytes accepted so far and the length of the block stream.
    typedef std::function<void(uint32_t done, uint32_t total)> ProgressCallback;

    CCliUpload(HWND hWnd, CAtmegaFw& firmware);
    ~CCliUpload();
    CCliUpload(const CCliUpload&) = delete;
    CCliUpload& operator=(const CCliUpload&) = delete;

    // Writes the entry request; the upload runs when all four bytes went out (else
    // NotStarted).
    bool Start();
    void OnBootReply(uint8_t reply);
    void OnTimer();

    BOOL m_bUploading = 0;              // read by the window to divert the received bytes
    Outcome m_outcome = Outcome::Idle;
    ProgressCallback m_onProgress;
    uint32_t m_nBlocksWritten = 0;      // block writes, repeats included
    uint32_t m_nRepeats = 0;            // block writes after a refusal
    uint32_t m_nStopOffset = 0;         // where it stopped: the block refused or unanswered

private:
    void End(Outcome outcome);

    HWND m_hWnd;
    CAtmegaFw& m_fw;
    int m_nSilentTicks = 0;
    bool m_bTimerResolutionRaised = false;
};
