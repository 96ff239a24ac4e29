// The bare window the benchmark measures the program against: a minimal Win32 program with one
// dialog (a text and a button, from a template), shown and painted, then a message loop until
// it is closed. Started with /debug it writes when it began and when its first paint was done
// to the debugger output, with the performance counter's time, as the program's start-up
// trace does.
#include <windows.h>

#include <cwchar>

#include "bench/BareWindowIds.h"

namespace {

bool g_trace = false;

void Trace(const wchar_t* step)
{
    if (!g_trace) return;
    LARGE_INTEGER f{}, t{};
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    wchar_t line[128];
    swprintf(line, 128, L"BareWindow %ls at %.1f ms\n", step, double(t.QuadPart) * 1000.0 / double(f.QuadPart));
    OutputDebugStringW(line);
}

INT_PTR CALLBACK DialogProc(HWND hDlg, UINT msg, WPARAM wp, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) DestroyWindow(hDlg);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hDlg);
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdLine, int nCmdShow)
{
    g_trace = cmdLine != nullptr && wcsstr(cmdLine, L"/debug") != nullptr;
    Trace(L"begins");
    HWND dlg = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_BAREWINDOW), nullptr, DialogProc, 0);
    if (dlg == nullptr) return 1;
    ShowWindow(dlg, nCmdShow);
    UpdateWindow(dlg);
    Trace(L"first paint done");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(dlg, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
