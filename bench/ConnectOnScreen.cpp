#include "bench/ConnectOnScreen.h"

#include <algorithm>

#include "base/ScopedGetDC.h"
#include "bench/BenchTools.h"
#include "protocol/SettingsTable.h"
#include "resources/Resource.h"
#include "tests/support/DcPixels.h"

namespace {

// The centre colours of the lamp images.
constexpr COLORREF kLampOn = RGB(52, 165, 53);
constexpr COLORREF kLampOff = RGB(144, 144, 144);
constexpr COLORREF kLampBypass = RGB(229, 98, 62);
// The lamp images are 21 x 21 pixels, and the control takes the image's size.
constexpr int kLampCentre = 10;
constexpr int kLamps = 10;

// The settings table's row of a page control that shows a setting; null for any other control.
const SettingRow* SettingOfControl(int id)
{
    for (const SettingRow& row : kSettingsTable)
        for (int k = 0; k < SettingInstances(row); ++k) {
            const int first = SettingControl(row, k);
            if (id >= first && id < first + SettingControlCount(row)) return &row;
        }
    return nullptr;
}

bool IsNumberField(int id)
{
    const SettingRow* row = SettingOfControl(id);
    return row && row->form == SettingForm::Number;
}

bool ShowsSetting(int id)
{
    return SettingOfControl(id) != nullptr;
}

} // namespace

bool CConnectOnScreen::Find(const CAppUnderTest& app, std::string& why)
{
    m_hMain = app.MainWindow();
    HWND systemId = app.Control(IDC_EDIT_SYSTEMID);
    m_hPage = systemId ? GetParent(systemId) : nullptr;
    m_children.clear();
    if (!m_hMain || !m_hPage) {
        why = "no settings page";
        return false;
    }
    // Nothing of the benchmark's may lie over the window while the screen is read.
    SetWindowPos(m_hMain, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT page{};
    GetWindowRect(m_hPage, &page);
    for (HWND c = GetWindow(m_hPage, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        Child child;
        child.hWnd = c;
        child.id = GetDlgCtrlID(c);
        RECT r{};
        GetWindowRect(c, &r);
        child.at = {r.left - page.left, r.top - page.top, r.right - page.left, r.bottom - page.top};
        child.setting = ShowsSetting(child.id);
        child.lamp = child.id >= IDC_LAMP_CH1 && child.id < IDC_LAMP_CH1 + kLamps;
        m_children.push_back(child);
    }
    RECT at{};
    const std::vector<COLORREF> idle = CopyPage(at);
    if (idle.empty()) {
        why = "the screen cannot be read";
        return false;
    }
    for (Child& c : m_children) c.idle = Cut(idle, at, c.at);
    return true;
}

bool CConnectOnScreen::TakeReferences(const std::string& lamps, std::string& why, std::string& note)
{
    m_lamps = lamps;
    RECT at{};
    const std::vector<COLORREF> first = CopyPage(at);
    // Longer than a caret's blink (500 ms), so that a control with a caret is seen to change.
    Sleep(700);
    RECT again{};
    const std::vector<COLORREF> second = CopyPage(again);
    if (first.empty() || second.empty()) {
        why = "the screen cannot be read";
        return false;
    }
    note.clear();
    std::string unsteady, alike;
    for (Child& c : m_children) {
        c.reference = Cut(second, again, c.at);
        c.steady = c.reference == Cut(first, at, c.at);
        if (!c.steady) unsteady += (unsteady.empty() ? "" : ", ") + std::to_string(c.id);
        // A hidden control has no reference: it shows what lies beneath.
        if (!IsWindowVisible(c.hWnd)) c.reference.clear();
        // A control that looks as it does while idle cannot show when it is drawn: an
        // unchecked check box, enabled or not, is drawn alike here. A number field always has
        // a value that differs from its idle one, so it must look different.
        if (c.setting && !c.reference.empty() && c.reference == c.idle) {
            if (IsNumberField(c.id)) {
                why = "number field " + std::to_string(c.id) + " looks the same connected and idle";
                return false;
            }
            c.setting = false;
            alike += (alike.empty() ? "" : ", ") + std::to_string(c.id);
        }
    }
    if (!unsteady.empty()) note = "changing by themselves: " + unsteady;
    if (!alike.empty()) note += std::string(note.empty() ? "" : "; ") + "alike connected and idle: " + alike;
    const Look look = Read();
    if (!look.lamps) {
        why = "the lamps on the screen do not show the status";
        return false;
    }
    return true;
}

CConnectOnScreen::Look CConnectOnScreen::Read() const
{
    Look look;
    RECT at{};
    const std::vector<COLORREF> page = CopyPage(at);
    if (page.empty()) return look;
    look.settings = look.settingsGone = look.page = true;
    std::string lamps(kLamps, '?');
    for (const Child& c : m_children) {
        if (c.lamp) {
            const int x = c.at.left + kLampCentre, y = c.at.top + kLampCentre;
            const int width = at.right - at.left;
            if (x < width && y < at.bottom - at.top) lamps[c.id - IDC_LAMP_CH1] = LampOf(page[size_t(y) * width + x]);
        }
        if (!c.steady || c.reference.empty()) continue;
        const bool same = Cut(page, at, c.at) == c.reference;
        if (c.setting) {
            look.settings = look.settings && same;
            look.settingsGone = look.settingsGone && !same;
        }
        look.page = look.page && same;
    }
    look.lamps = !m_lamps.empty() && lamps == m_lamps;
    look.page = look.page && look.lamps;
    return look;
}

bool CConnectOnScreen::WaitDrawn(DWORD timeoutMs, Times& t) const
{
    t = Times();
    std::vector<double> copies;
    const double end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        const double t0 = NowMs();
        const Look look = Read();
        const double t1 = NowMs();
        copies.push_back(t1 - t0);
        if (look.settings && t.settings < 0) t.settings = t1;
        if (look.lamps && t.lamps < 0) t.lamps = t1;
        if (look.settings && look.lamps && t.both < 0) t.both = t1;
        if (look.page && t.page < 0) t.page = t1;
        if (t.both >= 0 && t.page >= 0) break;
        Sleep(1);
    }
    t.copyMs = Median(copies);
    t.copies = int(copies.size());
    return t.both >= 0 && t.page >= 0;
}

bool CConnectOnScreen::MeasureFloor(const std::function<bool()>& waitQuiet, Floor& f, std::string& why) const
{
    f = Floor();
    // The page hidden from outside: its parent, the tab control, draws over its place.
    ShowWindow(m_hPage, SW_HIDE);
    const double end = NowMs() + 5000;
    while (!Read().settingsGone && NowMs() < end) Sleep(5);
    if (!waitQuiet() || !Read().settingsGone) {
        ShowWindow(m_hPage, SW_SHOWNA);
        why = "the hidden page stays on the screen";
        return false;
    }
    const double shown = NowMs();
    ShowWindow(m_hPage, SW_SHOWNA);
    f.showCallMs = NowMs() - shown;
    Times t;
    if (!WaitDrawn(5000, t)) {
        why = "the page shown again is not drawn as before";
        return false;
    }
    f.onScreenMs = t.both - shown;
    if (!waitQuiet()) {
        why = "the window does not come to rest";
        return false;
    }
    // The same paint at once: RDW_UPDATENOW sends each window of the page its WM_PAINT and
    // returns when the program's thread has handled them all.
    const double painted = NowMs();
    RedrawWindow(m_hPage, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    f.paintMs = NowMs() - painted;
    f.paintedAtOnce = !GetUpdateRect(m_hPage, nullptr, FALSE);
    for (const Child& c : m_children)
        if (IsWindowVisible(c.hWnd) && GetUpdateRect(c.hWnd, nullptr, FALSE)) f.paintedAtOnce = false;
    return waitQuiet();
}

std::vector<COLORREF> CConnectOnScreen::CopyPage(RECT& page) const
{
    if (!GetWindowRect(m_hPage, &page)) return {};
    const CScopedGetDC screen(nullptr);
    return CopyDcPixels(screen, page.left, page.top, page.right - page.left, page.bottom - page.top);
}

std::vector<COLORREF> CConnectOnScreen::Cut(const std::vector<COLORREF>& page, const RECT& pageRect,
                                            const RECT& at) const
{
    const int width = pageRect.right - pageRect.left, height = pageRect.bottom - pageRect.top;
    std::vector<COLORREF> out;
    const int left = std::max<int>(at.left, 0), right = std::min<int>(at.right, width);
    for (int y = std::max<int>(at.top, 0); y < std::min<int>(at.bottom, height); ++y)
        out.insert(out.end(), page.begin() + size_t(y) * width + left, page.begin() + size_t(y) * width + right);
    return out;
}

char CConnectOnScreen::LampOf(COLORREF c)
{
    return c == kLampOn ? 'o' : (c == kLampOff ? '-' : (c == kLampBypass ? 'b' : '?'));
}
