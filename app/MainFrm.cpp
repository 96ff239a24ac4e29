#include "app/MainFrm.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/MainApp.h"
#include "app/MainForm.h"
#include "app/WorkAreaSnap.h"
#include "protocol/ZEFOFunc.h"
#include "resources/MainFormIds.h"
#include "serial/PortDiscovery.h"

CMainFrm::CMainFrm() = default;
CMainFrm::~CMainFrm() = default;

BOOL CMainFrm::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CFrameWindow::PreCreateWindow(cs)) return FALSE;
    cs.lpszName = TheApp().m_strAppName.c_str();
    if (cs.hMenu) {
        DestroyMenu(cs.hMenu);
        cs.hMenu = nullptr;
    }
    cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    return TRUE;
}

int CMainFrm::OnCreate(CREATESTRUCTW* cs)
{
    if (CFrameWindow::OnCreate(cs) == -1) return -1;
    return 0;
}

LRESULT CMainFrm::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lp));
        break;
    case WM_DEVICECHANGE:
        OnDeviceChange();
        break;
    case WM_INITMENUPOPUP:
        // The system menu: its settings commands as the connection is now.
        if (HIWORD(lp) && g_pMainForm) g_pMainForm->UpdateSettingsBackupMenu();
        break;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's.
        if ((wp & 0xFFF0) == IDM_SETTINGS_SAVE || (wp & 0xFFF0) == IDM_SETTINGS_LOAD) {
            // A greyed command is never chosen from the menu; one that arrives anyway is not
            // carried out while the backup is not offered.
            if (g_pMainForm && g_pMainForm->IsSettingsBackupAllowed()) {
                if ((wp & 0xFFF0) == IDM_SETTINGS_SAVE)
                    g_pMainForm->OnSaveSettingsToFile();
                else
                    g_pMainForm->OnLoadSettingsFromFile();
            }
            return 0;
        }
        break;
    case WM_CLOSE:
        // The caption's close button, Alt+F4 and the system menu all come here. Ending the
        // program mid-upload would leave the controller in its boot loader: refused, with a
        // beep, until the upload has ended (it always ends, at the latest by its silence watch).
        if (g_pMainForm && g_pMainForm->UploadActive()) {
            MessageBeep(MB_ICONWARNING);
            return 0;
        }
        break;
    case WM_QUERYENDSESSION:
        // Windows shows the reason the firmware page set and lets the user decide.
        if (g_pMainForm && g_pMainForm->UploadActive()) return FALSE;
        break;
    default:
        break;
    }
    return CFrameWindow::WindowProc(msg, wp, lp);
}

LRESULT CMainFrm::DefWindowProcW(UINT msg, WPARAM wp, LPARAM lp)
{
    return CFrameWindow::DefWindowProcW(msg, wp, lp);
}

void CMainFrm::OnWindowPosChanging(WINDOWPOS* pos)
{
    // A move that keeps the size (SWP_NOSIZE, as a drag by the caption is) carries no size:
    // the right and bottom edges are those of the window as it is. Without a move there is
    // no position to snap.
    if (!pos || (pos->flags & SWP_NOMOVE)) return;
    if (!(pos->flags & SWP_NOSIZE)) {
        SnapToWorkArea(pos, kSnapDistance, kSnapDistance);
        return;
    }
    RECT now{};
    if (!GetWindowRect(m_hWnd, &now)) return;
    const int cx = pos->cx, cy = pos->cy;
    pos->cx = now.right - now.left;
    pos->cy = now.bottom - now.top;
    SnapToWorkArea(pos, kSnapDistance, kSnapDistance);
    pos->cx = cx;
    pos->cy = cy;
}

void CMainFrm::SnapToWorkArea(WINDOWPOS* pos, int dx, int dy)
{
    if (!pos) return;
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
    SnapArea area{work.left, work.top, work.right, work.bottom};
    SnapPositionToArea(area, pos->x, pos->y, pos->cx, pos->cy, dx, dy);
}

void CMainFrm::OnDeviceChange()
{
    if (!g_pMainForm) return;
    if (UsedPortIsGone()) {
        // The device of the port in use (or being tried) is gone: end the search or connection.
        g_pMainForm->OnConnectClicked();
    }
    g_pMainForm->RefreshTargetList();
}

bool CMainFrm::UsedPortIsGone()
{
    const CZEFOComm* comm = g_ZEFOFunc.m_pComm;
    // A connection to a serial server has no device here that could disappear.
    if (!comm || comm->m_nPort <= 0 || comm->m_target.IsNetwork()) return false;
    // Every present port, Bluetooth ports too (the search leaves them out, a named target may
    // be one); without the enumeration nothing is known to be gone.
    std::vector<int> ports;
    if (EnumerateComPorts(ports) < 0) return false;
    return std::find(ports.begin(), ports.end(), comm->m_nPort) == ports.end();
}
