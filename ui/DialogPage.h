#pragma once
// Modeless child dialog made from a dialog template in the program's resources.
// CreateDialogParamW passes `this`; the dialog procedure stores it at WM_INITDIALOG and then
// subclasses the dialog window, so that WindowProc sees every later message with the semantics
// of a window procedure: its return value is the message result, and DefaultProc does what the
// dialog manager would do. The subclassing replaces the window procedure (not comctl32's
// SetWindowSubclass, which under Wine asks the server for a window property at every message,
// and a page gets a message from each control it changes or paints).
#include "ui/DpiLayout.h"
#include "ui/PageHost.h"
#include "ui/Window.h"

class CDialogPage : public CWindow {
public:
    explicit CDialogPage(UINT templateId);
    ~CDialogPage() override; // destroys its window
    CDialogPage(const CDialogPage&) = delete;
    CDialogPage& operator=(const CDialogPage&) = delete;

    // Creates the dialog as a child of parent and registers it with the message loop.
    virtual BOOL Create(UINT templateId, HWND parent);
    virtual BOOL OnInitDialog(); // returns TRUE: the dialog manager sets the focus
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual bool OnCommand(int id, int code, HWND ctl); // true when handled
    // WM_NOTIFY from a child control; true when handled, with the message's result in result.
    virtual bool OnNotify(const NMHDR& header, LRESULT& result);
    virtual void OnTimer(UINT_PTR id);
    // kind is the message itself (WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, ...), so that an
    // override can ask DefaultProc(kind, (WPARAM)dc, (LPARAM)ctl) for the default brush first.
    // nullptr lets the dialog manager use the system's default brush.
    virtual HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT kind);
    // Called on WM_NCDESTROY, after which m_hWnd is null.
    virtual void OnFinalDestroy();

    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
    UINT TemplateId() const { return m_templateId; }
    void Destroy();

    // The display scale the page is laid out for: the one it was created at, until ApplyDpi.
    UINT Dpi() const { return m_nDpi; }
    // Lays the page out for another display scale (the window moved to another monitor): every
    // control's rectangle and font scaled from the layout of the template. An override adds
    // what is the page's own (images, fonts it draws with) and calls this first.
    virtual void ApplyDpi(UINT dpi);

    // The form that holds the page (set before Create); null for a page on its own.
    void SetHost(IPageHost* host) { m_pHost = host; }
    IPageHost* Host() const { return m_pHost; }
    HFONT HostBoldFont() const { return m_pHost ? m_pHost->BoldFont() : nullptr; }

protected:
    const CDpiLayout& DpiLayout() const { return m_dpiLayout; }

private:
    static INT_PTR CALLBACK StaticDialogProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK PageWindowProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
    UINT m_templateId;
    WNDPROC m_pfnDialogWindowProc = nullptr; // the dialog's own (DefDlgProcW) while subclassed
    IPageHost* m_pHost = nullptr;
    UINT m_nDpi = 0;
    // Owns the controls' fonts after ApplyDpi: the destructor destroys the window first.
    CDpiLayout m_dpiLayout;
};
