#pragma once
// CSimHandle: owns one kernel handle (device, event or thread) of the simulator and closes it
// once. The simulator keeps its own, so that it shares nothing with the program's layers.
#include <windows.h>

class CSimHandle {
public:
    CSimHandle() = default;
    explicit CSimHandle(HANDLE h) : m_h(h) {}
    ~CSimHandle() { Close(); }
    CSimHandle(const CSimHandle&) = delete;
    CSimHandle& operator=(const CSimHandle&) = delete;

    // CreateFileW fails with INVALID_HANDLE_VALUE, CreateEventW/CreateThread with null.
    bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_h; }
    operator HANDLE() const { return m_h; }
    void Reset(HANDLE h = nullptr)
    {
        Close();
        m_h = h;
    }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void Close()
    {
        if (IsValid()) CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h = nullptr;
};
