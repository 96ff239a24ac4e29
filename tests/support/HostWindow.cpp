/*
 * Keeps at most one window per object: Create destroys the one it holds before making the next,
 * and Destroy clears the handle, so calling it again does nothing.
 */
#include "tests/support/HostWindow.h"

bool CHostWindow::Create(const wchar_t* title, DWORD style, int x, int y, int width, int height, DWORD exStyle,
                         HWND parent)
{
    Destroy();
    m_hWnd = CreateWindowExW(exStyle, L"STATIC", title, style, x, y, width, height, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    return m_hWnd != nullptr;
}

void CHostWindow::Pump()
{
    MSG msg;
    // Ends when the queue is empty, without waiting for further messages.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CHostWindow::Destroy()
{
    if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}
