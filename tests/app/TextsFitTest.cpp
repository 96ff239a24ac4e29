// Every text of every shipped language file, put into the control it belongs to in the real
// dialog templates (the program's resources compiled in, its font registered as the program
// registers it), must fit that control: measured with the control's own font as the control
// draws it. A text wider than its button or taller than its label would show cut off.
// The same at the display scales of 150 % and 200 % (a run each, scripts/dpi-run.sh): the
// process is per-monitor aware as the program is, so its dialogs are made for the scale.
#include "base/ScopedFontMemResource.h"
#include "base/ScopedGetDC.h"
#include "base/ScopedSelect.h"
#include "resources/Resource.h"
#include "text/LangText.h"
#include "text/LanguageKeys.h"
#include "tests/support/TestText.h"
#include "tests/support/HostWindow.h"
#include "ui/Dpi.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Measures language texts against live controls created from the dialog templates. The resource
// headers turn a key's name into a control id, the id finds the control in one of three dialogs,
// and Fits compares the text's extent with the control's client area. The font, host window and
// dialogs are static, created once for the suite in that order and shared by its tests. The global
// g_strLangFile selects the language being read, so it is set before the texts are fetched and
// cleared at the end.
std::string SourceDir()
{
    char source[1024] = "";
    GetEnvironmentVariableA("TAVRO_SOURCE_DIR", source, sizeof source);
    return source;
}

std::wstring DosPath(const std::string& unixPath)
{
    std::wstring p = L"Z:";
    for (char c : unixPath) p += c == '/' ? L'\\' : wchar_t(c);
    return p;
}

// The numeric control ids of the resource headers, by name.
std::map<std::wstring, int> ControlIds()
{
    std::map<std::wstring, int> ids;
    // Only decimal IDC_ defines are taken: group 1 is the name, group 2 the number. A header that
    // cannot be opened adds nothing, which leaves its keys without a control.
    const std::regex define(R"(^#define\s+(IDC_\w+)\s+(\d+))");
    for (const char* header : {"MainFormIds.h", "PageDefIds.h", "PageUpdateIds.h"}) {
        std::ifstream in(SourceDir() + "/resources/" + header);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, define)) {
                const std::string name = m[1].str();
                ids[std::wstring(name.begin(), name.end())] = std::stoi(m[2].str());
            }
    }
    return ids;
}

// TRUE for WM_INITDIALOG keeps the default focus handling, and FALSE for the rest leaves messages
// to the dialog manager. None of the program's page code runs, so the controls stay as the
// template made them.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG;
}

// One text that did not fit; both numbers are pixels of the dimension named by what, which points
// to a string literal and needs no freeing.
struct Misfit {
    std::string key;
    int needed;
    int available;
    const char* what;
};

class TextsFit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CDpi::MakeProcessPerMonitorAware();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        // The program's font, registered for this process from its resource as the program does.
        HMODULE self = GetModuleHandleW(nullptr);
        HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(IDR_FONT_NGC), L"RT_BIN");
        if (res) {
            DWORD fonts = 0;
            s_hFont.Reset(AddFontMemResourceEx(LockResource(LoadResource(self, res)), SizeofResource(self, res),
                                               nullptr, &fonts));
        }
        s_host.Create(L"", WS_POPUP, 0, 0, 1200, 900);
        for (int id : {IDD_MAINFORM, IDD_PAGEDEF, IDD_PAGEUPDATE})
            s_dialogs.push_back(CreateDialogParamW(self, MAKEINTRESOURCEW(id), s_host.Handle(), &PlainDialogProc, 0));
    }
    static void TearDownTestSuite()
    {
        for (HWND d : s_dialogs)
            if (d) DestroyWindow(d);
        s_dialogs.clear();
        s_host.Destroy();
        s_hFont.Close();
        g_strLangFile.clear();
    }

    // Searches the dialogs in creation order, so the first one holding the id wins. Null means
    // that no dialog has it.
    static HWND Control(int id)
    {
        for (HWND d : s_dialogs)
            if (HWND c = d ? GetDlgItem(d, id) : nullptr) return c;
        return nullptr;
    }

    // Whether text fits ctl; needed/available in pixels of the dimension that does not fit.
    static bool Fits(HWND ctl, const std::wstring& text, int& needed, int& available, const char*& what)
    {
        RECT client{};
        GetClientRect(ctl, &client);
        wchar_t cls[32] = L"";
        GetClassNameW(ctl, cls, 32);
        const LONG style = GetWindowLongW(ctl, GWL_STYLE);
        CScopedGetDC dc(ctl);
        // A control's DC does not come with the control's font selected, so it is selected here.
        // Being declared after dc, this object ends first and restores the old font before the DC
        // is released.
        CScopedSelect font(dc, reinterpret_cast<HFONT>(SendMessageW(ctl, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const bool button = _wcsicmp(cls, L"Button") == 0;
        // The low style bits mean different things for each window class, so kind is used only
        // together with button.
        const UINT kind = UINT(style & BS_TYPEMASK);
        const bool box = button && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                                    kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE);
        const bool group = button && kind == BS_GROUPBOX;
        // What the control keeps for itself beside its text.
        int margin = 0;
        // The margin is taken off the client width before measuring. For a push button with a 2
        // pixel edge it is 2 * (2 + 1) = 6, so a 75 pixel wide button has 69 for its text.
        if (box)
            margin = GetSystemMetrics(SM_CXMENUCHECK) + tm.tmAveCharWidth / 2 + 1;
        else if (group)
            margin = 2 * tm.tmAveCharWidth;
        else if (button)
            margin = 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
        // SS_LEFT is zero, so it can be recognised only by comparing the masked type, not by
        // testing a bit.
        const bool wraps = (!button && (style & SS_TYPEMASK) == SS_LEFT) || (button && (style & BS_MULTILINE));
        // DT_CALCRECT draws nothing and only resizes r. Without DT_NOPREFIX an "&" marks the next
        // letter's underline and takes no width of its own.
        UINT flags = DT_CALCRECT | ((style & SS_NOPREFIX) && !button ? DT_NOPREFIX : 0);
        RECT r{0, 0, client.right - margin, 0};
        DrawTextW(dc, text.c_str(), int(text.size()), &r, flags | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
        available = client.right - margin;
        needed = r.right;
        what = "wide";
        // This also catches wrapped text: DT_WORDBREAK breaks between words, so a single word
        // wider than the control widens r beyond the space given.
        if (needed > available) return false;
        // Height matters only where text can run onto more lines; a group box's caption sits on
        // its frame, so its client height says nothing about the fit.
        if (wraps && !group) {
            needed = r.bottom;
            available = client.bottom;
            what = "tall";
            if (needed > available) return false;
        }
        return true;
    }

    static CHostWindow s_host;
    static CScopedFontMemResource s_hFont;
    static std::vector<HWND> s_dialogs;
};

CHostWindow TextsFit::s_host;
CScopedFontMemResource TextsFit::s_hFont;
std::vector<HWND> TextsFit::s_dialogs;

// A run for a scale (TAVRO_EXPECTED_DPI) checks the texts at that scale, not at another.
TEST_F(TextsFit, RunsAtTheScaleItWasStartedFor)
{
    char expected[16] = "";
    if (!GetEnvironmentVariableA("TAVRO_EXPECTED_DPI", expected, sizeof expected))
        GTEST_SKIP() << "started for no scale";
    EXPECT_EQ(CDpi::ForSystem(), UINT(std::atoi(expected)));
    ASSERT_NE(s_dialogs.front(), nullptr);
    EXPECT_EQ(CDpi::ForWindow(s_dialogs.front()), UINT(std::atoi(expected)));
}

TEST_F(TextsFit, EveryTextOfEveryShippedLanguageFitsItsControl)
{
    ASSERT_NE(s_hFont, nullptr) << "the program's font was not registered";
    for (HWND d : s_dialogs) ASSERT_NE(d, nullptr) << "a dialog template was not created";
    // The language keys double as control names, which is why the header defines can be looked up
    // by key.
    const std::map<std::wstring, int> ids = ControlIds();
    ASSERT_FALSE(ids.empty()) << "no control ids read (TAVRO_SOURCE_DIR)";
    for (const char* language : {"Korean", "English"}) {
        SCOPED_TRACE(language);
        g_strLangFile = DosPath(SourceDir() + "/language/utility/" + language + ".ini");
        std::vector<Misfit> misfits;
        int checked = 0;
        for (const wchar_t* key : kLanguageKeys) {
            // Keys that name no control, such as message texts, find no id and are skipped below.
            const auto id = ids.find(key);
            HWND ctl = id == ids.end() ? nullptr : Control(id->second);
            const std::wstring text = LangText(key);
            // Patterns are filled at run time (their width is the filled text's).
            if (!ctl || text.empty() || text.find(L'%') != std::wstring::npos) continue;
            // Counts the texts really measured, so that a run in which nearly all were skipped
            // fails instead of passing without having tested anything.
            ++checked;
            int needed = 0, available = 0;
            const char* what = "";
            if (!Fits(ctl, text, needed, available, what))
                misfits.push_back({Narrow(key) + " \"" + Narrow(text) + "\"", needed, available, what});
        }
        EXPECT_GT(checked, 30) << "too few texts matched their controls";
        // Misfits are reported after the loop with a non-fatal failure, so one run lists them all
        // for both languages.
        for (const Misfit& m : misfits)
            ADD_FAILURE() << m.key << " is too " << m.what << ": " << m.needed << " px for " << m.available << " px";
    }
}

// The status texts of the connection targets, filled with a typical server address, fit the
// status line on its one line.
TEST_F(TextsFit, TargetStatusTextsFitTheStatusLineWithATypicalAddress)
{
    HWND status = Control(IDC_STATIC_STATUS);
    ASSERT_NE(status, nullptr);
    const wchar_t* const keys[] = {
        L"IDS_MSG_CONNECT_TARGET",         L"IDS_MSG_CONNECTING",          L"IDS_MSG_TARGET_NEEDS_PORT",
        L"IDS_MSG_TARGET_INVALID",         L"IDS_MSG_TARGET_MISSING",      L"IDS_MSG_TARGET_IN_USE",
        L"IDS_MSG_TARGET_REFUSED",         L"IDS_MSG_TARGET_NO_RESOURCES", L"IDS_MSG_TARGET_HOST_NOT_FOUND",
        L"IDS_MSG_TARGET_CONNECT_REFUSED", L"IDS_MSG_TARGET_NO_ANSWER",    L"IDS_MSG_TARGET_NOT_COM_PORT_SERVER",
        L"IDS_MSG_TARGET_SILENT",
    };
    for (const char* language : {"Korean", "English"}) {
        SCOPED_TRACE(language);
        g_strLangFile = DosPath(SourceDir() + "/language/utility/" + language + ".ini");
        for (const wchar_t* key : keys) {
            const std::wstring text = LangFormat(key, {L"192.168.100.200:4001"});
            ASSERT_FALSE(text.empty()) << Narrow(key);
            int needed = 0, available = 0;
            const char* what = "";
            EXPECT_TRUE(Fits(status, text, needed, available, what))
                << Narrow(key) << " \"" << Narrow(text) << "\" is too " << what << ": " << needed << " px for "
                << available << " px";
        }
    }
}

} // namespace
