#pragma once
// CFarEnd: the far end of a virtual COM pair, where a test plays the controller. A reader
// thread collects every byte that arrives, with the tick of its arrival.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <vector>

class CFarEnd {
public:
    struct Arrival {
        DWORD tick;
        uint8_t byte;
    };
    // Called on the reader thread with the bytes of each read, e.g. to answer them.
    typedef std::function<void(const std::vector<uint8_t>&)> Listener;

    explicit CFarEnd(int port);
    ~CFarEnd();
    CFarEnd(const CFarEnd&) = delete;
    CFarEnd& operator=(const CFarEnd&) = delete;

    bool IsOpen() const { return m_hComm != INVALID_HANDLE_VALUE; }
    bool Write(const void* bytes, size_t length);
    void SetListener(Listener listener); // set before bytes are expected

    std::vector<Arrival> Arrivals() const;
    std::vector<uint8_t> Bytes() const;
    size_t ByteCount() const;
    // Waits until at least count bytes have arrived; false on time-out.
    bool WaitForBytes(size_t count, DWORD timeoutMs) const;

private:
    static DWORD WINAPI ReaderProc(void* self);

    HANDLE m_hComm = INVALID_HANDLE_VALUE;
    HANDLE m_hThread = nullptr;
    volatile LONG m_bStop = 0;
    mutable CRITICAL_SECTION m_cs;
    std::vector<Arrival> m_arrivals;
    Listener m_listener;
};
