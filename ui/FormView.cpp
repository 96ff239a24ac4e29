#include "ui/FormView.h"

#include "ui/Dpi.h"

// An override that returns FALSE stops Create before the dialog exists. Create reads the styles
// and the rectangle back from the structure, but takes the parent and the id from its own
// arguments.
BOOL CFormView::PreCreateWindow(CREATESTRUCTW&)
{
    return TRUE;
}

BOOL CFormView::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, HWND parent,
                       UINT id, CDocument* doc)
{
    CREATESTRUCTW cs{};
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.dwExStyle = WS_EX_CLIENTEDGE;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    cs.hInstance = GetModuleHandleW(nullptr);
    if (!PreCreateWindow(cs)) return FALSE;

    m_pDocument = doc;
    if (!CDialogPage::Create(TemplateId(), parent)) return FALSE;

    RECT created{};
    GetWindowRect(m_hWnd, &created);
    m_sizeTemplate.cx = created.right - created.left;
    m_sizeTemplate.cy = created.bottom - created.top;
    m_sizeCreated = m_sizeTemplate;

    LONG_PTR winStyle = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    winStyle = (winStyle & ~static_cast<LONG_PTR>(WS_BORDER | WS_CAPTION)) | (cs.style & (WS_BORDER | WS_CAPTION));
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, winStyle);
    LONG_PTR exStyle = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    exStyle = (exStyle & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE)) | (cs.dwExStyle & WS_EX_CLIENTEDGE);
    // Pages inside the form take part in its Tab order.
    exStyle |= WS_EX_CONTROLPARENT;
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle);
    SetWindowLongPtrW(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(id));

    // Let the frame change of the style take effect, then take the requested rectangle
    // (an empty one keeps the template's size).
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    if (cs.cx <= 0 || cs.cy <= 0) flags |= SWP_NOSIZE;
    SetWindowPos(m_hWnd, nullptr, cs.x, cs.y, cs.cx, cs.cy, flags);
    if (cs.style & WS_VISIBLE) ShowWindow(m_hWnd, SW_SHOWNORMAL);
    return TRUE;
}

HWND CFormView::GetParentFrame() const
{
    return m_hWnd ? GetParent(m_hWnd) : nullptr;
}

void CFormView::ResizeParentToFit()
{
    HWND frame = GetParentFrame();
    if (!frame || m_sizeTemplate.cx <= 0 || m_sizeTemplate.cy <= 0) return;
    RECT want{0, 0, m_sizeTemplate.cx, m_sizeTemplate.cy};
    RECT outer = want;
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_EXSTYLE));
    if (!CDpi::AdjustWindowRectEx(outer, style, GetMenu(frame) != nullptr, exStyle, Dpi())) return;
    SetWindowPos(frame, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // AdjustWindowRectEx knows nothing of a menu bar wrapping onto two lines: correct by
    // what the client area really came to.
    RECT client{};
    GetClientRect(frame, &client);
    int dx = m_sizeTemplate.cx - (client.right - client.left);
    int dy = m_sizeTemplate.cy - (client.bottom - client.top);
    if (dx != 0 || dy != 0)
        SetWindowPos(frame, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFormView::ApplyDpi(UINT dpi)
{
    if (!m_hWnd || dpi == 0 || dpi == Dpi()) return;
    CDialogPage::ApplyDpi(dpi);
    m_sizeTemplate = DpiLayout().ScaledSize(m_sizeCreated, dpi);
    ResizeParentToFit();
}
