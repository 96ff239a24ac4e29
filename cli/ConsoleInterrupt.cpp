#include "cli/ConsoleInterrupt.h"

namespace {
// Read by the handler's thread: written before the handler is installed, cleared after it
// is removed.
HWND volatile g_target = nullptr;
UINT volatile g_message = 0;
} // namespace

CConsoleInterrupt::CConsoleInterrupt(HWND target, UINT message)
{
    g_target = target;
    g_message = message;
    m_bInstalled = SetConsoleCtrlHandler(&CConsoleInterrupt::Handler, TRUE) != FALSE;
}

CConsoleInterrupt::~CConsoleInterrupt()
{
    if (m_bInstalled) SetConsoleCtrlHandler(&CConsoleInterrupt::Handler, FALSE);
    g_target = nullptr;
    g_message = 0;
}

BOOL WINAPI CConsoleInterrupt::Handler(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    HWND target = g_target;
    return target != nullptr && PostMessageW(target, g_message, 0, 0) ? TRUE : FALSE;
}
