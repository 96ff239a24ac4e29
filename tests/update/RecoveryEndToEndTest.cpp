// The firmware page's recovery of a controller that answers no search, in the real program
// driven from outside, against the simulated controller and its boot loader on a virtual COM
// pair: COM82 is the program's end, COM83 the controller's. Nothing is connected while the
// recovery runs; the port is typed beside the button, the file chosen in the open-file dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/AppUnderTest.h"
#include "tests/support/BootLoaderBytes.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/TestText.h"
#include "tests/update/FileDialogDriver.h"
#include "tests/update/UpdateEndToEndFixture.h"
#include "tests/update/UpgradeDriver.h"
#include "text/SafeFormat.h"

namespace {

constexpr int kAppPort = 82;
constexpr int kSimPort = 83;
constexpr uint8_t kSimModel = CControllerModel::kDefaultModelCode;
using BootLoaderBytes::kEntryRequest;
using BootLoaderBytes::OnlyEntryRequests;

using Bytes = std::vector<uint8_t>;

class RecoveryEndToEnd : public UpdateE2E::UpdateEndToEnd {
protected:
    RecoveryEndToEnd() : UpdateEndToEnd(kAppPort, kSimPort, L"recovery-", L"tavro-recovery-e2e") {}

    // An image of these payloads for the simulated model, written to a file; its blocks.
    std::wstring WriteImage(const std::wstring& name, const std::vector<size_t>& payloads, std::vector<Bytes>& blocks)
    {
        const Bytes content =
            FirmwareImageBuilder::Make(payloads, kSimModel, 0x5EC0u + uint32_t(payloads.size()), &blocks);
        const std::wstring path = m_folder + L"\\" + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(h);
        m_files.push_back(path);
        // A controller that knows when its application is whole stays in its boot loader until then.
        uint32_t stream = 0;
        for (const Bytes& b : blocks) stream += uint32_t(b.size());
        m_sim.Model([stream](CControllerModel& m) {
            m.SetBootImageBytes(stream);
            m.SetBootReadTimeoutMs(500);
        });
        return path;
    }

    // The recovery's button shows with the page (nothing is connected).
    void ShowFirmwarePage()
    {
        HWND tab = m_app.Control(IDC_TAB_MAIN);
        PostMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
        PostMessageW(tab, WM_KEYUP, VK_RIGHT, 0);
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsVisible(IDC_FIRMWARE_BUTTON_RECOVER); }, 3000));
    }

    // Types the port, presses the recovery button, chooses the file and waits for the question.
    HWND AskRecovery(const std::wstring& port, const std::wstring& path)
    {
        EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_RECOVER));
        EXPECT_TRUE(m_app.SetText(IDC_FIRMWARE_COMBO_RECOVERPORT, port));
        HWND dlg = FileDialogDriver::Open(m_app, IDC_FIRMWARE_BUTTON_RECOVER);
        EXPECT_NE(dlg, nullptr) << "no open-file dialog";
        if (dlg == nullptr) return nullptr;
        EXPECT_TRUE(FileDialogDriver::Choose(dlg, path)) << FileDialogDriver::Describe(dlg);
        HWND box = m_app.FindMessageBox(10000);
        EXPECT_NE(box, nullptr) << "the recovery asked nothing";
        if (box != nullptr) {
            EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_RECOVER_CONFIRM"));
        }
        return box;
    }

};

} // namespace

// An upload cut short leaves the controller in its boot loader, where no search finds it; the
// recovery on its port writes every block, and the controller then answers with its new version.
TEST_F(RecoveryEndToEnd, AnUploadCutShortIsRecoveredAndAConnectShowsTheNewVersion)
{
    using R = SimBootReply;
    std::vector<Bytes> blocks;
    const std::wstring path = WriteImage(L"recover.bin", {200, 200, 200, 200, 200, 90}, blocks);
    m_sim.SetFirmwareVersion(2, 5, 6, 1);
    // The entry request and the first block accepted, the second refused five times.
    m_sim.SetBootScript(
        {R::Acknowledge(), R::Acknowledge(), R::Refusal(), R::Refusal(), R::Refusal(), R::Refusal(), R::Refusal()});
    StartApp();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Connected(); }, 15000)) << "not connected";
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_RECOVER)) << "a controller that answers is upgraded with Upgrade";
    ShowFirmwarePage();
    HWND browse = FileDialogDriver::Open(m_app, IDC_FIRMWARE_BUTTON_BROWSE);
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(FileDialogDriver::Choose(browse, path)) << FileDialogDriver::Describe(browse);
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START); }, 5000));
    ASSERT_TRUE(UpgradeDriver::Confirm(m_app));
    HWND failed = m_app.FindMessageBox(20000);
    ASSERT_NE(failed, nullptr) << "the cut upload was not reported";
    EXPECT_EQ(CAppUnderTest::TextOf(failed), LangCaption(L"IDS_FWMSG_UPLOAD_FAILED"));
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(failed, IDOK));
    ASSERT_TRUE(m_sim.InBootLoader());

    // Disconnected, the firmware page can be chosen and offers the recovery.
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_RECOVER); }, 5000));
    EXPECT_TRUE(m_app.IsEnabled(IDC_TAB_MAIN));
    m_sim.SetBootScript({});
    m_sim.Model([](CControllerModel& m) { m.SetFirmwareAfterUpgrade(2, 6, 0, 3); });
    m_sim.ClearRecords();
    HWND box = AskRecovery(AppPortName(), path);
    ASSERT_NE(box, nullptr);
    const std::wstring question = CAppUnderTest::MessageBoxText(box);
    EXPECT_NE(question.find(L"0x38"), std::wstring::npos) << Narrow(question);
    EXPECT_NE(question.find(L"COM82"), std::wstring::npos) << Narrow(question);
    EXPECT_NE(question.find(path), std::wstring::npos) << Narrow(question);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDYES));
    // Locked as during an upload: Connect and the rest cannot reach the port.
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return !IsWindowEnabled(m_app.Form()); }, 3000));

    ASSERT_TRUE(m_sim.WaitForBootBlocks(blocks.size(), 30000));
    EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);
    const Bytes raw = m_sim.RawBytes();
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), kEntryRequest) << "the first bytes on the line";
    // The form looks for the restarted controller on that port and tells both versions.
    HWND done = m_app.FindMessageBox(45000);
    ASSERT_NE(done, nullptr) << "the recovery's end was not reported";
    EXPECT_EQ(CAppUnderTest::TextOf(done), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
    const std::wstring shown = CAppUnderTest::MessageBoxText(done);
    EXPECT_NE(shown.find(L"2.6.0.3"), std::wstring::npos) << Narrow(shown);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(done, IDOK));
    EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET)) << "connected again";
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), Widen(CControllerModel::kDefaultModelName) + L"  V2.6. 0 3");

    // A Connect of its own after a disconnect finds it with the new version as well.
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.IsEnabled(IDC_BUTTON_FACTORYRESET); }, 5000));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_BUTTON_CONNECT); }, 5000));
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_CONNECT));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Connected(); }, 15000)) << "not connected";
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), Widen(CControllerModel::kDefaultModelName) + L"  V2.6. 0 3");
}

// Nothing answers, or a device that is no boot loader: the recovery ends told within the silence
// watch, and the line carried nothing but entry requests. No to the question sends nothing.
TEST_F(RecoveryEndToEnd, NoBootLoaderAnsweringEndsToldWithNothingButEntryRequestsSent)
{
    struct Case {
        const char* name;
        bool off;       // switched off: nothing reads the line
        uint8_t answer; // else the byte that answers the entry request
    };
    const Case cases[] = {{"switched off", true, 0}, {"answers another byte", false, 0x3F}};
    std::vector<Bytes> blocks;
    const std::wstring path = WriteImage(L"foreign.bin", {16, 16}, blocks);
    StartApp();
    ShowFirmwarePage();

    // No: nothing is sent.
    HWND no = AskRecovery(AppPortName(), path);
    ASSERT_NE(no, nullptr);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(no, IDNO));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_RECOVER); }, 3000));
    EXPECT_TRUE(m_sim.RawBytes().empty()) << CSimulatorPort::Hex(m_sim.RawBytes());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.PowerOn();
        m_sim.LeaveBootLoader();
        m_sim.SetBootScript({SimBootReply::Refusal(c.answer)});
        if (c.off) m_sim.PowerOff();
        m_sim.ClearRecords();
        HWND box = AskRecovery(AppPortName(), path);
        ASSERT_NE(box, nullptr);
        const DWORD start = GetTickCount();
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDYES));
        HWND told = m_app.FindMessageBox(25000);
        const DWORD elapsed = GetTickCount() - start;
        ASSERT_NE(told, nullptr) << "the recovery's end was not reported";
        EXPECT_EQ(CAppUnderTest::TextOf(told), LangCaption(L"IDS_FWMSG_RECOVER_NO_BOOT_LOADER"));
        const std::wstring shown = CAppUnderTest::MessageBoxText(told);
        EXPECT_NE(shown.find(BodyOf(SafeFormat(Lang(L"IDS_FWMSG_RECOVER_NO_BOOT_LOADER"), {L"COM82", L"COM82"}))),
                  std::wstring::npos)
            << Narrow(shown);
        size_t entries = 0;
        EXPECT_TRUE(OnlyEntryRequests(m_sim.RawBytes(), entries)) << CSimulatorPort::Hex(m_sim.RawBytes());
        EXPECT_TRUE(m_sim.BootBlocks().empty());
        // Told within the watch of 41 ticks of 250 ms.
        EXPECT_LT(elapsed, 20000u);
        if (c.off) {
            EXPECT_GE(entries, 30u);
            EXPECT_GE(elapsed, 9000u);
        } else {
            EXPECT_GE(entries, 1u);
            EXPECT_LT(elapsed, 8000u);
        }
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(told, IDOK));
        ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.IsEnabled(IDC_FIRMWARE_BUTTON_RECOVER); }, 3000));
        EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
        EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_CONNECT));
    }
}
