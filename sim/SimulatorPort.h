#pragma once
// CSimulatorPort: runs a CControllerModel on one COM port, normally the far end of a
// CVirtualComPair, so that the program (or a test) on the other end talks to a "controller".
//
// Usage in a test:
//     CVirtualComPair pair(31, 32);               // the program opens COM31
//     CSimulatorPort sim;
//     sim.Model([](CControllerModel& m) { m.SetModelName("SIM-FOD"); });
//     ASSERT_EQ(sim.Start(32), 1);                // the controller sits on COM32
//     ... the program connects on COM31 ...
//     ASSERT_TRUE(sim.WaitForFrame(0x27, 3000)); // the settings read came
//     auto frames = sim.Frames();
//
// Threads: one I/O thread per started port. It polls the line every millisecond, owns the
// device handle's overlapped requests (reads of the bytes the driver holds, writes), issues
// and waits for each of them itself (an overlapped request is cancelled when its issuing
// thread ends), feeds the model and writes the replies at their due times. Every other call
// may come from any thread: the model, the records and the schedule of pending output live
// under m_lock; condition variable m_changed wakes the waits of tests whenever a record is
// added. Bytes the program wrote before Start are discarded (the controller was not on yet).
// Over TCP the I/O thread owns the listener while it runs and the connection alone (it
// accepts, reads, sends and closes it); DropConnection asks it to cut and waits for it.
//
// Timing: all times are milliseconds on one steady clock that starts at construction (NowMs).
// With pacing on, the line runs at 9600 baud, 10 bits per byte, in each direction: a chunk of
// bytes that arrives is taken to be complete when a real line would have delivered its last
// byte (1.0417 ms per byte after the later of its arrival and the end of the chunk before it);
// that time stamps its frames, and replies to them are due from then on. Replies leave as a
// real line delivers them: one byte per write, each when the line would have finished sending
// it, 1.0417 ms after the one before. The thread sleeps out the last stretch before a byte
// precisely (CSimPreciseSleep); bytes that fell due while it woke late (a loaded machine) are
// written one write each in a row, never merged into one write. Without pacing, bytes count
// as received when they are read and replies are written at once, everything due in one
// write (after any fault delay).
//
// Over TCP (StartTcp) it is a device server with the controller on its serial side: it
// listens on 127.0.0.1 only and serves one connection at a time; a later client is accepted
// once the earlier one has gone (its connect completes meanwhile, its bytes wait unread).
// The model keeps its state from one connection to the next, as the controller behind a
// device server does. Raw mode passes bytes as they are; Rfc2217 mode is a telnet server
// with the com port control option (CSimTelnetServer). The records (frames, raw bytes, sent
// bytes, writes) hold the serial side's bytes; NetBytesReceived/NetBytesSent hold what went
// over TCP. With pacing on, the serial side runs at 9600 baud both ways: the client's bytes
// reach the model one byte time apart, each when the line has delivered it, and the
// controller's bytes are sent on the connection as the line has delivered them, in one small
// send per turn of the I/O loop (all that fell due since the turn before, as a device server
// flushes its buffer every millisecond or two), never ahead of the line. Each such send is
// one SimWrite (its bytes counted before telnet framing). When a connection ends, the bytes
// the device server held for it are dropped both ways; what the controller sends while no
// client is connected is recorded and goes nowhere.
//
// Stop (and the destructor) ends the I/O thread, cancels its I/O and closes every handle
// and socket; pending output is dropped. A stopped port may be started again, on the same or
// another port, COM or TCP; the model and its records are kept.
#include "sim/ControllerModel.h"
#include "sim/SimSocket.h"
#include "sim/SimTelnetServer.h"
#include "base/ScopedHandle.h"
#include <windows.h>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// How the simulator serves over TCP: bytes as they are, or a telnet server (RFC 2217).
enum class SimNetMode {
    Raw,
    Rfc2217
};

// One write to the line (over TCP: one send on the connection).
struct SimWrite {
    double timeMs = 0; // when it was issued (its bytes were all due by then)
    size_t bytes = 0;
};

class CSimulatorPort {
public:
    static constexpr double kByteTimeMs = 10.0 * 1000.0 / 9600.0; // 1.0417 ms

    CSimulatorPort();
    ~CSimulatorPort();
    CSimulatorPort(const CSimulatorPort&) = delete;
    CSimulatorPort& operator=(const CSimulatorPort&) = delete;

    // Opens "\\.\COMn" at 9600 8N1 and starts the I/O thread. Returns 1 when running,
    // 0 when it was already running, -1 when the port could not be opened, -2 when its line
    // settings or time-outs were refused, -3 when an event or the thread could not be made.
    int Start(int port, bool pace = false);
    // Listens on 127.0.0.1:tcpPort (0: a free port, see TcpPort) and starts the I/O thread.
    // Returns 1 when running, 0 when it was already running, -1 when the port could not be
    // listened on (taken, or no Winsock), -3 when an event or the thread could not be made.
    int StartTcp(uint16_t tcpPort, SimNetMode mode, bool pace = true);
    void Stop();
    bool IsRunning() const;
    int Port() const { return m_nPort; }           // the COM port number (0 over TCP)
    uint16_t TcpPort() const { return m_tcpPort; } // the TCP port listened on (0 over COM)
    double NowMs() const; // the clock of every timestamp here

    // Pacing may be switched while running; it applies to bytes from then on.
    void SetPacing(bool pace);

    // ---- Model access, under the lock ----
    // Runs f on the model with the lock held (do not call other members of this object
    // from f). For anything the shortcuts below do not cover.
    void Model(const std::function<void(CControllerModel&)>& f);
    void SetModelName(const std::string& name);
    void SetModelCode(uint8_t code);
    void SetFirmwareVersion(uint8_t major, uint8_t minor, uint8_t third, uint8_t fourth);
    void SetSettings(const CControllerModel::Block& block);
    void SetSettings(const uint8_t* data, size_t n, size_t address = 0);
    CControllerModel::Block Settings() const;
    void SetStatus(const CControllerModel::Status& status);
    CControllerModel::Status Status() const;
    void SetFaults(const SimFaultOptions& faults);
    void SetBootScript(const std::vector<SimBootReply>& script);
    bool InBootLoader() const;
    void LeaveBootLoader();
    // The controller switched off and on (CControllerModel::PowerOff, PowerOn at NowMs).
    void PowerOff();
    void PowerOn();

    // ---- Records (copies, under the lock) ----
    std::vector<SimFrame> Frames() const; // every frame received, in order
    std::vector<SimFrame> FramesWithCode(uint8_t code) const;
    std::vector<uint8_t> RawBytes() const; // every byte received
    std::vector<SimRawChunk> RawChunks() const;
    std::vector<SimBootBlock> BootBlocks() const; // every block the boot loader read
    std::vector<std::vector<uint8_t>> AcceptedBootBlocks() const;
    std::vector<uint8_t> SentBytes() const; // every byte written to the line
    std::vector<SimWrite> Writes() const;   // every write of them, in order
    size_t WriteCount() const;              // Writes().size()
    // Frames, raw bytes, blocks, sent bytes, writes, the TCP bytes and connections, and the
    // marks of which line settings were set.
    void ClearRecords();

    // ---- Waits (true when the condition held before the time-out) ----
    // At least `count` frames with this command code have been received since the last clear.
    bool WaitForFrame(uint8_t code, unsigned timeoutMs, size_t count = 1) const;
    // At least `count` frames of any code.
    bool WaitForFrames(size_t count, unsigned timeoutMs) const;
    // At least `count` boot blocks read (answered or not).
    bool WaitForBootBlocks(size_t count, unsigned timeoutMs) const;
    // Everything scheduled has been written.
    bool WaitUntilSent(unsigned timeoutMs) const;

    // ---- Injection ----
    // Writes these bytes after any output already scheduled (paced like a reply).
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Writes n pseudo-random bytes (reproducible from seed).
    void SendRandom(size_t n, uint32_t seed = 12345);

    // ---- Over TCP ----
    // The serial settings the clients set (RFC 2217) and which of them were set.
    SimNetLineSettings NetLineSettings() const;
    std::vector<uint8_t> NetBytesReceived() const; // every byte that came over TCP
    std::vector<uint8_t> NetBytesSent() const;     // every byte sent over TCP
    size_t NetConnections() const;                 // connections accepted since the clear
    // At least `count` connections accepted since the last clear.
    bool WaitForNetConnections(size_t count, unsigned timeoutMs) const;
    // At least `count` bytes sent over TCP since the last clear.
    bool WaitForNetBytesSent(size_t count, unsigned timeoutMs) const;
    // Cuts the connection now with a reset, as a network that fails; returns once the I/O
    // thread has done it: true when there was a connection to cut.
    bool DropConnection();
    // Cuts the connection as soon as the boot loader has read n more blocks (counted from
    // this call; 0: off), before anything answers the last of them.
    void DropConnectionAfterBootBlocks(unsigned n);
    // Rfc2217 mode: a device server without the com port option answers its WILL with DONT.
    void SetRefuseComPortOption(bool refuse);

    // Called on the I/O thread, without the lock, with one line per event, e.g.
    //   "[    12.345] RX frame 0x26: F1 41 00 26 67 F2"   a request frame accepted
    //   "[    13.456] TX F1 41 00 46 ... F2"              bytes written (one reply or piece)
    //   "[    14.000] RX dropped 3 byte(s)"               bytes that started no frame
    //   "[    15.000] BOOT entry request" / "BOOT block 4: 258 bytes 01 00 ... -> 0x11"
    // Set before Start.
    void SetLogger(std::function<void(const std::string&)> logger);

    // "F1 41 00 26 67 F2"
    static std::string Hex(const uint8_t* p, size_t n);
    static std::string Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), v.size()); }

private:
    struct Pending {
        double dueMs;
        std::vector<uint8_t> bytes;
        size_t sent = 0; // bytes already written (paced output)
    };
    static DWORD WINAPI ThreadProc(void* self);
    // The I/O thread: Run on a COM port, RunTcp on a TCP listener.
    void Run();
    void RunTcp();
    void Schedule(const std::vector<SimOutput>& outputs, double fromMs);         // under m_lock
    void Received(const uint8_t* data, size_t n, std::vector<std::string>& log); // under m_lock
    // Hands bytes complete on the line at completeMs to the model. Under m_lock.
    void Deliver(const uint8_t* data, size_t n, double completeMs, std::vector<std::string>& log);
    // ---- The TCP I/O thread's steps ----
    // Takes the bytes a client sent: answers go to netOut, data to the serial side's queue.
    void NetReceived(const uint8_t* data, size_t n, std::vector<uint8_t>& netOut); // under m_lock
    // Delivers the queued bytes the line has delivered by now; returns when the next one is
    // due (or -1). Under m_lock.
    double DeliverDueNetBytes(double nowMs, std::vector<std::string>& log);
    // Sends what it can of netOut; false when the connection failed.
    bool SendNet(SOCKET s, std::vector<uint8_t>& netOut);
    // I/O thread: writes the output that is due; returns when the next output is due (or -1).
    double WriteDueOutput(OVERLAPPED& ov, std::vector<std::string>& log);
    // Takes the output for one write: all that is due by nowMs, paced one byte if it is due.
    // Returns when the next output is due (or -1). Under m_lock.
    double TakeDueOutput(double nowMs, std::vector<uint8_t>& bytes, std::vector<std::string>& log);
    double NextPacedDue();                                                     // under m_lock
    bool WriteAll(HANDLE port, OVERLAPPED& ov, const uint8_t* data, size_t n); // I/O thread
    static bool ReadNow(HANDLE port, OVERLAPPED& ov, uint8_t* buffer, DWORD size, DWORD& got);
    void Log(const std::vector<std::string>& lines);
    std::string Stamp(double ms) const;

    // Set by Start/Stop on the calling thread while no I/O thread runs.
    CScopedFileHandle m_hPort; // the device; used by the I/O thread while it runs
    CScopedHandle m_hThread;
    CScopedHandle m_hStop; // manual-reset; Stop sets it
    CScopedHandle m_hWake; // auto-reset; set when output is scheduled from outside
    int m_nPort = 0;
    uint16_t m_tcpPort = 0;
    bool m_bTcp = false;
    SimNetMode m_netMode = SimNetMode::Raw;
    CSimSocket m_listener; // the TCP listener; used by the I/O thread while it runs
    LARGE_INTEGER m_qpcFreq{};
    LARGE_INTEGER m_qpcStart{};
    std::function<void(const std::string&)> m_logger;

    // Under m_lock.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    CControllerModel m_model;
    bool m_bPace = false;
    double m_rxLineFreeMs = 0;    // paced arrival of the last byte received
    std::deque<Pending> m_output; // scheduled output, in line order
    double m_txLineFreeMs = 0;    // when the line has sent the last byte written
    bool m_bWriting = false;      // the I/O thread is writing bytes it took from m_output
    std::vector<uint8_t> m_sent;
    std::vector<SimWrite> m_writes;
    size_t m_nFramesLogged = 0;
    size_t m_nBootBlocksLogged = 0;
    unsigned m_nBootEntriesLogged = 0;
    size_t m_nDroppedLogged = 0;

    // Under m_lock, over TCP.
    CSimTelnetServer m_telnet;
    struct NetByte {
        double dueMs; // when the serial line has delivered it to the controller
        uint8_t byte;
    };
    std::deque<NetByte> m_netInbound; // the client's bytes on their way to the controller
    std::vector<uint8_t> m_netReceived;
    std::vector<uint8_t> m_netSent;
    size_t m_nNetConnections = 0;
    unsigned m_nCutAfterBlocks = 0; // cut once this many more boot blocks were read (0: off)
    unsigned m_nCutsAsked = 0;      // cuts asked for (DropConnection, the boot block count)
    unsigned m_nCutsDone = 0;       // of them, those the I/O thread has carried out
    bool m_bLastCutHadConnection = false;
};
