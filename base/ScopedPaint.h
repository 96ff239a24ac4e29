#pragma once
// CScopedPaint: BeginPaint / EndPaint for one WM_PAINT. EndPaint must follow every BeginPaint,
// or the window keeps its update region and is sent WM_PAINT again at once.
#include <windows.h>

class CScopedPaint {
public:
    explicit CScopedPaint(HWND hWnd) : m_hWnd(hWnd), m_ps{}, m_dc(BeginPaint(hWnd, &m_ps)) {}
    ~CScopedPaint()
    {
        if (m_dc) EndPaint(m_hWnd, &m_ps);
    }
    CScopedPaint(const CScopedPaint&) = delete;
    CScopedPaint& operator=(const CScopedPaint&) = delete;
    bool IsValid() const { return m_dc != nullptr; }
    HDC Get() const { return m_dc; }
    operator HDC() const { return m_dc; }
    const PAINTSTRUCT& Info() const { return m_ps; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps;
    HDC m_dc;
};
