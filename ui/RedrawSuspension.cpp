#include "ui/RedrawSuspension.h"

CRedrawSuspension::CRedrawSuspension(HWND hWnd)
{
    // The window's own bit: WM_SETREDRAW TRUE sets it, whatever it was before.
    if (!hWnd || !(GetWindowLongW(hWnd, GWL_STYLE) & WS_VISIBLE)) return;
    SendMessageW(hWnd, WM_SETREDRAW, FALSE, 0);
    m_hWnd = hWnd;
}

CRedrawSuspension::~CRedrawSuspension()
{
    Resume();
}

void CRedrawSuspension::Resume()
{
    if (!m_hWnd) return;
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    if (!IsWindow(hWnd)) return;
    SendMessageW(hWnd, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hWnd, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}
