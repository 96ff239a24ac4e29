/*
 * Keeps the application object reachable through a file-level pointer and drives its life from
 * start-up to exit code. RunApplication stores the show command before InitInstance, because
 * ProcessShellCommand needs it to open the first document. The templates own the frames, so
 * m_pMainWnd is a borrowed pointer.
 */
#include "ui/Application.h"

#include "ui/DocTemplate.h"
#include "ui/FrameWindow.h"
#include "ui/MessageLoop.h"

namespace {
CApplication* g_pApplication = nullptr;
}

CApplication::CApplication()
{
    g_pApplication = this;
    m_hInstance = GetModuleHandleW(nullptr);
}

CApplication::~CApplication()
{
    // Closed while Current() still answers, so code that runs as the windows go away can reach the
    // application.
    CloseAllDocuments();
    if (g_pApplication == this) g_pApplication = nullptr;
}

CApplication* CApplication::Current()
{
    return g_pApplication;
}

BOOL CApplication::InitInstance()
{
    return TRUE;
}

int CApplication::ExitInstance()
{
    return m_nExitCode;
}

void CApplication::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate)
{
    if (docTemplate) m_templates.push_back(std::move(docTemplate));
}

BOOL CApplication::ProcessShellCommand()
{
    if (m_templates.empty()) return FALSE;
    CFrameWindow* frame = m_templates.front()->OpenNewDocument(m_nCmdShow);
    if (!frame) return FALSE;
    m_pMainWnd = frame;
    return TRUE;
}

int CApplication::Run()
{
    m_nExitCode = RunMessageLoop();
    return m_nExitCode;
}

void CApplication::CloseAllDocuments()
{
    // Cleared first, since the frame it points to dies with its template.
    m_pMainWnd = nullptr;
    m_templates.clear();
}

int RunApplication(CApplication& app, HINSTANCE instance, int nCmdShow)
{
    app.m_hInstance = instance;
    app.m_nCmdShow = nCmdShow;
    if (!app.InitInstance()) {
        // ExitInstance still runs, but its result is dropped and the exit code is 0.
        app.ExitInstance();
        return 0;
    }
    app.Run();
    return app.ExitInstance();
}

std::wstring LoadResourceString(UINT id)
{
    // With a zero buffer size LoadStringW hands out a pointer into the resource itself,
    // which is not terminated: take exactly the returned length.
    const wchar_t* text = nullptr;
    int len = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (len <= 0 || !text) return std::wstring();
    return std::wstring(text, static_cast<size_t>(len));
}
