// The program's font registered from its resource, in memory: with the resource of
// ProgramFontTest.rc, whose face no system has installed.
#include "app/MainApp.h"
#include "base/ScopedGdiObj.h"
#include "base/ScopedMemDC.h"
#include "base/ScopedSelect.h"
#include "resources/Resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const wchar_t kNanumFace[] = L"\uB098\uB214\uACE0\uB515\uCF54\uB529"; // 나눔고딕코딩

// The face GDI realises for a font asked for by this name.
std::wstring RealisedFace(const wchar_t* name)
{
    CScopedMemDC dc(CreateCompatibleDC(nullptr));
    CScopedGdiObj<HFONT> font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                          name));
    CScopedSelect selected(dc, font);
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    return face;
}

} // namespace

TEST(ProgramFont, IsRegisteredFromMemoryWhenItsFaceIsNotInstalledAndRemovedAgain)
{
    const UINT ids[] = {IDS_FONT_NGC, 0};
    CMainApp::InstallFontResources(ids);
    ASSERT_EQ(g_fontHandles.size(), 1u) << "the resource was not registered";
    EXPECT_NE(g_fontHandles[0], nullptr);
    // The registered font serves its family's name, as the dialog templates ask for it.
    EXPECT_EQ(RealisedFace(kNanumFace), kNanumFace);
    CMainApp::RemoveFontResources();
    EXPECT_TRUE(g_fontHandles.empty());
}

TEST(ProgramFont, IdsWithoutAFontOrAFaceRegisterNothing)
{
    const UINT noFont[] = {202, 0}; // a face text, but no font resource of that id
    CMainApp::InstallFontResources(noFont);
    EXPECT_TRUE(g_fontHandles.empty());
    const UINT noFace[] = {IDS_APP_TITLE, 0}; // no text of that id here at all
    CMainApp::InstallFontResources(noFace);
    EXPECT_TRUE(g_fontHandles.empty());
    CMainApp::InstallFontResources(nullptr);
    EXPECT_TRUE(g_fontHandles.empty());
    const UINT none[] = {0};
    CMainApp::InstallFontResources(none);
    EXPECT_TRUE(g_fontHandles.empty());
}

TEST(ProgramFont, AFaceCountsAsInstalledWhenTheSystemHasItInAnyLetterCase)
{
    // The face GDI realises for the default GUI font is installed whatever it is called here.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_NE(face[0], L'\0');
    std::wstring upper = face;
    CharUpperW(&upper[0]);
    EXPECT_TRUE(CMainApp::IsFaceInstalled(face)) << face;
    EXPECT_TRUE(CMainApp::IsFaceInstalled(upper)) << upper;
    // The test resource's face is installed nowhere; an empty name or one too long for a
    // font's face is no installed face either.
    EXPECT_FALSE(CMainApp::IsFaceInstalled(L"TavroFaceNoSystemHas"));
    EXPECT_FALSE(CMainApp::IsFaceInstalled(L""));
    EXPECT_FALSE(CMainApp::IsFaceInstalled(std::wstring(LF_FACESIZE, L'A')));
}
