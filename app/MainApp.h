#pragma once
// CMainApp: the application object. It registers the program's own TrueType font from its
// resources, in memory and for this process only (so that the dialog templates get their
// face), creates the bold font the pages use, and makes the single-document template of the
// main window. When the object goes at the end of the process it removes the private font
// again. Nothing is written to disk: a font file in a folder that every user can write to
// could be swapped or redirected by another user.
//
// The one object is `theApp`, constructed before the entry point; TheApp() returns it.
// The pages use m_fontBold and m_strModuleFolder. User-interface thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "base/ScopedFontMemResource.h"
#include "ui/Application.h"
#include "ui/Font.h"

class CMainApp : public CApplication {
public:
    CMainApp();
    ~CMainApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Registers the "RT_BIN" font resource of each id, at most 10, until an id 0, from memory
    // as a private font of this process, unless the face its string resource names is installed
    // already. Every registration is kept in g_fontHandles.
    static void InstallFontResources(const UINT* ids);
    // Removes every font InstallFontResources registered.
    static void RemoveFontResources();
    // Whether a font family of that face is installed for the ANSI character set (the letter
    // case does not matter). Only that face is enumerated: listing every family of the system
    // costs tens of milliseconds under Wine, with the faces' data kept afterwards.
    static bool IsFaceInstalled(const std::wstring& face);

    std::wstring m_strModuleFolder; // folder of the program file, no trailing backslash
    std::wstring m_strRegistryKey;  // the company key for per-user settings (nothing is stored)
    CFont m_fontBold;               // bold 9-point font of the dialog face
};

extern CMainApp theApp;
inline CMainApp& TheApp()
{
    return theApp;
}

// The fonts InstallFontResources registered (handles of AddFontMemResourceEx), in order.
extern std::vector<CScopedFontMemResource> g_fontHandles;
