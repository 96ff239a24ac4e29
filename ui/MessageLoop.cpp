#include "ui/MessageLoop.h"

#include <algorithm>
#include <vector>

namespace {
// Only the user-interface thread touches this list.
std::vector<HWND>& ModelessList()
{
    static std::vector<HWND> list;
    return list;
}
} // namespace

void AddModeless(HWND hWnd)
{
    auto& list = ModelessList();
    if (hWnd && std::find(list.begin(), list.end(), hWnd) == list.end()) list.push_back(hWnd);
}

void RemoveModeless(HWND hWnd)
{
    auto& list = ModelessList();
    list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
}

bool PreTranslateDialogMessage(MSG& msg)
{
    if (!msg.hwnd) return false;
    // Pages are registered after the form that holds them, so walking backwards finds the
    // innermost dialog first; a dialog's own Tab order then applies inside each page.
    const auto& list = ModelessList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        HWND dlg = *it;
        if (dlg == msg.hwnd || IsChild(dlg, msg.hwnd)) return IsDialogMessageW(dlg, &msg) != FALSE;
    }
    return false;
}

int RunMessageLoop()
{
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return -1;
        if (PreTranslateDialogMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
