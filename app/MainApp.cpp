#include "app/MainApp.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "app/FolderPath.h"
#include "app/MainDoc.h"
#include "app/MainForm.h"
#include "app/MainFrm.h"
#include "text/SplitText.h"
#include "resources/Resource.h"
#include "ui/DocTemplate.h"
#include "ui/Gdi.h"

// The list is defined first so that it still exists when the application object, which
// empties it at the end of the process, is destroyed.
std::vector<std::wstring> g_fontFiles;
CMainApp theApp;

namespace
{
constexpr size_t kModulePathChars = 1024;
constexpr int kMaxFontIds = 10;

std::wstring ModulePath()
{
    wchar_t path[kModulePathChars] = L"";
    DWORD len = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(kModulePathChars));
    if (len == 0 || len >= kModulePathChars)
        return std::wstring();
    return std::wstring(path, len);
}

// The file can be opened for reading (and is closed again at once).
bool FileIsReadable(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The rich-edit library, from the system folder only (never from the program's folder or
// the current directory).
bool LoadRichEditLibrary()
{
    wchar_t system[MAX_PATH] = L"";
    UINT len = GetSystemDirectoryW(system, MAX_PATH);
    if (len == 0 || len >= MAX_PATH)
        return false;
    std::wstring path = std::wstring(system, len) + L"\\riched20.dll";
    return LoadLibraryW(path.c_str()) != nullptr;
}

int CALLBACK CollectFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param)
{
    reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(lf->lfFaceName);
    return 1;
}
}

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
    m_strDataFolder.clear();
}

BOOL CMainApp::InitInstance()
{
    // 1. The data folder: common application data, then the program file's name.
    wchar_t common[MAX_PATH] = L"";
    m_strDataFolder.clear();
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
    {
        std::wstring path = ModulePath();
        size_t slash = path.rfind(L'\\');
        std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.resize(dot);
        m_strDataFolder = std::wstring(common) + L"\\" + name + L"\\";
    }

    // 2. The application's name is the main window's title.
    m_strAppName = LoadResourceString(IDS_APP_TITLE);

    // 3. The temp folder (this makes the data folder as well).
    CreateFolderPath(m_strDataFolder + L"\\temp\\");

    // 4.-6. Common controls, the base, the rich-edit library.
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    if (!CApplication::InitInstance())
        return FALSE;
    if (!LoadRichEditLibrary())
        return FALSE;

    // 7. The company key (the program stores nothing under it itself).
    m_strRegistryKey = L"Harlun Electronics";

    // 8.-10. The program's font, then the bold font of its face.
    const UINT fontIds[] = {IDS_FONT_NGC, 0};
    InstallFontResources(m_strDataFolder, fontIds);
    std::vector<std::wstring> parts;
    SplitText(LoadResourceString(IDS_FONT_NGC), parts);
    int logPixelsY = 96;
    {
        CScopedGetDC screen(nullptr);
        if (screen)
            logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
    }
    m_fontBold.Create(-MulDiv(9, logPixelsY, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_ROMAN | FIXED_PITCH,
                      parts.front().c_str());

    // 11.-13. The document template, then the new document with its frame and form.
    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, [] { return std::unique_ptr<CDocument>(new CMainDoc); },
        [] { return std::unique_ptr<CFrameWindow>(new CMainFrm); },
        [] { return std::unique_ptr<CFormView>(new CMainForm); }));
    if (!ProcessShellCommand())
        return FALSE;
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        UpdateWindow(m_pMainWnd->m_hWnd);
    return TRUE;
}

int CMainApp::ExitInstance()
{
    return CApplication::ExitInstance();
}

void CMainApp::InstallFontResources(const std::wstring& folder, const UINT* ids)
{
    g_fontFiles.clear();
    if (!ids)
        return;
    std::vector<std::wstring> installed;
    EnumFontFaces(installed);
    for (int n = 0; n < kMaxFontIds && ids[n] != 0; ++n)
    {
        std::vector<std::wstring> parts;
        if (SplitText(LoadResourceString(ids[n]), parts) != 2)
            continue;
        bool present = false;
        for (const std::wstring& face : installed)
        {
            if (CompareStringOrdinal(face.c_str(), -1, parts[0].c_str(), -1, TRUE) == CSTR_EQUAL)
            {
                present = true;
                break;
            }
        }
        if (present)
            continue;
        std::wstring path = folder + L"\\" + parts[1];
        WriteResourceToFile(path, ids[n]);
        if (FileIsReadable(path))
            AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
        g_fontFiles.push_back(path);
    }
}

void CMainApp::RemoveFontResources()
{
    for (const std::wstring& path : g_fontFiles)
    {
        if (FileIsReadable(path))
            RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
        DeleteFileW(path.c_str());
    }
    g_fontFiles.clear();
}

BOOL CMainApp::WriteResourceToFile(const std::wstring& path, UINT id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"RT_BIN");
    if (!info)
        return FALSE;
    HGLOBAL loaded = LoadResource(module, info);
    DWORD size = SizeofResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return FALSE;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    if (!CloseHandle(file))
        ok = FALSE;
    return ok;
}

int CMainApp::EnumFontFaces(std::vector<std::wstring>& faces)
{
    faces.clear();
    CScopedGetDC screen(nullptr);
    if (!screen)
        return 0;
    LOGFONTW lf{};
    lf.lfCharSet = ANSI_CHARSET;
    EnumFontFamiliesExW(screen, &lf, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
    return static_cast<int>(faces.size());
}

void CMainApp::CreateFolderPath(const std::wstring& path)
{
    // Folders that exist already make CreateDirectoryW fail; that is expected.
    for (const std::wstring& step : FolderPathSteps(path))
        CreateDirectoryW(step.c_str(), nullptr);
}
