#pragma once
// The real program driven from outside for the soak and fault runs and the benchmarks: the
// app engineer's CAppUnderTest (start, controls by id, clicks) plus what these runs add: the
// process's counters (CProcessProbe), the responsiveness probe on its main window, the
// connection states as the user sees them, and the firmware page's file choice and upload.
#include <windows.h>
#include <memory>
#include <string>

#include "tests/soak/ProcessProbe.h"
#include "tests/soak/ResponsivenessProbe.h"
#include "tests/support/AppUnderTest.h"

class CSoakDriver {
public:
    CSoakDriver() = default;
    ~CSoakDriver();
    CSoakDriver(const CSoakDriver&) = delete;
    CSoakDriver& operator=(const CSoakDriver&) = delete;

    // Starts the program and, once its window shows, the responsiveness probe. With
    // TAVRO_SOAK_TRACE=1 in the environment the program is started with "/debug" and Wine
    // writes its trace lines, with timestamps, to the test's error output.
    bool Start();
    bool Close();
    CAppUnderTest& App() { return *m_pApp; }
    CResponsivenessProbe& Responsiveness() { return m_responsiveness; }
    SoakCounters Sample() const { return m_probe.Sample(); }
    CProcessProbe& Probe() { return m_probe; }
    bool IsRunning() const { return m_pApp->IsRunning(); }

    // The text of a key in the program's selected language file, line breaks included.
    std::wstring Lang(const wchar_t* key) const;
    std::wstring Status() const;

    // The states as the user sees them.
    bool PagesEnabled() const; // Connected with the settings in (or Lost)
    bool IdleLook() const;     // Idle: target list enabled, pages disabled
    bool Searching() const;    // the search message shows

    // Clicks Connect/Disconnect and waits for the pages (true when they came in time).
    bool Connect(DWORD timeoutMs = 15000);
    // Clicks Connect/Disconnect while connected and waits for the Idle look.
    bool Disconnect(DWORD timeoutMs = 8000);
    // Clicks Connect/Disconnect and waits for the search message.
    bool StartSearch(DWORD timeoutMs = 5000);
    // Clicks Connect/Disconnect while searching and waits for the Idle look.
    bool CancelSearch(DWORD timeoutMs = 8000);

    // Firmware page: shows it, chooses the file in the open-file dialog (true when the path
    // box shows it and Upgrade is enabled), presses Upgrade and answers its question Yes.
    bool ShowFirmwarePage();
    bool ChooseFirmware(const std::wstring& path);
    bool PressUpgrade();
    bool Uploading() const;   // the page's controls are locked
    bool UploadEnded() const; // the page and the form are enabled again

private:
    std::unique_ptr<CAppUnderTest> m_pApp = std::make_unique<CAppUnderTest>();
    CProcessProbe m_probe;
    CResponsivenessProbe m_responsiveness;
};
