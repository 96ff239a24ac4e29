#include "ui/DialogPage.h"

#include <commctrl.h>

#include "ui/MessageLoop.h"

namespace
{
constexpr UINT_PTR kDialogSubclassId = 0x7A56;
}

CDialogPage::CDialogPage(UINT templateId) : m_templateId(templateId)
{
}

CDialogPage::~CDialogPage()
{
    Destroy();
}

void CDialogPage::Destroy()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);   // WM_NCDESTROY clears m_hWnd
    m_hWnd = nullptr;
}

BOOL CDialogPage::Create(UINT templateId, HWND parent)
{
    if (m_hWnd)
        return FALSE;
    m_templateId = templateId;
    HWND hWnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent,
                                   StaticDialogProc, reinterpret_cast<LPARAM>(this));
    if (!hWnd)
    {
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
    switch (msg)
    {
    case WM_COMMAND:
        if (OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)))
            return 0;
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

void CDialogPage::OnTimer(UINT_PTR)
{
}

HBRUSH CDialogPage::OnCtlColor(HDC, HWND, UINT)
{
    return nullptr;
}

void CDialogPage::OnFinalDestroy()
{
}

LRESULT CDialogPage::DefaultProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // The next procedure in the chain is the dialog's own window procedure (DefDlgProcW),
    // which asks StaticDialogProc first; that answers FALSE for everything after WM_INITDIALOG.
    return m_hWnd ? DefSubclassProc(m_hWnd, msg, wp, lp) : 0;
}

INT_PTR CALLBACK CDialogPage::StaticDialogProc(HWND hWnd, UINT msg, WPARAM, LPARAM lp)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    auto* page = reinterpret_cast<CDialogPage*>(lp);
    if (!page)
        return TRUE;
    SetWindowLongPtrW(hWnd, DWLP_USER, lp);
    page->m_hWnd = hWnd;
    if (!SetWindowSubclass(hWnd, SubclassProc, kDialogSubclassId, reinterpret_cast<DWORD_PTR>(page)))
        return TRUE;
    return page->OnInitDialog();
}

LRESULT CALLBACK CDialogPage::SubclassProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp,
                                           UINT_PTR, DWORD_PTR refData)
{
    auto* page = reinterpret_cast<CDialogPage*>(refData);
    if (msg == WM_NCDESTROY)
    {
        RemoveWindowSubclass(hWnd, SubclassProc, kDialogSubclassId);
        RemoveModeless(hWnd);
        LRESULT result = DefSubclassProc(hWnd, msg, wp, lp);
        if (page && page->m_hWnd == hWnd)
        {
            page->m_hWnd = nullptr;
            page->OnFinalDestroy();
        }
        return result;
    }
    return page ? page->WindowProc(msg, wp, lp) : DefSubclassProc(hWnd, msg, wp, lp);
}
