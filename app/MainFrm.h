#pragma once
// CMainFrm: the top-level window. A small window of fixed size (caption, system menu and
// minimise box only) titled with the application's name, which pulls itself onto the edges
// of the work area when moved near them and ends the connection when the serial device in use
// disappears; on every device change the main form lists the ports present again. It refuses
// to close, and holds back a Windows shutdown, while a firmware upload runs. Its system menu
// carries the settings backup's two commands, which the main form carries out
// (app/SettingsBackup.h). User-interface thread only.
#include "ui/FrameWindow.h"

class CMainFrm : public CFrameWindow {
public:
    // Edges of the work area pull the window within this many pixels.
    static constexpr int kSnapDistance = 15;

    CMainFrm();
    ~CMainFrm() override;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT DefWindowProcW(UINT msg, WPARAM wp, LPARAM lp) override;
    int OnCreate(CREATESTRUCTW* cs) override;

    // Changes the proposed position in place (see app/WorkAreaSnap.h).
    static void SnapToWorkArea(WINDOWPOS* pos, int dx, int dy);

private:
    void OnWindowPosChanging(WINDOWPOS* pos);
};
