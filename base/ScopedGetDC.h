#pragma once
// CScopedGetDC: GetDC for a window (null: the screen), released with ReleaseDC to the same
// window at the end of the scope.
#include <windows.h>

class CScopedGetDC {
public:
    explicit CScopedGetDC(HWND hWnd) : m_hWnd(hWnd), m_dc(GetDC(hWnd)) {}
    ~CScopedGetDC()
    {
        if (m_dc) ReleaseDC(m_hWnd, m_dc);
    }
    CScopedGetDC(const CScopedGetDC&) = delete;
    CScopedGetDC& operator=(const CScopedGetDC&) = delete;
    bool IsValid() const { return m_dc != nullptr; }
    HDC Get() const { return m_dc; }
    operator HDC() const { return m_dc; }

private:
    HWND m_hWnd;
    HDC m_dc;
};
