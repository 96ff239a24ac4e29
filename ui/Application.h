#pragma once
// The application object of a single-document program: one per process, constructed before
// the entry point. RunApplication (called by wWinMain) runs InitInstance, the message loop
// while InitInstance succeeded, and ExitInstance.
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

class CFrameWindow;
class CSingleDocTemplate;

class CApplication {
public:
    CApplication();
    virtual ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Nonzero to run the message loop, zero to end the program.
    virtual BOOL InitInstance();
    // The exit code of the process.
    virtual int ExitInstance();

    void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
    // The shell command of this program is always a new document: the first template makes
    // its document, frame and view; that frame becomes the main window. FALSE on failure.
    BOOL ProcessShellCommand();
    int Run();

    // The one application object (null before its construction and after its destruction).
    static CApplication* Current();

    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    std::wstring m_strAppName; // the title of the main window
    CFrameWindow* m_pMainWnd = nullptr;

protected:
    // Destroys the templates with their windows (and the objects behind them).
    void CloseAllDocuments();

private:
    std::vector<std::unique_ptr<CSingleDocTemplate>> m_templates;
    int m_nExitCode = 0;
};

// The entry point's work: InitInstance, message loop, ExitInstance. Returns the exit code.
int RunApplication(CApplication& app, HINSTANCE instance, int nCmdShow);

// A string resource of the program's module (empty when it does not exist).
std::wstring LoadResourceString(UINT id);
