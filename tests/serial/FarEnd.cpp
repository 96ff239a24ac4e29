/*
 * Opens a port and runs a thread that polls it, logging the bytes with a tick and passing each
 * read to the listener. The critical section guards the log and the listener, which callers touch
 * from other threads. WaitForBytes polls the log's size.
 */
#include "tests/serial/FarEnd.h"
#include "tests/support/FarEndPort.h"
#include <cstdio>

CFarEnd::CFarEnd(int port)
{
    InitializeCriticalSection(&m_cs);
    // Reads return at once with what is waiting; the reader polls.
    m_hComm = OpenFarEndPort(port, 0);
    if (m_hComm == INVALID_HANDLE_VALUE) return;
    m_hThread = CreateThread(nullptr, 0, ReaderProc, this, 0, nullptr);
}

CFarEnd::~CFarEnd()
{
    // The order matters: the thread uses the port, the lock and the log, so it must end before
    // they go. A listener that never returns blocks this wait.
    InterlockedExchange(&m_bStop, 1);
    if (m_hThread != nullptr) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    if (m_hComm != INVALID_HANDLE_VALUE) CloseHandle(m_hComm);
    DeleteCriticalSection(&m_cs);
}

DWORD WINAPI CFarEnd::ReaderProc(void* param)
{
    CFarEnd* self = static_cast<CFarEnd*>(param);
    uint8_t buffer[4096];
    while (!InterlockedCompareExchange(&self->m_bStop, 0, 0)) {
        DWORD got = 0;
        if (!ReadFile(self->m_hComm, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            Sleep(1);
            continue;
        }
        // One tick serves the whole read, so bytes read together share it.
        const DWORD tick = GetTickCount();
        std::vector<uint8_t> bytes(buffer, buffer + got);
        Listener listener;
        EnterCriticalSection(&self->m_cs);
        for (uint8_t b : bytes) self->m_arrivals.push_back(Arrival{tick, b});
        // The copy lets the listener run outside the lock, so other threads aren't held up; a
        // replaced listener may still get one last call.
        listener = self->m_listener;
        LeaveCriticalSection(&self->m_cs);
        if (listener) listener(bytes);
    }
    return 0;
}

bool CFarEnd::Write(const void* bytes, size_t length)
{
    DWORD written = 0;
    return WriteFile(m_hComm, bytes, DWORD(length), &written, nullptr) && written == length;
}

void CFarEnd::SetListener(Listener listener)
{
    EnterCriticalSection(&m_cs);
    m_listener = std::move(listener);
    LeaveCriticalSection(&m_cs);
}

std::vector<CFarEnd::Arrival> CFarEnd::Arrivals() const
{
    EnterCriticalSection(&m_cs);
    std::vector<Arrival> copy = m_arrivals;
    LeaveCriticalSection(&m_cs);
    return copy;
}

std::vector<uint8_t> CFarEnd::Bytes() const
{
    std::vector<uint8_t> bytes;
    for (const Arrival& a : Arrivals()) bytes.push_back(a.byte);
    return bytes;
}

size_t CFarEnd::ByteCount() const
{
    EnterCriticalSection(&m_cs);
    size_t n = m_arrivals.size();
    LeaveCriticalSection(&m_cs);
    return n;
}

bool CFarEnd::WaitForBytes(size_t count, DWORD timeoutMs) const
{
    const DWORD start = GetTickCount();
    while (ByteCount() < count) {
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}
