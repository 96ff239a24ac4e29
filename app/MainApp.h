#pragma once
// CMainApp: the application object. It prepares the data folder with its "temp" folder,
// writes the program's own TrueType font from its resources and registers it privately for
// this process (so that the dialog templates get their face), creates the bold font the pages
// use, and makes the single-document template of the main window. When the object goes at the
// end of the process it removes the private font again and deletes its file.
//
// The one object is `theApp`, constructed before the entry point; TheApp() returns it.
// The pages use m_fontBold and m_strModuleFolder. User-interface thread only.
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Font.h"

class CMainApp : public CApplication
{
public:
    CMainApp();
    ~CMainApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Writes each font of the string resources ids ("face|file name"), at most 10, until an id
    // 0, into folder and registers it privately, unless its face is installed already.
    static void InstallFontResources(const std::wstring& folder, const UINT* ids);
    // Unregisters and deletes every file InstallFontResources wrote.
    static void RemoveFontResources();
    // Writes the "RT_BIN" resource id of the program to path (replacing any file); nonzero
    // when all its bytes were written.
    static BOOL WriteResourceToFile(const std::wstring& path, UINT id);
    // The face names of the installed font families (ANSI character set); returns the count.
    static int EnumFontFaces(std::vector<std::wstring>& faces);
    // Creates each folder along path (at most 255 characters; a longer path creates nothing).
    static void CreateFolderPath(const std::wstring& path);

    std::wstring m_strModuleFolder;   // folder of the program file, no trailing backslash
    std::wstring m_strDataFolder;     // common application data folder\program name\ (or empty)
    std::wstring m_strRegistryKey;    // the company key for per-user settings (nothing is stored)
    CFont m_fontBold;                 // bold 9-point font of the dialog face
};

extern CMainApp theApp;
inline CMainApp& TheApp()
{
    return theApp;
}

// The font files InstallFontResources wrote, in order.
extern std::vector<std::wstring> g_fontFiles;
