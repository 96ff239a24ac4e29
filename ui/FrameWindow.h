#pragma once
// The top-level frame of a single-document window. It owns its view (a form view), which it
// creates from WM_CREATE and keeps filling its client area. Closing the main frame ends the
// message loop.
#include <memory>

#include "ui/Window.h"

class CDocument;
class CFormView;

class CFrameWindow : public CWindow {
public:
    CFrameWindow();
    ~CFrameWindow() override;
    CFrameWindow(const CFrameWindow&) = delete;
    CFrameWindow& operator=(const CFrameWindow&) = delete;

    // Creates the frame window: the icon of resource resId, the default style and a title
    // of the application's name are given to PreCreateWindow, which may change them. The
    // view is created inside the frame while WM_CREATE is handled.
    BOOL LoadFrame(UINT resId, CDocument* doc, std::unique_ptr<CFormView> view);

    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual LRESULT DefWindowProcW(UINT msg, WPARAM wp, LPARAM lp);
    // Creates the view; -1 when that fails (the frame is then not created).
    virtual int OnCreate(CREATESTRUCTW* cs);
    // Moves the view onto the whole client area.
    void RecalcLayout();
    // The window moved to a monitor of another scale: it takes the rectangle Windows suggests
    // for it there, and its view lays itself out for the scale (and fits the frame to it).
    virtual void OnDpiChanged(UINT dpi, const RECT& suggested);

    CFormView* GetActiveView() const { return m_pView.get(); }
    UINT ResourceId() const { return m_resId; }

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);

    std::unique_ptr<CFormView> m_pView;
    CDocument* m_pDocument = nullptr;
    UINT m_resId = 0;
    HICON m_hIconBig = nullptr;
    HICON m_hIconSmall = nullptr;
};
