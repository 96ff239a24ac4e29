#include "bench/NetworkConnectBench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "bench/ConnectBench.h"
#include "resources/Resource.h"
#include "sim/SimulatorPort.h"
#include "tests/support/UnansweredListener.h"

// The same connects to the same paced controller behind a serial server on the loopback,
// raw and RFC 2217, the address typed into the target list: at least as fast as over the
// COM port is the aim.
bool CNetworkConnectBench::Run(double comMedian)
{
    const struct {
        const char* name;
        const wchar_t* scheme;
        SimNetMode mode;
    } forms[] = {{"raw TCP", L"", SimNetMode::Raw}, {"RFC 2217", L"rfc2217://", SimNetMode::Rfc2217}};
    for (const auto& form : forms) {
        CSimulatorPort server;
        if (server.StartTcp(0, form.mode, true) != 1) return Failed("the simulator's TCP server did not start");
        const std::wstring target = form.scheme + std::wstring(L"127.0.0.1:") + std::to_wstring(server.TcpPort());
        if (!m_driver.App().SetText(IDC_COMBO_TARGET, target)) return Failed("no target list");
        std::printf("[bench] the same controller behind a serial server over %s on the loopback, its serial "
                    "side paced at 9600 baud:\n",
                    form.name);
        CConnectBench overNet(server, m_driver);
        if (!overNet.Run(m_connects, 0)) return false;
        const double net = overNet.ScreenMedian();
        std::printf("[bench] connect over %s on the screen %.1f ms beside %.1f ms over the COM port: aim at "
                    "most as long, %s\n",
                    form.name, net, comMedian, MetText(net <= comMedian));
        std::fflush(stdout);
    }
    return AnswersDuringAnUnansweredAttempt() &&
           (m_driver.App().SetText(IDC_COMBO_TARGET, L"SERIAL") || Failed("no target list"));
}

// How long the window takes to answer while a connection attempt to an address that never
// answers runs (the opening waits its 5 s off the window's thread): asked every 20 ms
// until the attempt is told in the status line.
bool CNetworkConnectBench::AnswersDuringAnUnansweredAttempt()
{
    CUnansweredListener unanswered;
    if (!unanswered.IsReady()) return Failed("no unanswered listener: " + unanswered.Error());
    CAppUnderTest& app = m_driver.App();
    const std::wstring target = L"rfc2217://127.0.0.1:" + std::to_wstring(unanswered.Port());
    if (!app.SetText(IDC_COMBO_TARGET, target) || !app.Click(IDC_BUTTON_CONNECT)) return Failed("no Connect");
    std::vector<double> answers;
    const double start = NowMs();
    while (NowMs() - start < 15000) {
        const double asked = NowMs();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result))
            return Failed("the window did not answer within 5 s during a connection attempt");
        answers.push_back(NowMs() - asked);
        // Told: the target list is usable again.
        if (NowMs() - start > 1000 && app.IsEnabled(IDC_COMBO_TARGET)) break;
        Sleep(20);
    }
    const double longest = *std::max_element(answers.begin(), answers.end());
    std::printf("[bench] the window's answer while a connection attempt to an unanswered address runs (%.1f s, "
                "%zu asks): median %.2f ms, longest %.2f ms: aim within 100 ms, %s\n",
                (NowMs() - start) / 1000, answers.size(), Median(answers), longest, MetText(longest <= 100));
    std::fflush(stdout);
    return true;
}
