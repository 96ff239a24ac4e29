/*
 * Runs a program in a process of its own and drives it from the test's process through window
 * handles, messages and, for tab labels and the scale change, memory allocated inside that
 * process. Start fills m_pi and m_hMain, and the instance methods rest on those two. Control ids
 * are looked up afresh on each call, while the main window's handle is kept from Start on.
 * Messages that need an answer go through SendTimeout, so a hung program costs a bounded wait.
 * Clicks are posted and return before the program has acted, so a caller polls for their effect
 * with WaitFor.
 */
#include "tests/support/AppUnderTest.h"
#include "base/ScopedGetDC.h"
#include "base/SystemLibrary.h"
#include "resources/Resource.h"
#include "tests/support/DcPixels.h"
#include "tests/support/TestText.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>

namespace {

constexpr DWORD kMessageTimeoutMs = 3000;

// Gives an empty string for an unset variable and also for one that does not fit: the call then
// returns the size it needs, which is at least sizeof buf, and the buffer holds nothing usable.
std::string EnvA(const char* name)
{
    char buf[2048];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return std::string();
    return std::string(buf, n);
}

// Passed through the enumeration's LPARAM: id goes in, and found stays null unless a window
// matches.
struct FindById {
    int id;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first window with the id wins when several child
// dialogs use the same one.
BOOL CALLBACK FindChildById(HWND hWnd, LPARAM param)
{
    auto* f = reinterpret_cast<FindById*>(param);
    if (GetDlgCtrlID(hWnd) == f->id) {
        f->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The conditions for FindTopWindow; a null cls or title means that it is not compared.
struct FindTop {
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* title;
    HWND found;
};

// The process id is compared first, so that TextOf, which sends messages and may wait, is called
// only for visible windows of the wanted process. The title must match exactly.
BOOL CALLBACK FindTopWindow(HWND hWnd, LPARAM param)
{
    auto* f = reinterpret_cast<FindTop*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid != f->pid || !IsWindowVisible(hWnd)) return TRUE;
    if (f->cls) {
        wchar_t cls[64] = L"";
        GetClassNameW(hWnd, cls, 64);
        if (wcscmp(cls, f->cls) != 0) return TRUE;
    }
    if (f->title && CAppUnderTest::TextOf(hWnd) != f->title) return TRUE;
    f->found = hWnd;
    return FALSE;
}

// Returns 0 for a null window, a time-out or a hung program, which may also be a genuine answer;
// callers that must tell these apart pass ok. SMTO_ABORTIFHUNG gives up early on a thread the
// system already regards as hung.
LRESULT SendTimeout(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok = nullptr)
{
    DWORD_PTR result = 0;
    LRESULT sent =
        hWnd ? SendMessageTimeoutW(hWnd, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK, kMessageTimeoutMs, &result) : 0;
    if (ok) *ok = sent != 0;
    return static_cast<LRESULT>(result);
}

} // namespace

CAppUnderTest::~CAppUnderTest()
{
    // Close waits on the process handle, so the handle may be released only after it.
    if (m_pi.hProcess) {
        if (IsRunning()) Close();
        CloseHandle(m_pi.hProcess);
    }
    if (m_pi.hThread) CloseHandle(m_pi.hThread);
}

std::wstring CAppUnderTest::UnixToDosPath(const std::string& unixPath)
{
    // Wine's own conversion when it is there, else drive Z:, which maps the Unix root.
    typedef WCHAR*(CDECL * ToDos)(const char*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toDos = ModuleFunction<ToDos>(kernel, "wine_get_dos_file_name");
    if (toDos) {
        if (WCHAR* dos = toDos(unixPath.c_str())) {
            std::wstring result(dos);
            // Wine allocates the returned string on the process heap and leaves freeing it to the
            // caller.
            HeapFree(GetProcessHeap(), 0, dos);
            return result;
        }
    }
    // For example, "/tmp/build/program" becomes "Z:\tmp\build\program".
    std::wstring p = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

std::wstring CAppUnderTest::ProgramFolder()
{
    std::string build = EnvA("TAVRO_BUILD_DIR");
    if (build.empty()) return std::wstring();
    return UnixToDosPath(build + "/program");
}

std::wstring CAppUnderTest::ArtifactsFolder()
{
    std::string build = EnvA("TAVRO_BUILD_DIR");
    if (build.empty()) return std::wstring();
    std::wstring folder = UnixToDosPath(build + "/artifacts");
    // The result is not looked at, because the folder already exists after the first run. Only the
    // last level is created, so the build folder itself must be there.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring CAppUnderTest::DataFolder()
{
    wchar_t common[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
        return std::wstring();
    // Ends in a backslash, unlike the other folders here, so a file name is appended to it
    // directly.
    return std::wstring(common) + L"\\TavroUtility\\";
}

// An object starts one program in its life: m_pi keeps its handles after the program has ended, so
// a second call fails even then. When the window does not appear, the process stays in m_pi and
// the destructor ends it.
bool CAppUnderTest::Start(const std::vector<std::wstring>& args, DWORD timeoutMs, const std::wstring& programFolder)
{
    m_strError.clear();
    if (m_pi.hProcess) {
        m_strError = "already started";
        return false;
    }
    std::wstring folder = programFolder.empty() ? ProgramFolder() : programFolder;
    if (folder.empty()) {
        m_strError = "TAVRO_BUILD_DIR is not set";
        return false;
    }
    std::wstring exe = folder + L"\\TavroUtility.exe";
    if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        m_strError = "no program at " + Narrow(exe);
        return false;
    }
    // The path is quoted because it may hold spaces. The arguments are appended as they are, so
    // one that contains a space must bring its own quotes.
    std::wstring cmd = L"\"" + exe + L"\"";
    for (const auto& a : args) cmd += L" " + a;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    // CreateProcessW may write into the command line, hence the pointer to a modifiable buffer.
    // The program's folder also becomes its current directory.
    BOOL created =
        CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &m_pi);
    if (!created) {
        m_strError = "CreateProcessW failed: " + std::to_string(GetLastError());
        m_pi = PROCESS_INFORMATION{};
        return false;
    }
    // The result does not matter, since the polling below decides. Both waits get the full
    // timeoutMs, so with 30 s Start can take about 60 s, plus up to 5 s for the form.
    WaitForInputIdle(m_pi.hProcess, timeoutMs);
    // The test for a process that has ended stops the wait at once when the program dies at
    // start-up, instead of using up the time-out.
    bool found = WaitFor([&] { return (m_hMain = FindMainWindow()) != nullptr || !IsRunning(); }, timeoutMs);
    if (!found || !m_hMain) {
        m_strError = IsRunning() ? "the main window did not appear" : "the program ended at start-up";
        return false;
    }
    // The form view must be there too before anything is asked of it.
    WaitFor([&] { return Form() != nullptr; }, 5000);
    return true;
}

HWND CAppUnderTest::FindMainWindow() const
{
    FindTop f{m_pi.dwProcessId, nullptr, kTitle, nullptr};
    EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

bool CAppUnderTest::IsRunning() const
{
    // A process handle is signalled once the process has ended, so a wait of 0 ms that times out
    // means that it still runs.
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

// STILL_ACTIVE is returned while the program runs and also when none was started.
DWORD CAppUnderTest::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (m_pi.hProcess) GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

// True as well when nothing is running, including before any Start.
bool CAppUnderTest::Close(DWORD timeoutMs)
{
    if (!IsRunning()) return true;
    // Message boxes first, or the close would wait behind them.
    for (int i = 0; i < 5; ++i) {
        // A time-out of 0 looks exactly once. The loop repeats because closing one box may bring
        // up the next; it stops after five rounds, about half a second of pauses.
        HWND box = FindMessageBox(0);
        if (!box) break;
        PostMessageW(box, WM_CLOSE, 0, 0);
        Sleep(100);
    }
    if (m_hMain) PostMessageW(m_hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0) return true;
    Kill();
    return false;
}

void CAppUnderTest::Kill()
{
    if (IsRunning()) {
        // The exit code 99 shows in ExitCode that the program was killed here. TerminateProcess
        // returns before the process is gone, hence the wait after it.
        TerminateProcess(m_pi.hProcess, 99);
        WaitForSingleObject(m_pi.hProcess, 5000);
    }
}

HWND CAppUnderTest::Form() const
{
    // Looks at direct children of the main window only, so dialogs nested inside the form are not
    // considered.
    return m_hMain ? FindWindowExW(m_hMain, nullptr, L"#32770", nullptr) : nullptr;
}

HWND CAppUnderTest::Control(int id) const
{
    if (!m_hMain) return nullptr;
    FindById f{id, nullptr};
    // EnumChildWindows also visits the children of children, which is how controls on nested pages
    // are reached.
    EnumChildWindows(m_hMain, FindChildById, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Asks for the length, then for the text. A text of 2 characters gets a buffer of 3, since
// WM_GETTEXT counts the terminator in the size it is given but not in its result; the resize then
// drops it. An empty result may also mean that there was no window or no answer in time.
std::wstring CAppUnderTest::TextOf(HWND hWnd)
{
    if (!hWnd) return std::wstring();
    bool ok = false;
    LRESULT len = SendTimeout(hWnd, WM_GETTEXTLENGTH, 0, 0, &ok);
    if (!ok || len <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    LRESULT got = SendTimeout(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), &ok);
    text.resize(ok && got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::wstring CAppUnderTest::Text(int id) const
{
    return TextOf(Control(id));
}

std::wstring CAppUnderTest::StoredText(int id) const
{
    HWND c = Control(id);
    if (!c) return std::wstring();
    // For a window of another process GetWindowTextW reads the text the window system keeps
    // and sends no WM_GETTEXT.
    wchar_t text[512] = L"";
    // Texts longer than 511 characters are cut to fit the buffer with its terminator.
    GetWindowTextW(c, text, 512);
    return text;
}

bool CAppUnderTest::IsEnabled(int id) const
{
    HWND c = Control(id);
    // Tells only the control's own state: it still counts as enabled when a parent window is
    // disabled.
    return c && IsWindowEnabled(c);
}

bool CAppUnderTest::IsVisible(int id) const
{
    HWND c = Control(id);
    // IsWindowVisible also requires each parent to be visible, so a control on a hidden page
    // counts as hidden.
    return c && IsWindowVisible(c);
}

int CAppUnderTest::CheckState(int id) const
{
    HWND c = Control(id);
    return c ? static_cast<int>(SendTimeout(c, BM_GETCHECK, 0, 0)) : -1;
}

int CAppUnderTest::SpinPosition(int id) const
{
    HWND c = Control(id);
    return c ? static_cast<int>(SendTimeout(c, UDM_GETPOS32, 0, 0)) : -1;
}

int CAppUnderTest::ComboCount(int id) const
{
    HWND c = Control(id);
    return c ? static_cast<int>(SendTimeout(c, CB_GETCOUNT, 0, 0)) : -1;
}

int CAppUnderTest::ComboSelection(int id) const
{
    HWND c = Control(id);
    // CB_ERR is -1, so a list without a selection and a missing control give the same result.
    return c ? static_cast<int>(SendTimeout(c, CB_GETCURSEL, 0, 0)) : -1;
}

std::wstring CAppUnderTest::ComboItem(int id, int index) const
{
    HWND c = Control(id);
    if (!c) return std::wstring();
    // The length excludes the terminator, for which the buffer gets one character more.
    // CB_GETLBTEXT takes no buffer size, so the length must be asked for first.
    LRESULT len = SendTimeout(c, CB_GETLBTEXTLEN, index, 0);
    if (len == CB_ERR || len <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    LRESULT got = SendTimeout(c, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got == CB_ERR || got < 0 ? 0 : static_cast<size_t>(got));
    return text;
}

int CAppUnderTest::TabSelection(int id) const
{
    HWND c = Control(id);
    // A missing control gives -2 because -1 is the tab control's own answer for no selected tab.
    return c ? static_cast<int>(SendTimeout(c, TCM_GETCURSEL, 0, 0)) : -2;
}

int CAppUnderTest::TabCount(int id) const
{
    HWND c = Control(id);
    return c ? static_cast<int>(SendTimeout(c, TCM_GETITEMCOUNT, 0, 0)) : -1;
}

std::wstring CAppUnderTest::TabLabel(int id, int index) const
{
    HWND c = Control(id);
    if (!c || !m_pi.hProcess) return std::wstring();
    // The item and its text buffer live in the program's memory.
    constexpr int kChars = 256;
    // The item and its buffer form one block, so one allocation, one write and one read carry
    // both. The layout must be the same in both processes, which therefore need the same pointer
    // size.
    struct Remote {
        TCITEMW item;
        wchar_t text[kChars];
    };
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, m_pi.dwProcessId);
    if (!process) return std::wstring();
    std::wstring result;
    auto* remote = static_cast<Remote*>(VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
    if (remote) {
        Remote local{};
        local.item.mask = TCIF_TEXT;
        // This address is valid only in the program's process; here it is merely computed and
        // never followed.
        local.item.pszText = remote->text;
        local.item.cchTextMax = kChars;
        SIZE_T done = 0;
        if (WriteProcessMemory(process, remote, &local, sizeof local, &done) &&
            SendTimeout(c, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote, &local, sizeof local, &done)) {
            // The control may point pszText at its own copy instead of filling the buffer.
            if (local.item.pszText == remote->text) {
                local.text[kChars - 1] = L'\0';
                result = local.text;
            } else if (local.item.pszText) {
                // The buffer starts zeroed and the read leaves out its last character, 255 of 256,
                // so the text stays terminated whatever is read.
                wchar_t own[kChars] = L"";
                if (ReadProcessMemory(process, local.item.pszText, own, sizeof own - sizeof(wchar_t), &done))
                    result = own;
            }
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return result;
}

bool CAppUnderTest::SendDpiChanged(UINT dpi, const RECT& suggested) const
{
    if (!m_hMain || !m_pi.hProcess) return false;
    // The window system does not carry this message's rectangle to another process.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, m_pi.dwProcessId);
    if (!process) return false;
    bool handled = false;
    if (void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE)) {
        SIZE_T done = 0;
        bool ok = false;
        if (WriteProcessMemory(process, remote, &suggested, sizeof suggested, &done) && done == sizeof suggested) {
            // The new scale goes into both halves of wParam, for x and y: a dpi of 144 gives
            // 0x00900090. Only an answer in time counts as handled, whatever value it returns.
            SendTimeout(m_hMain, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote), &ok);
            handled = ok;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return handled;
}

// The selected entry of the language list is also the name of the ini file. Without a selection,
// or for a missing key, the result is empty.
std::wstring CAppUnderTest::LangText(const wchar_t* key) const
{
    int sel = ComboSelection(IDC_COMBO_LANGUAGE);
    if (sel < 0) return std::wstring();
    std::wstring file = ProgramFolder() + L"\\language\\utility\\" + ComboItem(IDC_COMBO_LANGUAGE, sel) + L".ini";
    std::vector<wchar_t> buf(8192);
    GetPrivateProfileStringW(L"STRING", key, L"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    std::wstring text = buf.data();
    // The file holds a line break as a backslash and an n. Each pass turns one such pair into a
    // line feed and removes a backslash, so the loop ends.
    for (size_t p; (p = text.find(L"\\n")) != std::wstring::npos;) text.replace(p, 2, L"\n");
    return text;
}

// Sends the parent the notice a click would cause, without touching the button: a check box does
// not change its own state, and a disabled button's command is delivered too. PressButton goes
// through the button itself.
bool CAppUnderTest::Click(int id)
{
    HWND c = Control(id);
    if (!c) return false;
    return PostMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c)) != 0;
}

bool CAppUnderTest::PressButton(int id)
{
    HWND c = Control(id);
    return c && PostMessageW(c, BM_CLICK, 0, 0) != 0;
}

bool CAppUnderTest::ClickSpinUp(int id)
{
    HWND spin = Control(id);
    RECT r{};
    if (!spin || !GetClientRect(spin, &r)) return false;
    // A quarter down the middle lies on the upper arrow: in a client area of 16 by 24 that is the
    // point (8, 6).
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 4);
    return PostMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at) && PostMessageW(spin, WM_LBUTTONUP, 0, at);
}

// True means that the control answered in time, not that it took the text.
bool CAppUnderTest::SetText(int id, const std::wstring& text)
{
    HWND c = Control(id);
    bool ok = false;
    if (c) SendTimeout(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &ok);
    return ok;
}

bool CAppUnderTest::Post(UINT msg, WPARAM wp, LPARAM lp) const
{
    // The check for null matters: PostMessageW without a window would post to the calling thread's
    // own queue and report success.
    return m_hMain && PostMessageW(m_hMain, msg, wp, lp) != 0;
}

HWND CAppUnderTest::FindMessageBox(DWORD timeoutMs) const
{
    HWND box = nullptr;
    WaitFor(
        [&] {
            // The form has the same dialog class but is a child window, so EnumWindows does not
            // report it as a box.
            FindTop f{m_pi.dwProcessId, L"#32770", nullptr, nullptr};
            EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&f));
            box = f.found;
            return box != nullptr;
        },
        timeoutMs);
    return box;
}

std::wstring CAppUnderTest::MessageBoxText(HWND box)
{
    std::wstring all;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = L"";
        GetClassNameW(c, cls, 32);
        // Window class names ignore case, so the comparison does too. The static control that
        // shows a box's icon has no text and is passed over below.
        if (_wcsicmp(cls, L"Static") != 0) continue;
        std::wstring t = TextOf(c);
        if (t.empty()) continue;
        if (!all.empty()) all += L"\n";
        all += t;
    }
    return all;
}

bool CAppUnderTest::AnswerMessageBox(HWND box, int buttonId, DWORD timeoutMs)
{
    if (!box) return false;
    HWND button = GetDlgItem(box, buttonId);
    if (!button) return false;
    // As a click of the button would: the dialog's modal loop then wakes with the button's
    // own messages and returns at once.
    PostMessageW(button, BM_CLICK, 0, 0);
    // The handle may already be destroyed when the box is gone, so IsWindow is asked first; a box
    // that is merely hidden counts as answered too.
    return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, timeoutMs);
}

size_t CAppUnderTest::Capture::Count(const std::function<bool(COLORREF)>& pred) const
{
    size_t n = 0;
    for (COLORREF c : pixels)
        if (pred(c)) ++n;
    return n;
}

CAppUnderTest::Capture CAppUnderTest::CaptureWindow(HWND hWnd) const
{
    Capture cap;
    if (!hWnd) return cap;
    // The screen shows what the program drew a moment ago (Wine hands a window's drawing to the
    // X server a little later); forcing a repaint here would only capture it half drawn.
    if (m_hMain && GetWindow(m_hMain, GW_HWNDPREV) != nullptr) {
        // Raises the window without activating it, so the program's focus does not change. The
        // pause lets the screen catch up and is spared when the window is already on top.
        SetWindowPos(m_hMain, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Sleep(150);
    }
    RECT r{};
    if (!GetWindowRect(hWnd, &r)) return cap;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return cap;
    // A null window gives the device context of the whole screen, matching the screen coordinates
    // of GetWindowRect. Whatever covers the window is therefore captured with it.
    const CScopedGetDC screen(nullptr);
    cap.pixels = CopyDcPixels(screen, r.left, r.top, w, h);
    // The size is set only along with pixels, so a failed capture stays 0 by 0 and SaveBmp refuses
    // it.
    if (!cap.pixels.empty()) {
        cap.width = w;
        cap.height = h;
    }
    return cap;
}

bool CAppUnderTest::SaveBmp(const Capture& capture, const std::wstring& path)
{
    if (capture.width <= 0 || capture.height <= 0) return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, a
    // width of 4 needs 12 and keeps 12. The vector below starts zeroed, so the padding is 0.
    const int stride = (capture.width * 3 + 3) & ~3;
    const DWORD imageSize = static_cast<DWORD>(stride) * capture.height;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + imageSize;
    ih.biSize = sizeof ih;
    ih.biWidth = capture.width;
    ih.biHeight = capture.height; // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = imageSize;
    std::vector<uint8_t> data(imageSize);
    for (int y = 0; y < capture.height; ++y) {
        // A positive biHeight means that the bottom row is stored first, while a capture begins at
        // the top: with a height of 10, row 0 goes to row 9 of the file.
        uint8_t* row = &data[static_cast<size_t>(capture.height - 1 - y) * stride];
        for (int x = 0; x < capture.width; ++x) {
            COLORREF c = capture.At(x, y);
            // A 24-bit BMP stores blue first, the reverse of the byte order in a COLORREF.
            row[x * 3 + 0] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD w1 = 0, w2 = 0, w3 = 0;
    bool ok = WriteFile(f, &fh, sizeof fh, &w1, nullptr) && WriteFile(f, &ih, sizeof ih, &w2, nullptr) &&
              WriteFile(f, data.data(), imageSize, &w3, nullptr) && w3 == imageSize;
    CloseHandle(f);
    return ok;
}

std::wstring CAppUnderTest::SaveScreenshot(const std::wstring& name) const
{
    std::wstring folder = ArtifactsFolder();
    if (folder.empty()) return std::wstring();
    Capture cap = CaptureWindow(m_hMain);
    std::wstring path = folder + L"\\" + name + L".bmp";
    return SaveBmp(cap, path) ? path : std::wstring();
}

// The predicate is tried before the clock is read, so it runs at least once even with a time-out
// of 0, and once more after the last sleep. The unsigned difference stays right when the tick
// count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool CAppUnderTest::WaitFor(const std::function<bool()>& pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (pred()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
}
