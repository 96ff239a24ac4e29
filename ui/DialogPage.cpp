/*
 * Runs a child dialog whose messages reach a C++ object. Create passes the object to
 * StaticDialogProc, which at WM_INITDIALOG stores it in the window, records the scale and puts
 * PageWindowProc in place of the dialog's own procedure. From then on messages go through
 * WindowProc to the handlers, and what they leave unhandled goes on to DefaultProc. WM_NCDESTROY
 * undoes the link in both directions, so Destroy and a destruction by the parent end in the same
 * state.
 */
#include "ui/DialogPage.h"

#include "ui/Dpi.h"
#include "ui/MessageLoop.h"

CDialogPage::CDialogPage(UINT templateId) : m_templateId(templateId) {}

CDialogPage::~CDialogPage()
{
    // By now the derived part is gone, so the virtual calls made during this destruction reach
    // this class's versions. A derived class that needs its own OnFinalDestroy to run must call
    // Destroy earlier.
    Destroy();
}

void CDialogPage::Destroy()
{
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd); // WM_NCDESTROY clears m_hWnd
    m_hWnd = nullptr;
    ForgetItems();
}

BOOL CDialogPage::Create(UINT templateId, HWND parent)
{
    if (m_hWnd) return FALSE;
    m_templateId = templateId;
    HWND hWnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent, StaticDialogProc,
                                   reinterpret_cast<LPARAM>(this));
    if (!hWnd) {
        // WM_INITDIALOG may already have stored the handle before the creation failed.
        m_hWnd = nullptr;
        return FALSE;
    }
    m_hWnd = hWnd;
    AddModeless(hWnd);
    return TRUE;
}

BOOL CDialogPage::OnInitDialog()
{
    return TRUE;
}

LRESULT CDialogPage::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        if (OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp))) return 0;
        break;
    case WM_NOTIFY:
        if (lp != 0) {
            LRESULT result = 0;
            if (OnNotify(*reinterpret_cast<const NMHDR*>(lp), result)) return result;
        }
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wp));
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), msg))
            return reinterpret_cast<LRESULT>(brush);
        break;
    default:
        break;
    }
    return DefaultProc(msg, wp, lp);
}

bool CDialogPage::OnCommand(int, int, HWND)
{
    return false;
}

bool CDialogPage::OnNotify(const NMHDR&, LRESULT&)
{
    return false;
}

void CDialogPage::OnTimer(UINT_PTR) {}

HBRUSH CDialogPage::OnCtlColor(HDC, HWND, UINT)
{
    return nullptr;
}

void CDialogPage::OnFinalDestroy() {}

void CDialogPage::ApplyDpi(UINT dpi)
{
    if (!m_hWnd || dpi == 0 || dpi == m_nDpi) return;
    // The layout the dialog manager made from the template, at the scale it was made at.
    m_dpiLayout.Capture(m_hWnd, m_nDpi);
    m_dpiLayout.Apply(dpi);
    // Changed only after Capture, which needs the scale the controls were laid out at.
    m_nDpi = dpi;
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
}

LRESULT CDialogPage::DefaultProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // The dialog's own window procedure (DefDlgProcW) asks StaticDialogProc first; that
    // answers FALSE for everything after WM_INITDIALOG.
    return m_hWnd && m_pfnDialogWindowProc ? CallWindowProcW(m_pfnDialogWindowProc, m_hWnd, msg, wp, lp) : 0;
}

INT_PTR CALLBACK CDialogPage::StaticDialogProc(HWND hWnd, UINT msg, WPARAM, LPARAM lp)
{
    if (msg != WM_INITDIALOG) return FALSE;
    auto* page = reinterpret_cast<CDialogPage*>(lp);
    if (!page) return TRUE;
    // PageWindowProc finds the page through this slot, so it is filled before the procedure is
    // replaced.
    SetWindowLongPtrW(hWnd, DWLP_USER, lp);
    page->m_hWnd = hWnd;
    page->m_nDpi = CDpi::ForWindow(hWnd);
    // A move to another scale is laid out by ApplyDpi alone.
    CDpi::KeepDialogLayout(hWnd);
    // The template's controls exist now and stay for the dialog's life.
    page->CacheItems();
    page->m_pfnDialogWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDialogPage::PageWindowProc)));
    if (!page->m_pfnDialogWindowProc) return TRUE;
    return page->OnInitDialog();
}

LRESULT CALLBACK CDialogPage::PageWindowProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* page = reinterpret_cast<CDialogPage*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    // Without a matching page the message still gets the standard dialog handling.
    if (!page || page->m_hWnd != hWnd || !page->m_pfnDialogWindowProc) return DefDlgProcW(hWnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // Kept in a local because the field is cleared before the last message is passed on.
        WNDPROC dialogProc = page->m_pfnDialogWindowProc;
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialogProc));
        SetWindowLongPtrW(hWnd, DWLP_USER, 0);
        RemoveModeless(hWnd);
        page->m_pfnDialogWindowProc = nullptr;
        LRESULT result = CallWindowProcW(dialogProc, hWnd, msg, wp, lp);
        page->m_hWnd = nullptr;
        page->ForgetItems();
        // Comes last, when the handle and the cached items are already cleared; result is a local,
        // so nothing of the page is read afterwards.
        page->OnFinalDestroy();
        return result;
    }
    return page->WindowProc(msg, wp, lp);
}
