/*
 * Plays the controller's end of a serial link. A reader thread started by Start takes in bytes,
 * CutRequests turns them into whole requests, and the reader records each one and writes back the
 * reply that Answer stored for its code. Tests look at the recorded requests from their own
 * thread, or wait on m_changed until enough have come. m_lock guards the answers, the pending
 * bytes and the record, while m_writeLock keeps replies and Send from mixing on the wire.
 */
#include "tests/protocol/ScriptedPeer.h"
#include "sim/ControllerModel.h"
#include "tests/support/FarEndPort.h"
#include <chrono>
#include <cstdio>

namespace {

// A request that is whole, with its checksum and end byte right.
bool ChecksumOk(const std::vector<uint8_t>& b, size_t n)
{
    // Needs n to be at least 2 and no larger than b.size(); CutRequests checks the size before it
    // calls.
    return b[n - 2] == CControllerModel::Checksum(b.data(), n) && b[n - 1] == 0xF2;
}

} // namespace

CScriptedPeer::~CScriptedPeer()
{
    Stop();
}

bool CScriptedPeer::Start(int port)
{
    Stop();
    m_hPort.Reset(OpenFarEndPort(port, FILE_FLAG_OVERLAPPED));
    if (!m_hPort.IsValid()) return false;
    // Manual reset, so once set it stays set until Stop closes it. It must exist before the thread
    // starts, because the reader polls it from its first pass.
    m_hStop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hStop.IsValid()) {
        Stop();
        return false;
    }
    m_hThread.Reset(CreateThread(nullptr, 0, ReaderProc, this, 0, nullptr));
    if (!m_hThread.IsValid()) {
        Stop();
        return false;
    }
    return true;
}

void CScriptedPeer::Stop()
{
    // The reader uses both the port and the stop event, so it is waited for before either is
    // closed. Answers, pending bytes and recorded requests are kept, so they carry over into a
    // later Start.
    if (m_hThread.IsValid()) {
        SetEvent(m_hStop);
        // The reader never blocks in a read; the cancel is only a safeguard.
        if (WaitForSingleObject(m_hThread, 2000) == WAIT_TIMEOUT) {
            CancelIoEx(m_hPort, nullptr);
            WaitForSingleObject(m_hThread, 5000);
        }
        m_hThread.Close();
    }
    m_hStop.Close();
    m_hPort.Close();
}

void CScriptedPeer::Answer(uint8_t code, const std::vector<uint8_t>& reply)
{
    // A second call for the same code replaces the first reply. The reader looks replies up under
    // the same lock, so the change holds from the next batch it cuts.
    std::lock_guard<std::mutex> hold(m_lock);
    m_answers[code] = reply;
}

void CScriptedPeer::Send(const std::vector<uint8_t>& bytes)
{
    WriteBytes(bytes);
}

bool CScriptedPeer::WriteBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return true;
    std::lock_guard<std::mutex> hold(m_writeLock);
    if (!m_hPort.IsValid()) return false;
    // Each write has its own event, so its completion cannot be mistaken for that of a read under
    // way in the reader thread.
    CScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.IsValid()) return false;
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD written = 0;
    bool ok = WriteFile(m_hPort, bytes.data(), DWORD(bytes.size()), nullptr, &ov) || GetLastError() == ERROR_IO_PENDING;
    // Waits until the write has ended; a write that took only part of the bytes counts as failed.
    if (ok) ok = GetOverlappedResult(m_hPort, &ov, &written, TRUE) && written == bytes.size();
    return ok;
}

std::vector<CScriptedPeer::Request> CScriptedPeer::Requests()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

std::vector<CScriptedPeer::Request> CScriptedPeer::RequestsWithCode(uint8_t code)
{
    std::vector<Request> out;
    for (auto& r : Requests())
        if (r.bytes.size() > 3 && r.bytes[3] == code) out.push_back(r);
    return out;
}

bool CScriptedPeer::WaitForRequests(uint8_t code, size_t count, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Counts all requests recorded so far, not just those after the call, so a request that is
    // already in satisfies the wait at once. Returns false when the time runs out.
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (auto& r : m_requests)
            if (r.bytes[3] == code) ++n;
        return n >= count;
    });
}

DWORD WINAPI CScriptedPeer::ReaderProc(void* self)
{
    static_cast<CScriptedPeer*>(self)->RunReader();
    return 0;
}

void CScriptedPeer::RunReader()
{
    CScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.IsValid()) return;
    OVERLAPPED ov{};
    ov.hEvent = event;
    while (WaitForSingleObject(m_hStop, 0) == WAIT_TIMEOUT) {
        // Reads only what the driver holds, so that a read never waits.
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(m_hPort, &errors, &stat) || stat.cbInQue == 0) {
            Sleep(2);
            continue;
        }
        uint8_t buf[256];
        const DWORD wanted = stat.cbInQue < sizeof buf ? stat.cbInQue : DWORD(sizeof buf);
        DWORD got = 0;
        ResetEvent(ov.hEvent);
        if (!ReadFile(m_hPort, buf, wanted, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) {
            Sleep(2);
            continue;
        }
        if (!GetOverlappedResult(m_hPort, &ov, &got, TRUE) || got == 0) {
            Sleep(2);
            continue;
        }
        std::vector<std::vector<uint8_t>> replies;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Requests from this index on are new in this batch, so older ones are not answered
            // twice.
            const size_t before = m_requests.size();
            m_pending.insert(m_pending.end(), buf, buf + got);
            CutRequests();
            for (size_t i = before; i < m_requests.size(); ++i) {
                auto it = m_answers.find(m_requests[i].bytes[3]);
                if (it != m_answers.end() && !it->second.empty()) replies.push_back(it->second);
            }
        }
        m_changed.notify_all();
        // Replies were copied out so that the writes run without m_lock; a slow write then doesn't
        // hold up Answer or Requests. Waiting tests were woken first and may run before the reply
        // is out.
        for (auto& r : replies) WriteBytes(r);
    }
}

void CScriptedPeer::CutRequests()
{
    // Finds requests in a raw byte stream by dropping one byte whenever the front cannot start
    // one. For example 00 F1 41 00 26 67 F2 loses its 00, and the six bytes left are recorded as
    // one request.
    while (!m_pending.empty()) {
        if (m_pending[0] != 0xF1) {
            m_pending.erase(m_pending.begin());
            continue;
        }
        // Too few bytes to judge the header; they stay in m_pending until the next read adds more.
        if (m_pending.size() < 6) return;
        if (m_pending[1] != 0x41 || m_pending[2] != 0x00) {
            m_pending.erase(m_pending.begin());
            continue;
        }
        const size_t n = CControllerModel::RequestLength(m_pending.data(), m_pending.size());
        if (n == 0) {
            m_pending.erase(m_pending.begin());
            continue;
        }
        // SIZE_MAX is handled like a request still arriving: keep the bytes and wait. A length of
        // 0, above, means that this start byte is given up.
        if (n == SIZE_MAX || m_pending.size() < n) return;
        if (!ChecksumOk(m_pending, n)) {
            // Only the start byte goes, not all n bytes, because a real request may begin inside
            // the false one.
            m_pending.erase(m_pending.begin());
            continue;
        }
        m_requests.push_back(Request{GetTickCount(), std::vector<uint8_t>(m_pending.begin(), m_pending.begin() + n)});
        m_pending.erase(m_pending.begin(), m_pending.begin() + n);
    }
}
