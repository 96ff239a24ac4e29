#pragma once
// The controller as the far end of the serial line sees it, without any window or port:
// fed the bytes the controller receives, it returns the bytes it sends back (with the pauses
// before them). CSimulatorPort runs it on a COM port; tests may also use it directly.
//
// It is written on its own, from the wire format alone, and shares no code with protocol/,
// so a fault in the program's frame code is not mirrored here.
//
// Wire format in both directions: F1 41 00 <code> <payload> <checksum> F2, where the checksum
// is the low 7 bits of the 8-bit sum of every byte between the start byte and the checksum.
// The controller knows each request's length from its code:
//   0x21 status (7)      0x22 RUN (7)        0x23 channels (10)      0x26 identity (6)
//   0x27 block read (12) 0x28 block write (12 + n, n in bytes 8/9)   0x2A system (7)
//   0x32 BYPASS (7)
// Bytes that cannot start a valid request (wrong start, address or zero byte, unknown code,
// wrong end byte or checksum) are dropped one at a time, so a frame behind them is still found.
//
// Replies: 0x41 status (12 bytes), 0x46 identity (30), 0x47 block (12 + n), 0x48 write
// acknowledge (7), 0x4A system acknowledge (6).
//
// Boot loader: the 4 bytes FE C0 40 FD switch the controller into its boot loader. From then on
// it reads blocks (2-byte big-endian length L, then L bytes) and answers the entry request and
// each block with one bare byte from the boot script (0x11 = accepted). It leaves the boot loader
// when told to (LeaveBootLoader), or by itself once the line has been quiet for a while after
// an acknowledge (the controller restarting its application after a completed upload), and then
// reads frames again. After a refusal or a silence it stays in the boot loader (as a controller
// left there by an aborted upload) unless a "stuck" idle time is set; a keep-alive that the
// program sends into a stalled upload is thus swallowed, not answered.
//
// Power and the application, for the recovery of a controller whose upload was cut short (all
// off by default): told the length of the image's block stream, the controller knows whether
// its application is whole, and one that is not never leaves its boot loader by itself, nor
// at power-on. A boot loader may listen for its entry request only for a while after
// power-on; with an application that is not whole it then goes quiet until the next power-on.
//
// Not thread-safe: CSimulatorPort serialises every call under its own lock.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes the controller sends after waiting delayMs (counted from the previous output, or
// from the moment the request was complete for the first output of a reply).
struct SimOutput {
    unsigned delayMs = 0;
    std::vector<uint8_t> bytes;
};

// One request frame the controller accepted, whole (start byte to end byte).
struct SimFrame {
    double timeMs = 0; // when its last byte arrived, on the caller's clock
    uint8_t code = 0;  // command code (byte 3)
    std::vector<uint8_t> bytes;
};

// A chunk of raw bytes as it arrived (before any frame cutting).
struct SimRawChunk {
    double timeMs = 0;
    std::vector<uint8_t> bytes;
};

// One block the boot loader read (length prefix included, byte-exact).
struct SimBootBlock {
    double timeMs = 0;
    std::vector<uint8_t> bytes;
    uint8_t reply = 0;   // the byte answered; meaningless when silent
    bool silent = false; // nothing was answered
};

// One step of the boot script: the byte answered to the entry request or to one block.
struct SimBootReply {
    enum Kind {
        Ack,
        Refuse,
        Silent
    };
    Kind kind = Ack;
    uint8_t byte = 0x11;  // the byte sent (0x11 for Ack, any other for Refuse)
    unsigned delayMs = 0; // the boot loader thinks this long before it answers

    static SimBootReply Acknowledge() { return SimBootReply{Ack, 0x11, 0}; }
    static SimBootReply AcknowledgeAfter(unsigned ms) { return SimBootReply{Ack, 0x11, ms}; }
    static SimBootReply Refusal(uint8_t b = 0x00) { return SimBootReply{Refuse, b, 0}; }
    static SimBootReply Silence() { return SimBootReply{Silent, 0, 0}; }
};

// Faults the controller shows while answering frames (not the boot loader, whose faults are
// its script). Everything off by default.
struct SimFaultOptions {
    bool silent = false;                // answer no frame at all
    std::bitset<256> silentCodes;       // answer no request with these command codes
    unsigned silentNext = 0;            // answer none of the next n accepted frames (counts down)
    unsigned replyDelayMs = 0;          // wait this long after a request before answering
    unsigned splitPieceBytes = 0;       // send each reply in pieces of this many bytes (0: whole)
    unsigned splitPauseMs = 0;          // pause between those pieces
    std::vector<uint8_t> garbageBefore; // sent right before every reply (counts as its first piece)
    unsigned randomBytesBefore = 0;     // this many pseudo-random bytes before every reply
    uint32_t randomSeed = 1;            // seed of those random bytes (reproducible)
    bool corruptChecksum = false;       // send replies with their checksum off by one
    std::bitset<256> corruptCodes;      // the same for the replies to these command codes only
    // Byte 2 of every reply, with the checksum over it: a controller may put its bus address
    // or its system id there (0x07), where the program must not look.
    uint8_t replyByte2 = 0x00;
    bool runKept = false; // answer a RUN request with the status as it was

    // Answer this many further block writes, then no frame at all, as a controller that loses
    // its supply part way through a run of writes (-1: off; counts down). The unanswered write
    // is still applied, as any silent one.
    int writesBeforeSilence = -1;

    // Requests of exactly these bytes go unanswered; the controller still acts on them.
    std::vector<std::vector<uint8_t>> silentRequests;
};

class CControllerModel {
public:
    static constexpr size_t kBlockSize = 127;     // settings block, addresses 0..126
    static constexpr size_t kModelNameField = 20; // model name; its last byte is the model code
    static constexpr size_t kMaxWriteData = 504;  // longer block writes are not frames
    static constexpr uint8_t kBootAck = 0x11;
    static constexpr unsigned kDefaultBootIdleExitMs = 2000;

    static const char* const kDefaultModelName; // "SIM-8CH-FODN"
    static constexpr uint8_t kDefaultModelCode = 0x38;
    static constexpr uint8_t kDefaultFirmware[4] = {2, 5, 6, 1};

    using Block = std::array<uint8_t, kBlockSize>;
    using Status = std::array<uint8_t, 6>;
    using Identity = std::array<uint8_t, 24>; // payload of the identity reply

    // Default identity, the factory settings block and a status with everything off.
    CControllerModel();

    // ---- Wire ----
    // Feeds bytes the controller received at time nowMs (caller's clock, non-decreasing) and
    // returns what it sends back, in order. Every frame and the raw chunk are recorded.
    std::vector<SimOutput> Receive(const uint8_t* data, size_t n, double nowMs);
    std::vector<SimOutput> Receive(const std::vector<uint8_t>& data, double nowMs)
    {
        return Receive(data.data(), data.size(), nowMs);
    }

    // ---- Identity ----
    // Model name: up to 19 ASCII characters (longer is cut), NUL-padded; the code goes to byte 19.
    void SetModelName(const std::string& name);
    void SetModelCode(uint8_t code);
    void SetFirmwareVersion(uint8_t major, uint8_t minor, uint8_t third, uint8_t fourth);
    // The whole 24-byte identity payload as it is sent (model name field + firmware version).
    void SetIdentity(const Identity& identity) { m_identity = identity; }
    const Identity& GetIdentity() const { return m_identity; }
    std::string ModelName() const;
    uint8_t ModelCode() const { return m_identity[19]; }

    // ---- Settings block ----
    // Copies n bytes into the block from address on (bytes beyond address 126 are ignored).
    void SetSettings(const uint8_t* data, size_t n, size_t address = 0);
    void SetSettings(const Block& block) { m_block = block; }
    const Block& Settings() const { return m_block; }
    // The block a factory reset restores; DefaultSettings() unless a test sets another.
    void SetFactorySettings(const Block& block) { m_factory = block; }
    const Block& FactorySettings() const { return m_factory; }
    // The built-in factory image: system id 1, push time 3 s, DC mode 0, channel i+1 with on
    // delay i+1 s and off delay 8-i s, MAC 02 1A 2B 3C 4D 5E, IP 192.168.0.100, gateway
    // 192.168.0.1, mask 255.255.255.0, option flags 0, and a few recognisable filler bytes in
    // the addresses the program does not interpret (70 = 0xA5, 83/84 = 88 13).
    static Block DefaultSettings();

    // ---- Settings layout ----
    // The settings the controller gives a meaning to, laid out as its block holds them: block
    // address (channel 1's for a channel setting), width in bytes, the bits that carry it and
    // the values it takes in them (every byte value for an address), and for a channel setting
    // the bytes from one channel to the next (eight channels). Tests compare the program's own
    // table with it.
    struct SettingField {
        const char* what;
        size_t address;
        size_t width;
        uint8_t mask;
        unsigned low;
        unsigned high;
        size_t channelStride; // 0 for a setting of the whole controller
    };
    static const std::vector<SettingField>& SettingFields();

    // ---- Status ----
    // Bytes: state flags (bit 0 RUN, bit 2 BYPASS, bit 6 RUN lamp blinks), 0, 0, channel edit
    // lock bits, channel states 5..8 (low nibble), channel states 1..4 (low nibble).
    void SetStatus(const Status& status) { m_status = status; }
    const Status& GetStatus() const { return m_status; }
    // Channel states as one byte, bit i = channel i+1.
    uint8_t ChannelStates() const;
    void SetChannelStates(uint8_t states);

    // ---- Faults ----
    // Also restarts the random bytes from faults.randomSeed.
    void SetFaults(const SimFaultOptions& faults);
    const SimFaultOptions& Faults() const { return m_faults; }

    // ---- Boot loader ----
    // Script steps are used in order, one per answer (entry request first, then each block);
    // once used up, every further answer is an acknowledge. Setting a script restarts it.
    void SetBootScript(const std::vector<SimBootReply>& script);
    bool InBootLoader() const { return m_bBoot; }
    void EnterBootLoader(double nowMs); // as if the entry request had come (no answer)
    void LeaveBootLoader();             // the controller restarts its application
    // Quiet time after which the boot loader leaves by itself when its last answer was an
    // acknowledge (default 2000 ms), and when it was a refusal or a silence (default 0);
    // 0 = never. Measured from the last byte received.
    void SetBootIdleExitMs(unsigned afterAckMs, unsigned otherwiseMs = 0)
    {
        m_nBootIdleExitMs = afterAckMs;
        m_nBootStuckExitMs = otherwiseMs;
    }
    // ---- Power and the application ----
    // The block-stream length of the image the controller runs (0, the default: not known,
    // the application always counts as whole). The application is no longer whole from the
    // first block a boot loader reads, and whole again once blocks of that many bytes in all
    // have been accepted since the last entry request. While it is not whole, the boot loader
    // never leaves by itself.
    void SetBootImageBytes(uint32_t streamLength) { m_nImageBytes = streamLength; }
    bool ApplicationWhole() const { return m_bAppWhole; }
    // A boot loader drops a block whose bytes stop coming for longer than this (0, the
    // default: never), so that frames sent into it are forgotten before an entry request.
    void SetBootReadTimeoutMs(unsigned ms) { m_nBootReadTimeoutMs = ms; }
    // After power-on the boot loader listens this long for the entry request, answering no
    // frame; without one it then starts the application when it is whole, else it goes quiet
    // (answers nothing at all) until the next power-on. 0, the default: no listening; at
    // power-on the application starts when whole, else the boot loader waits for good.
    void SetBootListenMs(unsigned ms) { m_nListenMs = ms; }
    // Switched off: whatever comes is recorded as it arrived but read by nobody.
    void PowerOff();
    void PowerOn(double nowMs);
    bool PoweredOn() const { return m_power != Power::Off; }
    bool Listening() const { return m_power == Power::Listening; }

    // The firmware version the controller reports after its boot loader has left by itself
    // following accepted blocks: a controller that restarts with the firmware just uploaded.
    // Without it the version stays as it was.
    void SetFirmwareAfterUpgrade(uint8_t major, uint8_t minor, uint8_t third, uint8_t fourth)
    {
        m_upgradeFirmware = {major, minor, third, fourth};
        m_bUpgradeFirmware = true;
    }
    // To make two bytes arrive together (which the program must discard), script a silence
    // and send both with CSimulatorPort::SendRaw once the block has come.
    // Parses a script such as "ack,ack,refuse,silent,0x22,3*ack": ack | a | refuse | r | nak |
    // silent | s | a byte (0x.. hex or decimal; 0x11 is an acknowledge), each optionally
    // preceded by "N*" and followed by "@MS" (answered MS milliseconds late, e.g. "ack@5000").
    // Returns false (and leaves out unchanged) on a malformed text.
    static bool ParseBootScript(const std::string& text, std::vector<SimBootReply>& out);

    // ---- Records ----
    const std::vector<SimFrame>& Frames() const { return m_frames; }
    const std::vector<SimRawChunk>& RawChunks() const { return m_raw; }
    std::vector<uint8_t> RawBytes() const;                                       // all raw bytes, concatenated
    const std::vector<SimBootBlock>& BootBlocks() const { return m_bootBlocks; } // every block read
    std::vector<std::vector<uint8_t>> AcceptedBootBlocks() const;                // those answered 0x11
    unsigned BootEntries() const { return m_nBootEntries; }                      // entry requests seen
    size_t DroppedBytes() const { return m_nDropped; }                           // bytes that started no frame
    void ClearRecords();

    // ---- Helpers (also for tests) ----
    // Low 7 bits of the sum of bytes 1..n-3 of a frame of length n (0 for n <= 3).
    static uint8_t Checksum(const uint8_t* frame, size_t n);
    // A complete frame F1 41 00 code payload checksum F2.
    static std::vector<uint8_t> MakeFrame(uint8_t code, const std::vector<uint8_t>& payload);
    // Length of the request with this code, given the bytes held so far: 0 when the code is
    // unknown, SIZE_MAX while bytes 8/9 of a block write have not arrived.
    static size_t RequestLength(const uint8_t* frame, size_t held);

private:
    // One step over m_pending: false when nothing more can be done until more bytes come.
    bool StepFrames(double nowMs, std::vector<SimOutput>& out);
    bool StepBoot(double nowMs, std::vector<SimOutput>& out);
    bool StepListening(std::vector<SimOutput>& out);
    // An entry request begins the pending bytes: it is taken off, the boot loader runs and
    // answers it, a new image begins.
    void OnEntryRequest(std::vector<SimOutput>& out);
    // The reply to one accepted request (empty when the controller says nothing).
    std::vector<uint8_t> Answer(const std::vector<uint8_t>& frame);
    void ApplyFaults(std::vector<uint8_t> reply, uint8_t code, std::vector<SimOutput>& out);
    SimBootReply NextBootReply();
    void AppendBootReply(const SimBootReply& r, std::vector<SimOutput>& out);
    uint32_t NextRandom();

    Identity m_identity{};
    Block m_block{};
    Block m_factory{};
    Status m_status{};
    SimFaultOptions m_faults;
    uint32_t m_nRandomState = 1;

    std::vector<uint8_t> m_pending; // bytes not yet consumed (frames or boot blocks)
    bool m_bBoot = false;
    double m_tLastByte = 0;
    unsigned m_nBootIdleExitMs = kDefaultBootIdleExitMs;
    unsigned m_nBootStuckExitMs = 0;
    bool m_bLastBootAck = false;       // the boot loader's last answer was an acknowledge
    bool m_bBootBlockAccepted = false; // a block was accepted since the boot loader was entered
    bool m_bUpgradeFirmware = false;   // m_upgradeFirmware is reported after an upgrade
    std::array<uint8_t, 4> m_upgradeFirmware{};
    std::vector<SimBootReply> m_bootScript;
    size_t m_nBootScriptPos = 0;

    enum class Power {
        On,
        Off,
        Listening // the boot loader's moment after power-on
    };
    Power m_power = Power::On;
    double m_tListenEnd = 0;
    unsigned m_nListenMs = 0;
    unsigned m_nBootReadTimeoutMs = 0;
    uint32_t m_nImageBytes = 0;
    uint32_t m_nAcceptedBytes = 0; // accepted block bytes since the last entry request
    bool m_bAppWhole = true;

    std::vector<SimFrame> m_frames;
    std::vector<SimRawChunk> m_raw;
    std::vector<SimBootBlock> m_bootBlocks;
    unsigned m_nBootEntries = 0;
    size_t m_nDropped = 0;
};
