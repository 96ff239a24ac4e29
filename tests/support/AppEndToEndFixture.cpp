/*
 * Sets up the serial line between the program and the simulated controller before each test, and
 * dismantles it afterwards. SetUp builds the port pair first, then the device node, then starts
 * the simulator on the far port; TearDown goes the other way round. The program runs only if the
 * test calls StartApp, and Lang then reads the language chosen in its combo box.
 */
#include "tests/support/AppEndToEndFixture.h"
#include "resources/Resource.h"

#include <cstring>

AppEndToEndFixture::AppEndToEndFixture(int appPort, int simPort, const wchar_t* screenshotPrefix)
    : m_nAppPort(appPort), m_nSimPort(simPort), m_strScreenshotPrefix(screenshotPrefix)
{
}

void AppEndToEndFixture::SetUp()
{
    m_pair = std::make_unique<CVirtualComPair>(m_nAppPort, m_nSimPort);
    ASSERT_TRUE(m_pair->IsReady()) << m_pair->Error();
    m_node = std::make_unique<CPortDeviceNode>(AppPortName());
    ASSERT_TRUE(m_node->IsRegistered());
    ASSERT_EQ(m_sim.Start(m_nSimPort, true), 1);   // every reply byte on its own, at 9600 baud
}

void AppEndToEndFixture::TearDown()
{
    if (m_app.IsRunning()) {
        // The screenshot needs the window, so it is taken before Close.
        if (HasFailure()) m_app.SaveScreenshot(m_strScreenshotPrefix + TestName());
        m_app.Close();
    }
    m_sim.Stop();
    m_node.reset();
    m_pair.reset();
}

std::wstring AppEndToEndFixture::TestName()
{
    const char* n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::wstring(n, n + strlen(n));
}

void AppEndToEndFixture::StartApp(const std::vector<std::wstring>& args)
{
    ASSERT_TRUE(m_app.Start(args)) << m_app.Error();
}

std::wstring AppEndToEndFixture::Lang(const wchar_t* key)
{
    int sel = m_app.ComboSelection(IDC_COMBO_LANGUAGE);
    if (sel < 0) return std::wstring();
    std::wstring file = CAppUnderTest::ProgramFolder() + L"\\language\\utility\\" +
                        m_app.ComboItem(IDC_COMBO_LANGUAGE, sel) + L".ini";
    std::vector<wchar_t> buf(8192);
    GetPrivateProfileStringW(L"STRING", key, L"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    std::wstring text = buf.data();
    // Two characters, backslash and n, become one line feed, so "a\nb" shrinks from four
    // characters to three.
    for (size_t p; (p = text.find(L"\\n")) != std::wstring::npos;) text.replace(p, 2, L"\n");
    return text;
}
