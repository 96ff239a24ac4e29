/*
 * Routes a control's messages through a C++ object. SubclassWindow registers the object's address
 * as reference data, SubclassProc calls WindowProc on it, and DefaultProc passes on what an
 * override leaves. The object must not move or die while subclassed, so the destructor
 * unsubclasses.
 */
#include "ui/SubclassedControl.h"

#include <commctrl.h>

namespace {
constexpr UINT_PTR kControlSubclassId = 0x7A57;
}

CSubclassedControl::~CSubclassedControl()
{
    Unsubclass();
}

BOOL CSubclassedControl::SubclassItem(HWND parent, int id)
{
    HWND item = parent ? GetDlgItem(parent, id) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

BOOL CSubclassedControl::SubclassWindow(HWND hWnd)
{
    // One object serves one control at a time; Unsubclass must come before a second one.
    if (!hWnd || m_hWnd) return FALSE;
    if (!SetWindowSubclass(hWnd, SubclassProc, kControlSubclassId, reinterpret_cast<DWORD_PTR>(this))) return FALSE;
    m_hWnd = hWnd;
    return TRUE;
}

void CSubclassedControl::Unsubclass()
{
    if (m_hWnd && IsWindow(m_hWnd)) RemoveWindowSubclass(m_hWnd, SubclassProc, kControlSubclassId);
    m_hWnd = nullptr;
}

LRESULT CSubclassedControl::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    return DefaultProc(msg, wp, lp);
}

LRESULT CSubclassedControl::DefaultProc(UINT msg, WPARAM wp, LPARAM lp)
{
    return m_hWnd ? DefSubclassProc(m_hWnd, msg, wp, lp) : 0;
}

LRESULT CALLBACK CSubclassedControl::SubclassProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                                  DWORD_PTR refData)
{
    auto* self = reinterpret_cast<CSubclassedControl*>(refData);
    // WindowProc does not see this message. With m_hWnd cleared, DefaultProc would return 0
    // without passing it on, so DefSubclassProc is called directly.
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hWnd, SubclassProc, kControlSubclassId);
        if (self && self->m_hWnd == hWnd) self->m_hWnd = nullptr;
        return DefSubclassProc(hWnd, msg, wp, lp);
    }
    return self ? self->WindowProc(msg, wp, lp) : DefSubclassProc(hWnd, msg, wp, lp);
}
