#include "app/MainApp.h"

#include <windows.h>
#include <commctrl.h>

#include "base/ProductNames.h"
#include "app/MainDoc.h"
#include "app/MainForm.h"
#include "app/SupportLog.h"
#include "app/MainFrm.h"
#include "protocol/DebugTrace.h"
#include "text/SplitText.h"
#include "resources/Resource.h"
#include "ui/DocTemplate.h"
#include "base/ScopedGetDC.h"
#include "ui/Stopwatch.h"

// The list is defined first so that it still exists when the application object, which
// empties it at the end of the process, is destroyed.
std::vector<CScopedFontMemResource> g_fontHandles;
CMainApp theApp;

namespace {
constexpr size_t kModulePathChars = 1024;
constexpr int kMaxFontIds = 10;

std::wstring ModulePath()
{
    wchar_t path[kModulePathChars] = L"";
    DWORD len = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(kModulePathChars));
    if (len == 0 || len >= kModulePathChars) return std::wstring();
    return std::wstring(path, len);
}

// The bytes of the "RT_BIN" resource id of the program; false when there is none.
bool FindFontResource(UINT id, const void*& bytes, DWORD& size)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"RT_BIN");
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    size = SizeofResource(module, info);
    bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes != nullptr && size != 0;
}

// The debug trace of the start-up, one line per step with the performance counter's time, so
// that the steps of two processes can be laid side by side.
void TraceStartStep(const wchar_t* step)
{
    if (IsTraceWritten()) DebugTrace(L"CMainApp::InitInstance %ls at %.1f ms\n", step, CStopwatch::NowMs());
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM param)
{
    *reinterpret_cast<bool*>(param) = true;
    return 0; // one style of the family is enough
}
} // namespace

CMainApp::CMainApp()
{
    std::wstring path = ModulePath();
    size_t slash = path.rfind(L'\\');
    m_strModuleFolder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

CMainApp::~CMainApp()
{
    CloseAllDocuments();
    m_fontBold.Delete();
    RemoveFontResources();
    m_strModuleFolder.clear();
}

BOOL CMainApp::InitInstance()
{
    // The application's name is the main window's title. (No data folder: nothing of the
    // program is kept on disk while it runs.)
    // The support log first, so that it has the start-up's lines as well.
    CSupportLog::StartIfAsked();
    TraceStartStep(L"begins");
    m_strAppName = LoadResourceString(IDS_APP_TITLE);

    // Common controls and the base. (No rich-edit library: no dialog of the program has a
    // rich-edit control, and under Wine the library brings OLE, COM and Uniscribe with it.)
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    if (!CApplication::InitInstance()) return FALSE;
    TraceStartStep(L"common controls loaded");

    // The company key (the program stores nothing under it itself).
    m_strRegistryKey = TAVRO_COMPANY_NAME;

    // The program's font, then the bold font of its face.
    const UINT fontIds[] = {IDS_FONT_NGC, 0};
    InstallFontResources(fontIds);
    std::vector<std::wstring> parts;
    SplitText(LoadResourceString(IDS_FONT_NGC), parts);
    int logPixelsY = 96;
    {
        CScopedGetDC screen(nullptr);
        if (screen) logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
    }
    m_fontBold.Create(-MulDiv(9, logPixelsY, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_ROMAN | FIXED_PITCH,
                      parts.front().c_str());
    TraceStartStep(L"font registered and bold font made");

    // The document template, then the new document with its frame and form.
    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, [] { return std::unique_ptr<CDocument>(new CMainDoc); },
        [] { return std::unique_ptr<CFrameWindow>(new CMainFrm); },
        [] { return std::unique_ptr<CFormView>(new CMainForm); }));
    if (!ProcessShellCommand()) return FALSE;
    TraceStartStep(L"window made and shown");
    if (m_pMainWnd && m_pMainWnd->m_hWnd) UpdateWindow(m_pMainWnd->m_hWnd);
    TraceStartStep(L"first paint done");
    return TRUE;
}

int CMainApp::ExitInstance()
{
    return CApplication::ExitInstance();
}

void CMainApp::InstallFontResources(const UINT* ids)
{
    g_fontHandles.clear();
    if (!ids) return;
    for (int n = 0; n < kMaxFontIds && ids[n] != 0; ++n) {
        std::vector<std::wstring> parts;
        SplitText(LoadResourceString(ids[n]), parts);
        if (parts.empty() || parts[0].empty()) continue;
        if (IsFaceInstalled(parts[0])) continue;
        const void* bytes = nullptr;
        DWORD size = 0;
        if (!FindFontResource(ids[n], bytes, size)) continue;
        // The system copies the bytes; the font is private to this process and goes with it.
        DWORD fonts = 0;
        HANDLE font = AddFontMemResourceEx(const_cast<void*>(bytes), size, nullptr, &fonts);
        if (font) g_fontHandles.emplace_back(font);
    }
}

void CMainApp::RemoveFontResources()
{
    g_fontHandles.clear();
}

bool CMainApp::IsFaceInstalled(const std::wstring& face)
{
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    CScopedGetDC screen(nullptr);
    if (!screen) return false;
    LOGFONTW lf{};
    lf.lfCharSet = ANSI_CHARSET;
    face.copy(lf.lfFaceName, face.size());
    bool found = false;
    EnumFontFamiliesExW(screen, &lf, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}
