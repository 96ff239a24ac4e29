#include "bench/ConnectBench.h"

#include <algorithm>
#include <cstdio>

#include "bench/BenchTools.h"
#include "bench/ConnectOnScreen.h"
#include "bench/ConnectView.h"
#include "bench/DebugOutputListener.h"
#include "bench/WindowBusyProbe.h"
#include "resources/Resource.h"

namespace {

// Identity 6 + 30, settings read 12 + 139, status 7 + 12.
constexpr int kConnectBytes = 6 + 30 + 12 + (12 + 127) + 7 + 12;
// What the controller has sent once the settings reply is out: the identity and settings replies.
constexpr size_t kRepliesBeforeApply = 30 + 12 + 127;
constexpr size_t kStatusReplyBytes = 12;
// The controller's status while connecting: channels 1 and 8 on, so that the lamps show
// when the status has been applied.
const CControllerModel::Status kConnectStatus = {0x00, 0, 0, 0, 0x08, 0x01};
// The settings block's system id while connecting: the idle page shows 1.
constexpr size_t kSystemIdAt = 17;
constexpr uint8_t kConnectSystemId = 7;

} // namespace

// The line's times of the connect just made, from the simulator's records.
CConnectBench::LineTimes CConnectBench::ReadLine(double simToBench, double click) const
{
    LineTimes line;
    for (const SimFrame& f : m_sim.Frames()) {
        const double at = f.timeMs + simToBench - click;
        if (f.code == 0x26 && line.identityRequest < 0) line.identityRequest = at;
        if (f.code == 0x27 && line.settingsRequest < 0) line.settingsRequest = at;
        if (f.code == 0x21 && line.statusRequest < 0) line.statusRequest = at;
    }
    // A reply's last byte: the write that brought the sent bytes past it.
    size_t sent = 0;
    for (const SimWrite& w : m_sim.Writes()) {
        sent += w.bytes;
        const double at = w.timeMs + simToBench - click;
        if (sent >= kRepliesBeforeApply && line.settingsReply < 0) line.settingsReply = at;
        if (sent >= kRepliesBeforeApply + kStatusReplyBytes) {
            line.statusReply = at;
            break;
        }
    }
    return line;
}

// Clicks Connect and follows the connection as the controller and the controls show it.
// The settings reply is watched on the simulator's output (1 ms polls of its own
// records); the program's window is asked only for the tab control's state, which the
// last step changes, then once to answer, then for the first lamp's image, then for
// everything the pages show.
// Every control is looked up beforehand: a lookup by id from another process asks Wine's
// server, which the program shares, for every child of the page.
bool CConnectBench::MeasureConnect(const CConnectView& view, ConnectSample& s)
{
    CAppUnderTest& app = m_driver.App();
    const std::string lamps = CConnectView::LampsOf(kConnectStatus);
    const double simToBench = NowMs() - m_sim.NowMs();
    const double click = NowMs();
    if (!app.Click(IDC_BUTTON_CONNECT)) return Failed("connect: no button");
    const double reply = WaitTime([&] { return m_sim.SentBytes().size() >= kRepliesBeforeApply; }, 15000, 1);
    if (reply < 0) return Failed("connect: no settings reply");
    CWindowBusyProbe probe;
    probe.Start(app.MainWindow());
    // The poll runs while the program applies the connection, so it asks for one state
    // only; the answer to WM_NULL then comes once the apply is over.
    double applied = WaitTime([&] { return view.TabEnabled(); }, 5000, 1);
    DWORD_PTR result = 0;
    if (applied < 0 || !SendMessageTimeoutW(app.MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) ||
        !view.SentinelsEnabled())
        return Failed("connect: the pages were not enabled");
    applied = NowMs();
    // The status is the last thing the page shows; its first lamp is asked for alone until
    // it changes, then everything is checked.
    std::string why;
    double usable = -1;
    const double end = NowMs() + 5000;
    while (usable < 0 && NowMs() < end) {
        const double t = NowMs();
        if (view.FirstLampChanged() && view.PagesShow(m_settings, lamps, why))
            usable = t;
        else
            Sleep(1);
    }
    if (usable < 0) return Failed("connect: the page is not usable: " + why + ", lamp images " + view.LampImages());
    Sleep(150); // the paints that are still due
    probe.Stop();
    s.line = ReadLine(simToBench, click);
    s.applied = applied - click;
    s.usable = usable - click;
    s.busy = probe.BusyMs(reply);
    s.longest = probe.LongestMs(reply);
    return true;
}

// Clicks Connect and follows the connection on the screen only, asking the program
// nothing until the page is drawn; then checks once that the controls hold the settings.
bool CConnectBench::MeasureOnScreen(const CConnectView& view, const CConnectOnScreen& screen, ScreenSample& s)
{
    CAppUnderTest& app = m_driver.App();
    const double simToBench = NowMs() - m_sim.NowMs();
    const double click = NowMs();
    if (!app.Click(IDC_BUTTON_CONNECT)) return Failed("connect: no button");
    CConnectOnScreen::Times t;
    const bool drawn = screen.WaitDrawn(5000, t);
    s.line = ReadLine(simToBench, click);
    auto after = [click](double at) { return at < 0 ? -1 : at - click; };
    s.settings = after(t.settings);
    s.lamps = after(t.lamps);
    s.both = after(t.both);
    s.page = after(t.page);
    s.copyMs = t.copyMs;
    if (!drawn)
        return Failed("connect on the screen: not drawn in 5 s (settings " + std::to_string(s.settings) +
                      " ms, lamps " + std::to_string(s.lamps) + " ms, every child " + std::to_string(s.page) +
                      " ms after the click)");
    const std::string lamps = CConnectView::LampsOf(kConnectStatus);
    std::string why;
    if (WaitTime([&] { return view.PagesShow(m_settings, lamps, why); }, 3000, 20) < 0)
        return Failed("connect on the screen: the controls do not hold the connection: " + why);
    return true;
}

// The paint floor, count times on the connected page at rest.
bool CConnectBench::PaintFloor(const CConnectOnScreen& screen, const CConnectView& view, int count)
{
    std::vector<double> onScreen, paint, showCall;
    bool atOnce = true;
    HWND main = m_driver.App().MainWindow();
    for (int i = 0; i < count; ++i) {
        CConnectOnScreen::Floor f;
        std::string why;
        if (!screen.MeasureFloor([&] { return WaitQuiet(main, &view); }, f, why)) return Failed("paint floor: " + why);
        std::printf("[bench] paint floor %2d: on the screen %.1f ms, forced at once %.1f ms\n", i + 1, f.onScreenMs,
                    f.paintMs);
        onScreen.push_back(f.onScreenMs);
        paint.push_back(f.paintMs);
        showCall.push_back(f.showCallMs);
        atOnce = atOnce && f.paintedAtOnce;
    }
    m_floorMs = Median(onScreen);
    std::printf(
        "[bench] paint floor      %.1f ms median (%s) of %d: the connected page hidden, then shown from outside "
        "until the screen shows its settings and lamps as at rest (the ShowWindow call %.1f ms); the same "
        "paint forced at once (RedrawWindow RDW_UPDATENOW from outside) %.1f ms (%s)%s\n",
        m_floorMs, Range(onScreen).c_str(), count, Median(showCall), Median(paint), Range(paint).c_str(),
        atOnce ? "" : ", windows were left to paint after it");
    std::fflush(stdout);
    return true;
}

bool CConnectBench::Run(int connects, int paintFloors)
{
    m_sim.SetStatus(kConnectStatus);
    // A system id other than the 1 that the idle page shows, so that every number field
    // changes when the settings are drawn.
    m_settings = m_sim.Settings();
    m_settings[kSystemIdAt] = kConnectSystemId;
    m_sim.SetSettings(m_settings);
    CAppUnderTest& app = m_driver.App();
    CConnectView view;
    if (!view.Find(app)) return Failed("connect: the pages' controls are missing");
    CConnectOnScreen screen;
    std::string why, note;
    if (!WaitQuiet(app.MainWindow(), &view)) return Failed("connect: the window does not come to rest");
    Sleep(300);
    if (!screen.Find(app, why)) return Failed("connect on the screen: " + why);
    if (!m_driver.Connect() || !WaitQuiet(app.MainWindow(), &view)) return Failed("connect: the first connect");
    Sleep(300);
    if (!screen.TakeReferences(CConnectView::LampsOf(kConnectStatus), why, note))
        return Failed("connect on the screen: " + why);
    if (!note.empty()) std::printf("[bench] on the screen: left out (%s)\n", note.c_str());
    if (paintFloors > 0 && !PaintFloor(screen, view, paintFloors)) return false;
    if (!m_driver.Disconnect()) return Failed("connect: disconnect");

    std::vector<ConnectSample> samples;
    std::vector<ScreenSample> screens;
    for (int i = 0; i < connects; ++i) {
        for (int way = 0; way < 2; ++way) {
            m_sim.ClearRecords();
            Sleep(200);
            if (!WaitQuiet(app.MainWindow(), &view)) return Failed("connect: the window does not come to rest");
            if (way == 0) {
                ConnectSample s;
                if (!MeasureConnect(view, s)) return false;
                samples.push_back(s);
                std::printf(
                    "[bench] connect %2d, controls: %.1f ms; requests complete 0x26 %.1f, 0x27 %.1f, 0x21 %.1f; "
                    "settings reply out %.1f, pages enabled %.1f, status reply out %.1f, usable %.1f; window "
                    "busy %.1f ms after the reply (longest %.1f)\n",
                    i + 1, s.usable, s.line.identityRequest, s.line.settingsRequest, s.line.statusRequest,
                    s.line.settingsReply, s.applied, s.line.statusReply, s.usable, s.busy, s.longest);
            } else {
                ScreenSample s;
                if (!MeasureOnScreen(view, screen, s)) return false;
                screens.push_back(s);
                std::printf(
                    "[bench] connect %2d, screen:   %.1f ms; settings reply out %.1f, status reply out %.1f; on "
                    "the screen: settings %.1f, lamps %.1f, every child %.1f (one copy of the page %.1f ms)\n",
                    i + 1, s.both, s.line.settingsReply, s.line.statusReply, s.settings, s.lamps, s.page, s.copyMs);
            }
            std::fflush(stdout);
            if (!m_driver.Disconnect()) return Failed("connect: disconnect");
        }
    }
    PrintFigures(samples, screens);
    return true;
}

void CConnectBench::PrintFigures(const std::vector<ConnectSample>& samples, const std::vector<ScreenSample>& screens)
{
    auto values = [](const auto& from, auto f) {
        std::vector<double> v;
        for (const auto& s : from) v.push_back(f(s));
        return v;
    };
    const double limit = kConnectBytes * CSimulatorPort::kByteTimeMs;
    std::printf("[bench] connect figures, median of %zu connects each way (load average now %s):\n", samples.size(),
                Uptime().c_str());

    const auto both = values(screens, [](const ScreenSample& s) { return s.both; });
    const auto settingsAfter = values(screens, [](const ScreenSample& s) { return s.settings - s.line.statusReply; });
    const auto lampsAfter = values(screens, [](const ScreenSample& s) { return s.lamps - s.line.statusReply; });
    const auto bothAfter = values(screens, [](const ScreenSample& s) { return s.both - s.line.statusReply; });
    const double statusOut = Median(values(screens, [](const ScreenSample& s) { return s.line.statusReply; }));
    char note[240];
    snprintf(note, sizeof note,
             "click to the settings and the lamps on the screen; %d bytes at 9600 baud; line time / that %.3f",
             kConnectBytes, limit / Median(both));
    Figure("on the screen", Median(both), "ms", limit, note);
    m_screenMedianMs = Median(both);
    std::printf("[bench]   range %s; the status reply's last byte out %.1f ms after the click; the page drawn "
                "%.1f ms after it (%s); one copy of the page from the screen %.1f ms\n",
                Range(both).c_str(), statusOut, Median(bothAfter), Range(bothAfter).c_str(),
                Median(values(screens, [](const ScreenSample& s) { return s.copyMs; })));
    const double settingsMedian = Median(settingsAfter), lampsMedian = Median(lampsAfter);
    std::printf("[bench]   settings on the screen %+.1f ms from the status reply's last byte (%s): aim before "
                "it, %s\n",
                settingsMedian, Range(settingsAfter).c_str(), MetText(settingsMedian <= 0));
    std::printf("[bench]   lamps on the screen %+.1f ms from it (%s): aim within 10 ms, %s", lampsMedian,
                Range(lampsAfter).c_str(), MetText(lampsMedian <= 10));
    if (m_floorMs > 0)
        std::printf("; within the paint floor + 10 ms (%.1f ms), %s", m_floorMs + 10,
                    MetText(lampsMedian <= m_floorMs + 10));
    std::printf("\n[bench]   every child of the page as at rest %.1f ms after the click (%s)\n",
                Median(values(screens, [](const ScreenSample& s) { return s.page; })),
                Range(values(screens, [](const ScreenSample& s) { return s.page; })).c_str());

    const auto latencies = values(samples, [](const ConnectSample& s) { return s.usable; });
    const auto usableAfter = values(samples, [](const ConnectSample& s) { return s.usable - s.line.statusReply; });
    const auto applies = values(samples, [](const ConnectSample& s) { return s.applied - s.line.settingsReply; });
    auto median = [&](double (*f)(const ConnectSample&)) { return Median(values(samples, f)); };
    snprintf(note, sizeof note, "click to the page usable as the controls hold it; line time / latency %.3f",
             limit / Median(latencies));
    Figure("control state", Median(latencies), "ms", limit, note);
    std::printf("[bench]   range %s; %+.1f ms from the status reply's last byte: aim within 10 ms, %s\n",
                Range(latencies).c_str(), Median(usableAfter), MetText(Median(usableAfter) <= 10));
    std::printf("[bench]   medians after the click: identity request %.1f, settings request %.1f, settings reply "
                "out %.1f, status request %.1f, pages enabled %.1f, status reply out %.1f\n",
                median([](const ConnectSample& s) { return s.line.identityRequest; }),
                median([](const ConnectSample& s) { return s.line.settingsRequest; }),
                median([](const ConnectSample& s) { return s.line.settingsReply; }),
                median([](const ConnectSample& s) { return s.line.statusRequest; }),
                median([](const ConnectSample& s) { return s.applied; }),
                median([](const ConnectSample& s) { return s.line.statusReply; }));
    std::printf("[bench]   apply cost %.1f ms median (%s), the settings reply out to the pages enabled and the "
                "window answering: aim 50 ms, %s; the window busy %.1f ms median from the reply on (longest "
                "stretch %.1f)\n",
                Median(applies), Range(applies).c_str(), MetText(Median(applies) <= 50),
                median([](const ConnectSample& s) { return s.busy; }),
                median([](const ConnectSample& s) { return s.longest; }));
    std::fflush(stdout);
}

// The program's own account of applying a connection: started with /debug, it traces each
// part's time (CMainForm::ApplyConnectionState and what it calls). Its other trace lines
// (every frame, byte by byte) slow the connection down, so only the parts' times count.
bool CConnectBench::ApplyTraces(int n)
{
    CDebugOutputListener listener;
    if (!listener.Start()) return Failed("apply traces: the debug-output buffer is taken");
    CAppUnderTest app;
    if (!app.Start({L"/debug"})) return Failed("apply traces: " + app.Error());
    CConnectView view;
    if (!view.Find(app)) return Failed("apply traces: the pages' controls are missing");
    m_sim.SetStatus(kConnectStatus);
    for (int i = 0; i < n; ++i) {
        if (!WaitQuiet(app.MainWindow(), &view)) return Failed("apply traces: the window does not come to rest");
        m_sim.ClearRecords();
        listener.Take();
        const double click = NowMs();
        if (!app.Click(IDC_BUTTON_CONNECT)) return Failed("apply traces: no button");
        const double reply = WaitTime([&] { return m_sim.SentBytes().size() >= kRepliesBeforeApply; }, 15000, 1);
        if (reply < 0 || WaitTime([&] { return view.SentinelsEnabled(); }, 5000) < 0)
            return Failed("apply traces: the pages were not enabled");
        Sleep(500);
        std::printf("[bench] apply trace %d: settings reply out %.1f ms after the click\n", i + 1, reply - click);
        size_t shown = 0;
        for (const auto& piece : listener.Take(app.ProcessId())) {
            if (piece.text.rfind("CMainForm::", 0) != 0 && piece.text.rfind("CTabPage", 0) != 0) continue;
            ++shown;
            std::string line = piece.text;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            std::printf("[bench]   +%6.1f ms  %s\n", piece.timeMs - reply, line.c_str());
        }
        if (shown == 0) std::printf("[bench]   (no trace line of the main form or the settings page)\n");
        app.Click(IDC_BUTTON_CONNECT);
        // Disconnected: the factory reset is disabled again (the tabs stay enabled without a connection).
        if (WaitTime([&] { return !IsWindowEnabled(app.Control(IDC_BUTTON_FACTORYRESET)); }, 8000) < 0)
            return Failed("apply traces: disconnect");
    }
    app.Close();
    return true;
}
