/*
 * Starts a program through the shell, finds its main window, reads texts from its controls in the
 * other process and ends it again. Start comes first, since it records the windows that already
 * bear the title; WaitForMainWindow then polls until it has a window handle, which the text reads
 * and Close use together with the process handle. If the shell gave no process handle, the wait
 * adopts the process that owns a newly appeared window of that title. Window searches run through
 * enumeration callbacks that fill a struct passed as their LPARAM.
 */
#include "tests/install/ProgramUnderTest.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace {

std::wstring ErrorText(const wchar_t* what, DWORD error)
{
    return std::wstring(what) + L" failed with error " + std::to_wstring(error);
}

std::wstring WindowTextOf(HWND hWnd)
{
    // WM_GETTEXT is marshalled between processes, unlike most control messages.
    int length = GetWindowTextLengthW(hWnd);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    int got = GetWindowTextW(hWnd, text.data(), length + 1);
    // The text can change between the two calls, so the count really copied decides the length,
    // and a failed copy gives an empty string.
    return std::wstring(text.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

// A class name too long for the buffer is cut off and so compares as different. Case is ignored,
// as Windows does for class names.
bool HasClass(HWND hWnd, const wchar_t* windowClass)
{
    wchar_t name[64];
    return GetClassNameW(hWnd, name, ARRAYSIZE(name)) > 0 && lstrcmpiW(name, windowClass) == 0;
}

// The pointers are borrowed from the caller and need to last only while EnumWindows runs, which
// returns after the last callback.
struct WindowSearch {
    DWORD processId; // 0: any process
    const std::wstring* title;
    const std::vector<HWND>* skip;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchTopLevel(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if ((search->processId == 0 || owner == search->processId) && IsWindowVisible(hWnd) &&
        WindowTextOf(hWnd) == *search->title &&
        std::find(search->skip->begin(), search->skip->end(), hWnd) == search->skip->end())
        search->found.push_back(hWnd);
    // Continuing after a match collects every fitting window, not just the first.
    return TRUE;
}

std::vector<HWND> FindTopLevels(DWORD processId, const std::wstring& title, const std::vector<HWND>& skip)
{
    WindowSearch search = {processId, &title, &skip, {}};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A negative id accepts any control id, leaving the class alone to decide.
struct ChildSearch {
    int id;
    const wchar_t* windowClass;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    if ((search->id < 0 || GetDlgCtrlID(hWnd) == search->id) && HasClass(hWnd, search->windowClass)) {
        search->found = hWnd;
        // Stops the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

// Memory inside another process, for control messages that carry pointers.
class CRemoteMemory {
public:
    // A failed allocation shows only as a null Get(). The process handle is borrowed and must stay
    // open until the destructor has freed the block.
    CRemoteMemory(HANDLE process, SIZE_T size)
        : m_process(process), m_p(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
    {
    }
    ~CRemoteMemory()
    {
        if (m_p) VirtualFreeEx(m_process, m_p, 0, MEM_RELEASE);
    }
    CRemoteMemory(const CRemoteMemory&) = delete;
    CRemoteMemory& operator=(const CRemoteMemory&) = delete;
    BYTE* Get() const { return static_cast<BYTE*>(m_p); }

private:
    HANDLE m_process;
    void* m_p;
};

} // namespace

// A program still running when the object goes away is killed, so a check that returns early
// leaves none behind.
CProgramUnderTest::~CProgramUnderTest()
{
    if (m_hProcess.IsValid() && WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_hProcess, 1);
}

bool CProgramUnderTest::Start(const std::wstring& path, const std::wstring& workFolder, const std::wstring& title)
{
    m_strTitle = title;
    // Taken before the launch, so that a copy already open is not mistaken for the new one.
    m_earlierWindows = FindTopLevels(0, title, {});
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The first flag asks for the process handle; the second keeps an error box from holding up an
    // unattended run.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpDirectory = workFolder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        m_strError = ErrorText(L"ShellExecuteExW", GetLastError());
        return false;
    }
    // The shell may hand the start to another process (as it does for shortcuts on some
    // systems) and return no handle; the process is then found through its window.
    m_hProcess.Reset(info.hProcess);
    // Remembered separately, because AttachByWindow may fill m_hProcess later.
    m_bHandleFromShell = m_hProcess.IsValid();
    m_dwProcessId = m_hProcess.IsValid() ? GetProcessId(m_hProcess) : 0;
    return true;
}

bool CProgramUnderTest::AttachByWindow()
{
    std::vector<HWND> windows = FindTopLevels(0, m_strTitle, m_earlierWindows);
    if (windows.empty()) return false;
    HWND hWnd = windows.front();
    DWORD processId = 0;
    GetWindowThreadProcessId(hWnd, &processId);
    // Waiting, killing, reading the exit code and TabLabel's remote memory each need one of these
    // rights. If the open fails, no member has changed and the next poll tries again.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                     PROCESS_VM_READ | PROCESS_VM_WRITE,
                                 FALSE, processId);
    if (!process) return false;
    m_hProcess.Reset(process);
    m_dwProcessId = processId;
    m_hMainWnd = hWnd;
    return true;
}

HWND CProgramUnderTest::WaitForMainWindow(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (m_hProcess) {
            std::vector<HWND> windows = FindTopLevels(m_dwProcessId, m_strTitle, {});
            if (!windows.empty()) return m_hMainWnd = windows.front();
            DWORD exitCode = 0;
            if (GetExitCodeProcess(m_hProcess, &exitCode) && exitCode != STILL_ACTIVE) {
                m_strError =
                    L"the program ended with exit code " + std::to_wstring(exitCode) + L" before its window came up";
                return nullptr;
            }
        } else if (AttachByWindow()) {
            return m_hMainWnd;
        }
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives
        // 0x20, or 32 ms. Testing after the search guarantees one attempt even with a timeout of
        // 0.
        if (GetTickCount() - start > timeoutMs) {
            m_strError = L"no window titled \"" + m_strTitle + L"\" within " + std::to_wstring(timeoutMs) + L" ms";
            return nullptr;
        }
        Sleep(100);
    }
}

HWND CProgramUnderTest::FindDescendant(int id, const wchar_t* windowClass) const
{
    ChildSearch search = {id, windowClass, nullptr};
    if (m_hMainWnd) EnumChildWindows(m_hMainWnd, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// An empty result means either no such control or a control without text.
std::wstring CProgramUnderTest::ItemText(int id, const wchar_t* windowClass) const
{
    HWND hWnd = FindDescendant(id, windowClass);
    return hWnd ? WindowTextOf(hWnd) : std::wstring();
}

bool CProgramUnderTest::TabLabel(int index, std::wstring& label) const
{
    label.clear();
    HWND tab = FindDescendant(-1, WC_TABCONTROLW);
    if (!tab || !m_hProcess) return false;
    // TCM_GETITEMW carries pointers, so the item and its text buffer must live in the
    // program's own address space.
    constexpr int kChars = 256;
    // One block holds the item followed by 256 characters (512 bytes) of text.
    CRemoteMemory remote(m_hProcess, sizeof(TCITEMW) + kChars * sizeof(wchar_t));
    if (!remote.Get()) return false;
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    // This address is valid only in the program, and the item is copied there byte for byte, so
    // both processes must share the same TCITEMW layout and pointer size.
    item.pszText = reinterpret_cast<wchar_t*>(remote.Get() + sizeof(TCITEMW));
    item.cchTextMax = kChars;
    if (!WriteProcessMemory(m_hProcess, remote.Get(), &item, sizeof item, nullptr)) return false;
    // SendMessageW returns only once the control has handled the message, so the text can be read
    // back straight after.
    if (!SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.Get())))
        return false;
    wchar_t text[kChars] = {};
    if (!ReadProcessMemory(m_hProcess, remote.Get() + sizeof(TCITEMW), text, sizeof text, nullptr)) return false;
    text[kChars - 1] = L'\0';
    label = text;
    return true;
}

// exitCode is also 0 on failure, so it means something only when the result is true.
bool CProgramUnderTest::Close(DWORD timeoutMs, DWORD& exitCode)
{
    exitCode = 0;
    if (!m_hProcess) return false;
    // Posted rather than sent, so a program that is slow to close cannot block this call past the
    // timed wait below.
    if (m_hMainWnd) PostMessageW(m_hMainWnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(m_hProcess, timeoutMs) != WAIT_OBJECT_0) {
        m_strError = L"the program did not end within " + std::to_wstring(timeoutMs) + L" ms of WM_CLOSE";
        TerminateProcess(m_hProcess, 1);
        // Termination is asynchronous; this gives the process up to five seconds to be really gone
        // before the caller goes on.
        WaitForSingleObject(m_hProcess, 5000);
        return false;
    }
    GetExitCodeProcess(m_hProcess, &exitCode);
    return true;
}
