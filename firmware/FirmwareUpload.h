#pragma once
// CFirmwareUpload: the firmware upload through the controller's boot loader, the one engine
// behind both of its faces, the firmware page and `tavro-cli upgrade`.
//
// The conversation is strict stop-and-wait, raw on the open port (no frames): the entry
// request FE C0 40 FD, then one block per reply byte of the boot loader, 0x11 = accepted, any
// other byte = the current block again (CAtmegaFw::NextBlock decides; the fifth refusal of one
// block in a row ends the upload). The answer to the entry request counts like one to a block.
//
// Around it:
//  - The boot loader is entered only on a quiet line. Start holds the line: from then on
//    neither the link's keep-alive nor any request is queued (its frame would reach the boot
//    loader as block data). It waits, polling every kQuietPollMs, until no request awaits its
//    reply and the window has taken the bytes received, then writes the entry request. The
//    line stays held until the upload ends.
//  - A silence watch on the face's timer: every kSilenceTickMs a tick; the tick after
//    kMaxSilentTicks ticks without a reply byte ends the upload.
//  - A port that closes (cable pulled, adapter removed) ends it at the next tick or write.
//  - The system timer runs at 1 ms while the upload runs, for the 1 ms pause before each
//    block write, and the PC is kept from sleeping from Start to the end.
// Recovery (StartRecovery) speaks to a boot loader that no connection can reach: a controller
// left in its boot loader by a failed upload answers no frame, and a boot loader may listen
// only for a moment after power-on. The line is one the upload has to itself (nothing to wait
// for), so the entry request goes out at once and again at every tick until a byte comes or
// the silence watch ends. That first byte must be the acknowledge: anything else (a device
// that is no boot loader, on a mistyped port), or nothing, ends it as NoBootLoader with no
// block sent. From the first acknowledge on it is a normal upload.
//
// Every end, good or bad, reaches the face once through OnUploadEnded, with the engine idle
// by then (the face may start again from there). Cancel ends it without telling the face.
//
// Owner thread only (the window's thread of the face): every call, every callback. Nothing
// here blocks but the block write itself and its 1 ms pause.
#include "firmware/AtmegaFw.h"
#include "firmware/TimerResolution.h"
#include <cstdint>

// The connection's port as the upload uses it.
class IUploadLine {
public:
    virtual ~IUploadLine() = default;
    virtual bool IsOpen() const = 0;
    // A request is queued or in flight (its reply not yet in).
    virtual bool RequestPending() const = 0;
    // Received bytes wait for the window's thread (a reply it has not handled yet).
    virtual bool ReceivedPending() const = 0;
    virtual void ClearReceived() = 0;
    // Raw bytes at once; the count written, 0 when closed or failed.
    virtual uint32_t Write(const uint8_t* bytes, uint32_t length) = 0;
    // While held, nothing but these writes is queued or sent: no request, no keep-alive.
    virtual void HoldLine(bool hold) = 0;
};

enum class UploadOutcome {
    Completed,   // every block accepted
    Refused,     // one block refused five times in a row
    Silent,      // no reply byte for more than kMaxSilentTicks ticks
    PortLost,    // the port closed while the boot loader was spoken to
    NotStarted,  // no open port, or the entry request not written (nothing reached the boot loader)
    Interrupted, // stopped on request (Interrupt) after the block in flight
    NoBootLoader, // recovery: the first reply was no acknowledge, or none came; no block sent
};

// What the upload asks of its face.
class IUploadFace {
public:
    virtual ~IUploadFace() = default;
    // Runs the face's upload timer with this period, each period one OnTimer; 0 stops it.
    virtual void SetUploadTimer(unsigned periodMs) = 0;
    // The entry request went out: from now on received bytes are the boot loader's, one
    // byte at a time to OnReply.
    virtual void OnUploadEntered() = 0;
    // Before each block write (done: its offset) and at completion (done == total).
    virtual void OnUploadProgress(uint32_t done, uint32_t total) = 0;
    virtual void OnUploadEnded(UploadOutcome outcome) = 0;
};

class CFirmwareUpload {
public:
    static constexpr unsigned kSilenceTickMs = 250;
    static constexpr int kMaxSilentTicks = 40; // the 41st silent tick (about 10.25 s) ends it
    static constexpr unsigned kQuietPollMs = 10;
    // Every request is answered or given up within its 1000 ms; a line busy for this many
    // polls (about 10 s) is not going to be quiet: the upload does not start.
    static constexpr int kMaxQuietPolls = 1000;
    // Received bytes not taken by the window this many polls after the last request was
    // answered are no reply (none waits): they are dropped before the boot loader is entered.
    static constexpr int kReceivedGracePolls = 50;
    static constexpr uint8_t kBootAck = 0x11;
    static const uint8_t kEntryRequest[4];
    // After a completed upload the controller restarts with its new firmware, on the same port.
    // Both faces leave the line quiet this long first (a boot loader may take a byte on the line
    // just after its reset as the sign to stay in the boot loader), then ask for its identity
    // on that port for up to kComeBackSeconds.
    static constexpr unsigned kRestartQuietMs = 3000;
    static constexpr int kComeBackSeconds = 30;

    enum class State {
        Idle,
        WaitingForQuietLine,
        WaitingForBootLoader, // recovery: entry requests out, no byte answered yet
        Running
    };

    CFirmwareUpload(CAtmegaFw& firmware, IUploadLine& line, IUploadFace& face);
    ~CFirmwareUpload();
    CFirmwareUpload(const CFirmwareUpload&) = delete;
    CFirmwareUpload& operator=(const CFirmwareUpload&) = delete;

    // Starts an upload of the loaded image from its first block (idle only). Without an open port it ends at once
    // as NotStarted; on a quiet line the entry request goes out before Start returns.
    void Start();
    // Starts a recovery upload of the loaded image (idle only): the entry request goes out
    // before it returns, and again every kSilenceTickMs until the first reply byte. Without
    // an open port, or when the first entry request is not written, it ends as NotStarted.
    void StartRecovery();
    // One reply byte of the boot loader (ignored unless running).
    void OnReply(uint8_t reply);
    // One tick of the face's timer.
    void OnTimer();
    // Stops after the block in flight: at its reply (or silence) the upload ends as
    // Interrupted; while still waiting for a quiet line or for a boot loader to answer the
    // recovery's entry request, at once (no block was sent).
    void Interrupt();
    // Ends at once without telling the face (the connection was closed under it).
    void Cancel();

    State GetState() const { return m_state; }
    bool Active() const { return m_state != State::Idle; }
    // The boot loader is spoken to: received bytes are its replies.
    bool Running() const { return m_state == State::Running || m_state == State::WaitingForBootLoader; }
    bool Recovery() const { return m_bRecovery; }
    // The entry request went out in the upload now running or last ended.
    bool Entered() const { return m_bEntered; }

    // Of the upload now running or last ended.
    uint32_t m_nBlocksWritten = 0; // block writes, repeats included
    uint32_t m_nRepeats = 0;       // block writes after a refusal
    uint32_t m_nStopOffset = 0;    // the block last sent: where a failed upload stopped
    uint32_t m_nEntryRequests = 0; // entry requests written
    int m_nForeignReply = -1;      // recovery: the byte that answered instead of the acknowledge

private:
    void Prepare(bool recovery);
    bool WriteEntryRequest();
    void BeginRunning(State state);
    void TryEnter();
    void End(UploadOutcome outcome, bool tell);
    void WriteCurrentBlock();
    void KeepAwake(bool on);

    CAtmegaFw& m_fw;
    IUploadLine& m_line;
    IUploadFace& m_face;
    State m_state = State::Idle;
    bool m_bEntered = false;
    bool m_bInterrupt = false;
    bool m_bRecovery = false;
    int m_nSilentTicks = 0;
    int m_nQuietPolls = 0;
    int m_nReceivedPolls = 0;
    bool m_bKeptAwake = false;
    CTimerResolution m_timerResolution;
};
