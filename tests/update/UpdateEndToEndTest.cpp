// The firmware page of the real program in a real window, driven from outside as a user would,
// against the simulated controller and its boot loader on a virtual COM pair. COM80 is the
// program's end (with a Ports device node so that the search lists it), COM81 the controller's.
// The system's open-file dialog is driven from outside too: the test finds it, types the path
// into its file-name box and presses Open.
#include "tests/update/UpdateEndToEndFixture.h"

using namespace UpdateE2E;

TEST_F(UpdateEndToEnd, StartsWithoutControllerWithEmptyInfoPathAndUpgradeDisabled)
{
    StartApp();
    EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_STATIC_INFO2).empty());
    EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty());
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_BUTTON_START), Lang(L"IDC_FIRMWARE_BUTTON_START"));
    EXPECT_EQ(m_app.Text(IDC_PAGEUPDATE_HEADER), Lang(L"IDC_PAGEUPDATE_HEADER"));
}

TEST_F(UpdateEndToEnd, InfoLineShowsModelAndVersionOfTheConnectedController)
{
    m_sim.SetFirmwareVersion(2, 5, 6, 1);
    StartApp();
    Connect();
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), Widen(CControllerModel::kDefaultModelName) + L"  V2.5. 6 1");
}

TEST_F(UpdateEndToEnd, BrowseStartsInTheFirmwareFolderBesideTheProgram)
{
    // The file name alone is found only if the dialog opened in that folder.
    const std::wstring sample = L"SAMPLE-for-simulator-SIM-8CH-FODN.bin";
    const std::wstring full = CAppUnderTest::ProgramFolder() + L"\\firmware\\" + sample;
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no sample image in the build";
    StartApp();
    Connect();
    ShowFirmwarePage();
    HWND dlg = OpenBrowseDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(FileDialogDriver::Choose(dlg, sample)) << FileDialogDriver::Describe(dlg);
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return !m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty(); }, 5000));
    EXPECT_EQ(_wcsicmp(m_app.Text(IDC_FIRMWARE_EDIT_PATH).c_str(), full.c_str()), 0)
        << Narrow(m_app.Text(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
}

TEST_F(UpdateEndToEnd, ValidFileEnablesUpgradeAndShowsTheReadyText)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_EQ(TextPixelsOfBar(), 0u) << "no text before a file is chosen";
    std::wstring path = WriteFile(L"valid.bin", MakeImage({256, 256, 10}, kSimModel));
    BrowseValid(path);
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
    EXPECT_EQ(MessageBox(500), nullptr) << "no message for a valid file";
    EXPECT_GT(TextPixelsOfBar(), 20u) << "the ready text is drawn across the bar";
}

TEST_F(UpdateEndToEnd, InvalidFileAfterAValidOneShowsTheErrorBoxAndForgetsTheChoice)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    const struct {
        const wchar_t* name;
        Bytes content;
    } invalid[] = {
        {L"wrong-model.bin", MakeImage({16, 16}, uint8_t(kSimModel + 1))},
        {L"short.bin",
         [] {
             Bytes b = MakeImage({16, 16}, kSimModel);
             b.erase(b.end() - 2);
             return b;
         }()},
        {L"empty.bin", Bytes{}},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(Narrow(c.name));
        BrowseValid(WriteFile(L"good.bin", MakeImage({16, 16}, kSimModel)));
        Browse(WriteFile(c.name, c.content));
        HWND box = MessageBox(5000);
        ASSERT_NE(box, nullptr) << "the file-error box";
        EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_FILE_ERROR"));
        EXPECT_NE(CAppUnderTest::MessageBoxText(box).find(LangBody(L"IDS_FWMSG_FILE_ERROR")), std::wstring::npos)
            << Narrow(CAppUnderTest::MessageBoxText(box));
        EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty());
        EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
        EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_BROWSE));
        ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    }
}

TEST_F(UpdateEndToEnd, CancelledBrowseChangesNothing)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    std::wstring path = WriteFile(L"kept.bin", MakeImage({100, 300}, kSimModel));
    BrowseValid(path);
    const size_t textBefore = TextPixelsOfBar();
    EXPECT_GT(textBefore, 20u);
    CAppUnderTest::Capture before = CaptureBar();
    HWND dlg = OpenBrowseDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(FileDialogDriver::Press(dlg, IDCANCEL));
    EXPECT_EQ(MessageBox(500), nullptr);
    ExpectIdleWithFile(path);
    EXPECT_TRUE(before.pixels == CaptureBar().pixels) << "not even the bar's text changed";
}

// The question names the file with its size and blocks, the model it is for and the controller
// with its firmware; No sends nothing, not even the entry request, and keeps the connection.
TEST_F(UpdateEndToEnd, TheUpgradeQuestionNamesFileAndControllerAndItsNoSendsNothing)
{
    const std::wstring path = PrepareUpload({256, 256, 10}, {});
    HWND box = AskUpgrade();
    ASSERT_NE(box, nullptr);
    // 258 + 258 + 12 bytes of blocks and the trailer.
    const std::wstring text = CAppUnderTest::MessageBoxText(box);
    EXPECT_NE(text.find(BodyOf(LangFormatted(L"IDS_FWMSG_UPGRADE_CONFIRM",
                                             {path, L"0x38", ModelName(), ModelName(), L"COM80", L"2.5.6.1", 529, 3}))),
              std::wstring::npos)
        << Narrow(text);
    for (const std::wstring& part : {path, std::wstring(L"529"), std::wstring(L"0x38"), ModelName(),
                                     std::wstring(L"COM80"), std::wstring(L"2.5.6.1")})
        EXPECT_NE(text.find(part), std::wstring::npos) << Narrow(part) << " not in " << Narrow(text);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDNO));

    // A later click reaches the controller: everything before it was taken by then.
    ShowSettingsPage();
    ASSERT_TRUE(m_app.Click(IDC_BUTTON_BYPASS_ONOFF));
    ASSERT_TRUE(m_sim.WaitForFrame(0x32, 3000)) << "the BYPASS click after No was not sent";
    const Bytes raw = m_sim.RawBytes();
    EXPECT_EQ(std::search(raw.begin(), raw.end(), kEntryRequest.begin(), kEntryRequest.end()), raw.end())
        << "the entry request went out";
    EXPECT_EQ(m_sim.BootBlocks().size(), 0u);
    EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET)) << "the connection stays";
    ShowFirmwarePage();
    ExpectIdleWithFile(path);
}

TEST_F(UpdateEndToEnd, UploadSendsEveryBlockInOrderThenReconnectsAndShowsBothVersions)
{
    std::vector<Bytes> blocks;
    m_sim.SetPacing(true);
    m_sim.Model([](CControllerModel& m) { m.SetFirmwareAfterUpgrade(2, 5, 7, 0); });
    const std::wstring path = PrepareUpload({256, 256, 256, 0, 256, 256, 256, 256, 256, 77}, {}, &blocks);
    const int before = DoneWidth();
    EXPECT_EQ(before, 0);
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_EDIT_PATH));
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_FALSE(IsWindowEnabled(m_app.Form())) << "the form is locked while uploading";

    // Progress moves while the blocks go out (each block takes about 270 ms on the paced line).
    ASSERT_TRUE(m_sim.WaitForBootBlocks(5, 10000));
    const int midway = DoneWidth();
    m_app.SaveScreenshot(L"firmware-upload-midway");
    EXPECT_GT(midway, 0);

    // The upload over, the connection ends and the form waits, locked, for the restart.
    ASSERT_TRUE(m_sim.WaitForBootBlocks(blocks.size(), 20000));
    const std::wstring waiting = LangFormatted(L"IDS_MSG_UPGRADE_WAITING", {30, L"COM80"});
    EXPECT_TRUE(CAppUnderTest::WaitFor([&] { return m_app.Text(IDC_STATIC_STATUS) == waiting; }, 5000))
        << "status line: " << Narrow(m_app.Text(IDC_STATIC_STATUS));
    EXPECT_FALSE(IsWindowEnabled(m_app.Form()));

    HWND box = MessageBox(kReconnectMs);
    ASSERT_NE(box, nullptr) << "the completion box";
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
    const std::wstring shown = CAppUnderTest::MessageBoxText(box);
    EXPECT_NE(shown.find(BodyOf(
                  LangFormatted(L"IDS_FWMSG_UPLOAD_COMPLETED", {ModelName(), L"COM80", L"2.5.6.1", L"2.5.7.0"}))),
              std::wstring::npos)
        << Narrow(shown);
    EXPECT_NE(shown.find(L"2.5.6.1"), std::wstring::npos) << Narrow(shown);
    EXPECT_NE(shown.find(L"2.5.7.0"), std::wstring::npos) << Narrow(shown);

    // Byte-exact and in order: the entry request, then every block once.
    EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);
    EXPECT_EQ(m_sim.BootBlocks().size(), blocks.size());
    ExpectOnlyBootLoaderBytesAfterTheEntry();
    // Then the line was left quiet for the restart, and the identity was asked on the same port.
    const std::vector<SimFrame> frames = m_sim.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].code, 0x26);
    EXPECT_GE(frames[0].timeMs - m_sim.BootBlocks().back().timeMs, 3000.0) << "the restart was not left alone";

    // Connected again, with the new firmware on the info line and both versions in the status line.
    EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));
    EXPECT_EQ(m_app.Text(IDC_STATIC_STATUS),
              LangFormatted(L"IDS_MSG_UPGRADE_VERIFIED", {ModelName(), L"COM80", L"2.5.6.1", L"2.5.7.0"}));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), ModelName() + L"  V2.5. 7 0");
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path) << "the file is still valid for the controller";
}

// A controller that does not answer after the upload: its port alone is asked again and again
// for 30 s, then the user is told what to do, and the window is usable again.
TEST_F(UpdateEndToEnd, AControllerThatDoesNotComeBackAfterTheUploadIsToldWithinThirtySeconds)
{
    std::vector<Bytes> blocks;
    PrepareUpload({64, 64}, {}, &blocks);
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(m_sim.WaitForBootBlocks(1, 10000));
    SimFaultOptions silent;
    silent.silent = true; // the boot loader still answers; the application never
    m_sim.SetFaults(silent);
    ASSERT_TRUE(m_sim.WaitForBootBlocks(blocks.size(), 10000));
    const DWORD uploaded = GetTickCount();
    HWND box = MessageBox(60000);
    const DWORD elapsed = GetTickCount() - uploaded;
    ASSERT_NE(box, nullptr) << "the controller that did not come back was not reported";
    // The disconnect (1 s), 3 s of quiet line, 30 s of identity requests, the last one's
    // second and the close.
    EXPECT_GE(elapsed, 33000u);
    EXPECT_LE(elapsed, 45000u);
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPGRADE_NOT_BACK"));
    const std::wstring shown = CAppUnderTest::MessageBoxText(box);
    EXPECT_NE(shown.find(BodyOf(LangFormatted(L"IDS_FWMSG_UPGRADE_NOT_BACK", {L"COM80", 30}))), std::wstring::npos)
        << Narrow(shown);
    EXPECT_EQ(m_app.Text(IDC_STATIC_STATUS), LangFormatted(L"IDS_MSG_UPGRADE_NOT_BACK", {L"COM80", 30}));
    // Nothing but identity requests after the upload, one a second or so.
    const std::vector<SimFrame> frames = m_sim.Frames();
    EXPECT_GE(frames.size(), 15u);
    for (const SimFrame& f : frames) EXPECT_EQ(f.code, 0x26);
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
    EXPECT_TRUE(m_app.IsEnabled(IDC_COMBO_TARGET));
    EXPECT_FALSE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));

    // Switched off and on, it is found again as usual.
    m_sim.SetFaults(SimFaultOptions());
    Connect();
}

TEST_F(UpdateEndToEnd, FiveRefusalsOfOneBlockEndTheUploadWithTheFailureBoxAndTheConnection)
{
    using R = SimBootReply;
    const std::wstring path = PrepareUpload(
        {40, 40, 40}, {R::Acknowledge(), R::Refusal(), R::Refusal(0x13), R::Refusal(0xFF), R::Refusal(), R::Refusal()});
    ASSERT_TRUE(PressUpgrade());
    HWND box = MessageBox(15000);
    ExpectFailedBox(box);
    EXPECT_EQ(m_sim.BootBlocks().size(), 5u) << "one sending and four repeats";
    for (const SimBootBlock& b : m_sim.BootBlocks()) EXPECT_EQ(b.bytes.size(), 42u);
    ExpectDisconnected();
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path) << "reloaded while the controller was still connected";

    // A reply after the end sends nothing.
    m_sim.SendRaw({0x11});
    Sleep(1000);
    EXPECT_EQ(m_sim.BootBlocks().size(), 5u);
}

// Language files older than the failure box lack its key: the upload ends as above, and the
// box shows the program's own text.
TEST_F(UpdateEndToEnd, WithoutTheFailureKeyInTheLanguageFileARefusedUploadEndsWithTheBuiltInBox)
{
    const std::wstring folder = CAppUnderTest::ArtifactsFolder() + L"\\program-without-failure-text";
    const std::wstring languages = folder + L"\\language\\utility";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\language").c_str(), nullptr);
    CreateDirectoryW(languages.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((CAppUnderTest::ProgramFolder() + L"\\TavroUtility.exe").c_str(),
                          (folder + L"\\TavroUtility.exe").c_str(), FALSE));
    for (const wchar_t* language : {L"Korean", L"English"}) {
        const std::wstring from = CAppUnderTest::ProgramFolder() + L"\\language\\utility\\" + language + L".ini";
        const std::wstring to = languages + L"\\" + language + L".ini";
        ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE));
        ASSERT_TRUE(WritePrivateProfileStringW(L"STRING", L"IDS_FWMSG_UPLOAD_FAILED", nullptr, to.c_str()));
        wchar_t left[8] = L"";
        GetPrivateProfileStringW(L"STRING", L"IDS_FWMSG_UPLOAD_FAILED", L"", left, 8, to.c_str());
        ASSERT_STREQ(left, L"") << "the key is still in " << language;
    }

    using R = SimBootReply;
    PrepareUpload({40, 40}, {R::Acknowledge(), R::Refusal(), R::Refusal(), R::Refusal(), R::Refusal(), R::Refusal()},
                  nullptr, folder);
    ASSERT_TRUE(PressUpgrade());
    HWND box = MessageBox(15000);
    ASSERT_NE(box, nullptr) << "the upload's failure was not reported";
    EXPECT_EQ(m_sim.BootBlocks().size(), 5u);
    EXPECT_EQ(CAppUnderTest::TextOf(box), L"Firmware Upgrade Failed");
    EXPECT_EQ(CAppUnderTest::MessageBoxText(box).find(L"The firmware upgrade did not complete."), 0u)
        << Narrow(CAppUnderTest::MessageBoxText(box));
    ExpectDisconnected();
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowEnabled(m_app.Form()));
    m_app.Close();
    DeleteFileW((folder + L"\\TavroUtility.exe").c_str());
}

// Upgrade pressed while a keep-alive awaits a reply that never comes: the line never gets
// quiet, the reply time-out ends the connection, and the upload that did not start says so.
TEST_F(UpdateEndToEnd, AnUpgradeThatNeverGetsAQuietLineEndsWithTheNotStartedBox)
{
    PrepareUpload({40, 40}, {});
    SimFaultOptions faults;
    faults.silentCodes.set(0x2A);
    m_sim.SetFaults(faults);
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 5000)) << "no keep-alive";
    ASSERT_TRUE(PressUpgrade());
    HWND box = MessageBox(10000);
    ASSERT_NE(box, nullptr) << "the upload that did not start was not reported";
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_NOT_STARTED"));
    EXPECT_NE(CAppUnderTest::MessageBoxText(box).find(LangBody(L"IDS_FWMSG_UPLOAD_NOT_STARTED")), std::wstring::npos)
        << Narrow(CAppUnderTest::MessageBoxText(box));
    const Bytes raw = m_sim.RawBytes();
    EXPECT_EQ(std::search(raw.begin(), raw.end(), kEntryRequest.begin(), kEntryRequest.end()), raw.end())
        << "the entry request went out";
    EXPECT_FALSE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET)) << "the lost link ended the connection";
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(UploadEnded());
}

// A number changed on the settings page less than half a second before Upgrade: its write,
// due 500 ms after the change, would go into the boot loader's stream. It is dropped, the page
// shows the controller's value again, and the next connection reads that value anew.
TEST_F(UpdateEndToEnd, ANumberChangedJustBeforeUpgradeIsDroppedAndNeverReachesTheBootLoader)
{
    std::vector<Bytes> blocks;
    m_sim.SetPacing(true);
    PrepareUpload({256, 256, 256, 256, 256, 256, 256, 256}, {}, &blocks);
    ShowSettingsPage();
    // A click as the user gives it is written 500 ms later: the same click below counts.
    const int before = m_app.SpinPosition(IDC_SPIN_SYSTEMID);
    const int written = before + 1;
    ASSERT_TRUE(m_app.ClickSpinUp(IDC_SPIN_SYSTEMID));
    ASSERT_TRUE(m_sim.WaitForFrame(0x28, 3000)) << "the spin click was not written";
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return m_sim.Settings()[17] == written; }, 2000));
    WaitPastKeepAlive();

    // Upgrade asks first. The click and the Yes, posted together while the question is shown:
    // the program takes them in this order, the Yes before the edit's 500 ms are over, since a
    // timer comes only when no posted message waits.
    HWND question = AskUpgrade();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(m_app.ClickSpinUp(IDC_SPIN_SYSTEMID));
    ASSERT_TRUE(CAppUnderTest::AnswerMessageBox(question, IDYES));
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    EXPECT_EQ(m_app.SpinPosition(IDC_SPIN_SYSTEMID), written) << "the page shows a value the controller never got";
    ExpectCompletedWithOnly(blocks, 30000);
    EXPECT_TRUE(m_sim.FramesWithCode(0x28).empty()) << "the dropped change was written";
    EXPECT_EQ(m_sim.Settings()[17], written);

    // The controller starts its application on a quiet line; the window finds it there by
    // itself, and the connection reads its own value.
    EXPECT_TRUE(m_app.IsEnabled(IDC_BUTTON_FACTORYRESET));
    EXPECT_EQ(m_app.SpinPosition(IDC_SPIN_SYSTEMID), written);
}

TEST_F(UpdateEndToEnd, SilenceEndsTheUploadOnThe41stTickWithTheFailureBox)
{
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    PrepareUpload({50, 50}, {SimBootReply::Silence()});
    ASSERT_TRUE(PressUpgrade());
    const DWORD start = GetTickCount();
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    HWND box = MessageBox(20000);
    const DWORD elapsed = GetTickCount() - start;
    ExpectFailedBox(box);
    // 41 ticks of 250 ms from the start: 10.25 s; the 40th tick (10.0 s) keeps it running.
    EXPECT_GE(elapsed, 10100u);
    EXPECT_LE(elapsed, 14000u);
    EXPECT_TRUE(m_sim.BootBlocks().empty()) << "no reply, no block";
    ExpectOnlyBootLoaderBytesAfterTheEntry();
    ExpectDisconnected();
    CAppUnderTest::AnswerMessageBox(box, IDOK);
}

TEST_F(UpdateEndToEnd, AdapterUnpluggedDuringTheUploadEndsItWithTheFailureBox)
{
    m_sim.SetPacing(true);
    PrepareUpload({256, 256, 256, 256, 256, 256, 256, 256}, {});
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(m_sim.WaitForBootBlocks(2, 10000));
    m_node->Remove(); // the device node goes, as when the USB adapter is pulled
    CPortDeviceNode::BroadcastDeviceChange();
    HWND box = MessageBox(15000);
    ExpectFailedBox(box);
    ExpectDisconnected();
    EXPECT_LT(m_sim.BootBlocks().size(), 8u);
    CAppUnderTest::AnswerMessageBox(box, IDOK);
}

// A block longer than three seconds of line time: the keep-alive must not go into the boot
// loader's stream while the block is on the line or the boot loader thinks.
TEST_F(UpdateEndToEnd, AFourKilobyteBlockIsUploadedWithoutAKeepAliveInTheBootLoaderStream)
{
    std::vector<Bytes> blocks;
    m_sim.SetPacing(true);
    PrepareUpload({4094, 4094, 100}, {}, &blocks);
    ASSERT_TRUE(PressUpgrade());
    ExpectCompletedWithOnly(blocks, 30000);
}

TEST_F(UpdateEndToEnd, ABootLoaderThatThinksFiveSecondsBeforeItsAcknowledgeKeepsTheUpload)
{
    using R = SimBootReply;
    std::vector<Bytes> blocks;
    // The controller's own way back to its application (a quiet line after an acknowledge)
    // must not come while it thinks.
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(8000); });
    PrepareUpload({64, 64, 64}, {R::Acknowledge(), R::Acknowledge(), R::AcknowledgeAfter(5000)}, &blocks);
    ASSERT_TRUE(PressUpgrade());
    // Every block in, the thinking over: it restarts on the quiet line that follows the upload
    // as a controller does, in time for the reconnect.
    ASSERT_TRUE(m_sim.WaitForBootBlocks(blocks.size(), 20000));
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(CControllerModel::kDefaultBootIdleExitMs); });
    ExpectCompletedWithOnly(blocks, 20000);
}

// Upgrade pressed while the keep-alive's reply is still to come: the entry request waits for
// it, so the reply is taken by the link and the boot loader's first byte comes alone.
TEST_F(UpdateEndToEnd, UpgradePressedWhileAKeepAliveAwaitsItsReplyEntersTheBootLoaderAfterTheReply)
{
    std::vector<Bytes> blocks;
    m_sim.SetPacing(true);
    PrepareUpload({64, 64}, {}, &blocks);
    SimFaultOptions slow;
    slow.replyDelayMs = 400;
    m_sim.SetFaults(slow);
    ASSERT_TRUE(m_sim.WaitForFrame(0x2A, 5000)) << "no keep-alive";
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    HWND box = MessageBox(15000 + kReconnectMs);
    ASSERT_NE(box, nullptr) << "not completed";
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
    EXPECT_EQ(m_sim.AcceptedBootBlocks(), blocks);

    // The keep-alive's reply (6 bytes, 400 ms late) was on the line before the entry request.
    const std::vector<SimFrame> keepAlives = m_sim.FramesWithCode(0x2A);
    ASSERT_EQ(keepAlives.size(), 1u);
    double entryAt = -1;
    for (const SimRawChunk& c : m_sim.RawChunks())
        if (!c.bytes.empty() && c.bytes[0] == kEntryRequest[0]) {
            entryAt = c.timeMs;
            break;
        }
    ASSERT_GE(entryAt, 0) << "no entry request";
    EXPECT_GE(entryAt, keepAlives[0].timeMs + 400 + 6 * CSimulatorPort::kByteTimeMs - 1)
        << "the entry request went out before the keep-alive was answered";
    CAppUnderTest::AnswerMessageBox(box, IDOK);
}

TEST_F(UpdateEndToEnd, ClosingTheWindowAndEndingTheSessionAreRefusedWhileUploading)
{
    using R = SimBootReply;
    m_sim.SetPacing(true);
    PrepareUpload({256, 256, 256, 256, 256, 256}, {R::Acknowledge(), R::AcknowledgeAfter(1500)});
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(m_sim.WaitForBootBlocks(1, 5000));
    HWND frame = GetAncestor(m_app.Form(), GA_ROOT);
    DWORD_PTR answer = 1;
    ASSERT_NE(SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    EXPECT_EQ(answer, 0u) << "Windows may not end the session mid-upload";
    PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0); // the caption's close button, Alt+F4
    PostMessageW(frame, WM_CLOSE, 0, 0);
    Sleep(500);
    EXPECT_TRUE(IsWindow(frame)) << "closed mid-upload";
    HWND box = MessageBox(20000 + kReconnectMs);
    ASSERT_NE(box, nullptr) << "not completed";
    EXPECT_EQ(CAppUnderTest::TextOf(box), LangCaption(L"IDS_FWMSG_UPLOAD_COMPLETED"));
    CAppUnderTest::AnswerMessageBox(box, IDOK);
    ASSERT_NE(SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    EXPECT_NE(answer, 0u) << "after the upload the session may end";
}

TEST_F(UpdateEndToEnd, TwoBytesArrivingTogetherAreDiscarded)
{
    m_sim.Model([](CControllerModel& m) { m.SetBootIdleExitMs(0); });
    std::vector<Bytes> blocks;
    PrepareUpload({20, 20}, {SimBootReply::Silence()}, &blocks);
    ASSERT_TRUE(PressUpgrade());
    ASSERT_TRUE(CAppUnderTest::WaitFor([&] { return Uploading(); }, 3000));
    Sleep(300);
    // Both in one write, so that they arrive together, as a line at full speed can bring them.
    m_sim.SetPacing(false);
    m_sim.SendRaw({0x11, 0x11});
    Sleep(1000);
    EXPECT_TRUE(m_sim.BootBlocks().empty()) << "neither byte reached the page";
    EXPECT_TRUE(Uploading());
    // A single byte afterwards is taken: block 0 goes out.
    m_sim.SendRaw({0x11});
    ASSERT_TRUE(m_sim.WaitForBootBlocks(1, 3000));
    EXPECT_EQ(m_sim.BootBlocks()[0].bytes, blocks[0]);
}

TEST_F(UpdateEndToEnd, UpgradeWithoutControllerLeavesThePageAsItWas)
{
    StartApp();
    ShowFirmwarePage();
    // With no controller the model code is 0: only an image ending in 0x00 loads.
    Browse(WriteFile(L"for-model-56.bin", MakeImage({8}, kSimModel)));
    HWND box = MessageBox(5000);
    ASSERT_NE(box, nullptr);
    CAppUnderTest::AnswerMessageBox(box, IDOK);
    const std::wstring path = WriteFile(L"no-controller.bin", MakeImage({8, 8}, 0x00));
    BrowseValid(path);
    ASSERT_TRUE(ClickUpgrade());
    Sleep(1000);
    ExpectIdleWithFile(path);
    EXPECT_EQ(MessageBox(300), nullptr);
    EXPECT_TRUE(m_sim.RawBytes().empty()) << "nothing was written";
}

TEST_F(UpdateEndToEnd, FileIsDroppedWhenAControllerOfAnotherModelConnects)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    const std::wstring path = WriteFile(L"model-56.bin", MakeImage({64}, kSimModel));
    BrowseValid(path);
    Disconnect();
    // The same controller again: the file still fits.
    Connect();
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_EDIT_PATH), path);
    EXPECT_TRUE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    Disconnect();
    m_sim.SetModelCode(uint8_t(kSimModel + 1));
    Connect();
    EXPECT_TRUE(m_app.Text(IDC_FIRMWARE_EDIT_PATH).empty());
    EXPECT_FALSE(m_app.IsEnabled(IDC_FIRMWARE_BUTTON_START));
    EXPECT_EQ(MessageBox(500), nullptr) << "dropped without a message";
}

TEST_F(UpdateEndToEnd, LanguageChangeChangesTheTextsAndKeepsTheLoadedFile)
{
    StartApp();
    Connect();
    ShowFirmwarePage();
    const std::wstring path = WriteFile(L"kept-across-languages.bin", MakeImage({32}, kSimModel));
    BrowseValid(path);
    HWND combo = m_app.Control(IDC_COMBO_LANGUAGE);
    const int before = m_app.ComboSelection(IDC_COMBO_LANGUAGE);
    ASSERT_GE(m_app.ComboCount(IDC_COMBO_LANGUAGE), 2) << "two language files ship";
    // Picks another language as the user would: the list's selection, then its notification.
    auto choose = [&](int index) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(combo, CB_SETCURSEL, WPARAM(index), 0, SMTO_ABORTIFHUNG, 3000, &result);
        PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(IDC_COMBO_LANGUAGE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    };
    const int other = before == 0 ? 1 : 0;
    choose(other);
    ASSERT_TRUE(CAppUnderTest::WaitFor(
        [&] { return m_app.Text(IDC_FIRMWARE_BUTTON_BROWSE) == Lang(L"IDC_FIRMWARE_BUTTON_BROWSE"); }, 5000));
    EXPECT_EQ(m_app.ComboSelection(IDC_COMBO_LANGUAGE), other);
    EXPECT_EQ(m_app.Text(IDC_PAGEUPDATE_HEADER), Lang(L"IDC_PAGEUPDATE_HEADER"));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_UPDATE3), Lang(L"IDC_FIRMWARE_STATIC_UPDATE3"));
    EXPECT_EQ(m_app.Text(IDC_FIRMWARE_STATIC_INFO2), Widen(CControllerModel::kDefaultModelName) + L"  V2.5. 6 1")
        << "the info line is filled again from the new pattern";
    ExpectIdleWithFile(path);
    choose(before); // the choice is stored; leave it as it was
    CAppUnderTest::WaitFor(
        [&] { return m_app.Text(IDC_FIRMWARE_BUTTON_BROWSE) == Lang(L"IDC_FIRMWARE_BUTTON_BROWSE"); }, 5000);
}

TEST_F(UpdateEndToEnd, PageTextsHaveTheirColours)
{
    StartApp();
    Connect(); // an enabled page draws its texts in their colours
    ShowFirmwarePage();
    auto closeTo = [](COLORREF want) {
        return [want](COLORREF c) {
            return abs(int(GetRValue(c)) - int(GetRValue(want))) <= 24 &&
                   abs(int(GetGValue(c)) - int(GetGValue(want))) <= 24 &&
                   abs(int(GetBValue(c)) - int(GetBValue(want))) <= 24;
        };
    };
    const struct {
        int id;
        COLORREF colour;
    } cases[] = {
        {IDC_PAGEUPDATE_HEADER, RGB(0, 49, 150)},        {IDC_FIRMWARE_STATIC_INFO1, RGB(37, 87, 255)},
        {IDC_FIRMWARE_STATIC_UPDATE1, RGB(37, 87, 255)}, {IDC_FIRMWARE_STATIC_INFO2, RGB(72, 115, 255)},
        {IDC_FIRMWARE_STATIC_UPDATE2, RGB(150, 49, 0)},  {IDC_FIRMWARE_STATIC_UPDATE3, RGB(150, 49, 0)},
    };
    // The first capture brings the window to the top; the next ones see it repainted.
    m_app.CaptureControl(IDC_PAGEUPDATE_HEADER);
    Sleep(500);
    for (const auto& c : cases) {
        CAppUnderTest::Capture cap = m_app.CaptureControl(c.id);
        EXPECT_GT(cap.Count(closeTo(c.colour)), 10u) << "control " << c.id;
        EXPECT_EQ(cap.Count([](COLORREF p) { return p == RGB(0, 0, 0); }), 0u) << "no black text in control " << c.id;
    }
}
