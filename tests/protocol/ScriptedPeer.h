#pragma once
// CScriptedPeer: a tiny stand-in for the controller on the far end of a virtual COM pair.
// It records every request frame it receives (cut by the request lengths, independently of
// the program's own frame code) and answers the codes it was given a reply for; it can also
// write any bytes on request (split replies, garbage, several frames in one write).
//
// Threads: one reader thread owns the reads; Send may be called from any thread and is
// serialised under m_lock with the answers of the reader thread.
#include "base/ScopedHandle.h"
#include <windows.h>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CScriptedPeer {
public:
    struct Request {
        DWORD tick; // GetTickCount when its last byte was read
        std::vector<uint8_t> bytes;
    };

    CScriptedPeer() = default;
    ~CScriptedPeer();
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    bool Start(int port); // opens \\.\COMn and starts the reader
    void Stop();

    // The reply written when a request with this code arrives (empty: stay silent).
    void Answer(uint8_t code, const std::vector<uint8_t>& reply);
    void Send(const std::vector<uint8_t>& bytes);

    std::vector<Request> Requests();
    std::vector<Request> RequestsWithCode(uint8_t code);
    bool WaitForRequests(uint8_t code, size_t count, DWORD timeoutMs);

private:
    static DWORD WINAPI ReaderProc(void* self);
    void RunReader();
    bool WriteBytes(const std::vector<uint8_t>& bytes); // under m_writeLock
    void CutRequests();                                 // under m_lock

    CScopedFileHandle m_hPort;
    CScopedHandle m_hThread;
    CScopedHandle m_hStop;
    std::mutex m_writeLock;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint8_t, std::vector<uint8_t>> m_answers;
    std::vector<uint8_t> m_pending;
    std::vector<Request> m_requests;
};
