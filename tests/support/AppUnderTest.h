#pragma once
// The real TavroUtility.exe, started and driven from outside as a user would: it is started
// from its program folder ($TAVRO_BUILD_DIR/program) under the same Wine prefix, its main
// window is found by its title, its controls by id (through the form and the pages, which are
// child dialogs), and texts, states, colours and message boxes are read and answered through
// window messages. The destructor ends the program (WM_CLOSE, then a kill on time-out).
//
// Messages that carry pointers are used only where the window system copies them between
// processes (WM_GETTEXT, CB_GETLBTEXT); the tab labels are read through memory of the
// program's process.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ProcessCounters.h"

class CAppUnderTest {
public:
    static constexpr const wchar_t* kTitle = L"ZARVIK ZE-FO.R3 Utility";

    CAppUnderTest() = default;
    ~CAppUnderTest();
    CAppUnderTest(const CAppUnderTest&) = delete;
    CAppUnderTest& operator=(const CAppUnderTest&) = delete;

    // Starts the program with these arguments and waits until its main window is visible.
    // folder: a program folder other than ProgramFolder() (a copy of the program, e.g. one
    // without language files); the program is TavroUtility.exe in it.
    bool Start(const std::vector<std::wstring>& args = {}, DWORD timeoutMs = 30000,
               const std::wstring& folder = std::wstring());
    // Asks the program to close (WM_CLOSE) and waits; kills it after timeoutMs. True when it
    // ended by itself.
    bool Close(DWORD timeoutMs = 15000);
    void Kill();
    bool IsRunning() const;
    DWORD ExitCode() const;
    const std::string& Error() const { return m_strError; }

    // Where things are.
    static std::wstring ProgramFolder();   // DOS path of $TAVRO_BUILD_DIR/program
    static std::wstring ArtifactsFolder(); // DOS path of $TAVRO_BUILD_DIR/artifacts (created)
    static std::wstring DataFolder();      // common application data + "\TavroUtility\"
    static std::wstring UnixToDosPath(const std::string& unixPath);

    HWND MainWindow() const { return m_hMain; }
    HWND Form() const; // the form view inside the frame
    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE Process() const { return m_pi.hProcess; }
    ProcessCounters Counters() const { return ProcessCounters::Of(m_pi.dwProcessId); }

    // Controls, by id, anywhere below the main window (null when there is none).
    HWND Control(int id) const;
    std::wstring Text(int id) const;
    static std::wstring TextOf(HWND hWnd);
    // The text the window system keeps for a control (its last WM_SETTEXT through the default
    // window procedure, as a static control's), read without asking the program's thread: so
    // also while that thread is busy or held. Not for edits and combo boxes, which keep their own.
    std::wstring StoredText(int id) const;
    bool IsEnabled(int id) const; // the control itself
    bool IsVisible(int id) const;
    int CheckState(int id) const;   // BST_*; -1 without the control
    int SpinPosition(int id) const; // up-down control position
    int ComboCount(int id) const;
    int ComboSelection(int id) const;
    std::wstring ComboItem(int id, int index) const;
    int TabSelection(int id) const;
    int TabCount(int id) const;
    std::wstring TabLabel(int id, int index) const;
    // The text of a key in the language file the program has selected (its language list),
    // with its line breaks.
    std::wstring LangText(const wchar_t* key) const;

    // Input. Clicks are posted (WM_COMMAND BN_CLICKED to the control's parent), so a click
    // that opens a message box does not block the test.
    bool Click(int id);
    // Posts BM_CLICK to the button itself.
    bool PressButton(int id);
    // Posts one click on the up arrow of a vertical spin control, as the mouse gives it.
    bool ClickSpinUp(int id);
    bool SetText(int id, const std::wstring& text);
    bool Post(UINT msg, WPARAM wp, LPARAM lp) const; // to the main window
    // Tells the main window, as Windows does after a move to a monitor of another scale, that
    // its scale is now dpi and suggests the rectangle (screen coordinates) it should take there
    // (WM_DPICHANGED, its rectangle put into the program's memory). True when the program answered.
    bool SendDpiChanged(UINT dpi, const RECT& suggested) const;

    // Message boxes of the program: its visible top-level "#32770" windows.
    HWND FindMessageBox(DWORD timeoutMs = 5000) const;
    // All static texts of a message box, joined by line feeds.
    static std::wstring MessageBoxText(HWND box);
    // Presses IDYES, IDNO, IDOK, ... of the box; true when the box went away.
    static bool AnswerMessageBox(HWND box, int buttonId, DWORD timeoutMs = 5000);

    // Pixels of a window as the screen shows them (the main window is brought to the top
    // first). What the program draws reaches the screen a moment later: poll for a change.
    // Rows top-down; empty on failure.
    struct Capture {
        int width = 0;
        int height = 0;
        std::vector<COLORREF> pixels; // COLORREF order (0x00BBGGRR)
        COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
        size_t Count(const std::function<bool(COLORREF)>& pred) const;
    };
    Capture CaptureWindow(HWND hWnd) const;
    Capture CaptureControl(int id) const { return CaptureWindow(Control(id)); }
    // Saves the main window as a 24-bit BMP in ArtifactsFolder(); returns the path or "".
    std::wstring SaveScreenshot(const std::wstring& name) const;
    static bool SaveBmp(const Capture& capture, const std::wstring& path);

    // Polls pred every 20 ms until it holds or timeoutMs passed.
    static bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs);

private:
    HWND FindMainWindow() const;

    PROCESS_INFORMATION m_pi{};
    HWND m_hMain = nullptr;
    std::string m_strError;
};
