#include "app/MainFrm.h"

#include "app/MainApp.h"
#include "app/WorkAreaSnap.h"
#include "ui/FormView.h"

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
        if (IFrameClient* view = GetActiveView()) view->OnDeviceChange();
        break;
    case WM_INITMENUPOPUP:
        if (IFrameClient* view = GetActiveView(); view && HIWORD(lp)) view->OnSystemMenuOpening();
        break;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's.
        if (IFrameClient* view = GetActiveView(); view && view->OnSystemCommand(UINT(wp & 0xFFF0))) return 0;
        break;
    case WM_CLOSE:
        // The caption's close button, Alt+F4 and the system menu all come here; the view may
        // refuse (mid-upload), with a beep.
        if (IFrameClient* view = GetActiveView(); view && !view->MayClose()) {
            MessageBeep(MB_ICONWARNING);
            return 0;
        }
        break;
    case WM_QUERYENDSESSION:
        // Windows shows the reason the view set and lets the user decide.
        if (IFrameClient* view = GetActiveView(); view && !view->MayClose()) return FALSE;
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

