#include "ui/FrameWindow.h"

#include "ui/Application.h"
#include "ui/FormView.h"

namespace {
const wchar_t kFrameClass[] = L"TavroFrameWindow";
// The view's control id inside the frame (the first pane).
constexpr UINT kViewId = 0xE900;

bool RegisterFrameClass(HINSTANCE module, WNDPROC proc)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // A class name can be registered only once per module, so a second frame has to reuse the
    // first registration.
    if (GetClassInfoExW(module, kFrameClass, &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFrameClass;
    return RegisterClassExW(&wc) != 0;
}
} // namespace

CFrameWindow::CFrameWindow() = default;

CFrameWindow::~CFrameWindow()
{
    // Destroyed here, while m_pView still exists, because the messages sent by DestroyWindow still
    // reach this object. The derived part is already gone, so virtual calls end in this class's
    // versions.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    // Icons loaded with LR_SHARED belong to the system.
}

BOOL CFrameWindow::PreCreateWindow(CREATESTRUCTW&)
{
    return TRUE;
}

BOOL CFrameWindow::LoadFrame(UINT resId, CDocument* doc, std::unique_ptr<CFormView> view)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    // A frame that already has a window is refused before any member changes; the view passed in
    // is then destroyed with the parameter.
    if (m_hWnd || !RegisterFrameClass(module, StaticWindowProc)) return FALSE;
    m_resId = resId;
    m_pDocument = doc;
    m_pView = std::move(view);

    CApplication* app = CApplication::Current();
    std::wstring title = app ? app->m_strAppName : std::wstring();
    CREATESTRUCTW cs{};
    cs.lpszClass = kFrameClass;
    cs.lpszName = title.c_str();
    cs.style = WS_OVERLAPPEDWINDOW;
    cs.x = CW_USEDEFAULT;
    cs.y = CW_USEDEFAULT;
    cs.cx = CW_USEDEFAULT;
    cs.cy = CW_USEDEFAULT;
    cs.hInstance = module;
    cs.hMenu = LoadMenuW(module, MAKEINTRESOURCEW(resId)); // none when the program has no menu
    if (!PreCreateWindow(cs)) {
        // A created window takes over its menu; here no window will, so the menu must be destroyed
        // by hand.
        if (cs.hMenu) DestroyMenu(cs.hMenu);
        return FALSE;
    }
    HWND hWnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, module, this);
    // When OnCreate returns -1, Windows destroys the window within the call, and WM_NCDESTROY has
    // already reset m_hWnd.
    if (!hWnd) return FALSE;

    m_hIconBig = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resId), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                               GetSystemMetrics(SM_CYICON), LR_SHARED));
    m_hIconSmall =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (m_hIconBig) SendMessageW(hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIconBig));
    if (m_hIconSmall) SendMessageW(hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
    return TRUE;
}

int CFrameWindow::OnCreate(CREATESTRUCTW*)
{
    if (!m_pView) return 0;
    RECT empty{0, 0, 0, 0};
    // The empty rectangle keeps the template's size for now; RecalcLayout stretches the view at a
    // later WM_SIZE.
    if (!m_pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, empty, m_hWnd, kViewId, m_pDocument)) return -1;
    return 0;
}

void CFrameWindow::RecalcLayout()
{
    if (!m_hWnd || !m_pView || !m_pView->m_hWnd) return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    SetWindowPos(m_pView->m_hWnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWindow::OnDpiChanged(UINT dpi, const RECT& suggested)
{
    SetWindowPos(m_hWnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pView && m_pView->m_hWnd) m_pView->ApplyDpi(dpi);
}

LRESULT CFrameWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        if (OnCreate(reinterpret_cast<CREATESTRUCTW*>(lp)) < 0) return -1;
        return DefWindowProcW(msg, wp, lp);
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) RecalcLayout();
        break;
    case WM_DPICHANGED:
        if (lp != 0) {
            // Both words carry the same scale (Windows scales evenly).
            OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // Keyboard focus belongs in the view's controls, not on the bare frame.
        if (m_pView && m_pView->m_hWnd) {
            SetFocus(m_pView->m_hWnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (CApplication* app = CApplication::Current())
            if (app->m_pMainWnd == this) PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcW(msg, wp, lp);
}

LRESULT CFrameWindow::DefWindowProcW(UINT msg, WPARAM wp, LPARAM lp)
{
    return ::DefWindowProcW(m_hWnd, msg, wp, lp);
}

LRESULT CALLBACK CFrameWindow::StaticWindowProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* self = reinterpret_cast<CFrameWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        self = static_cast<CFrameWindow*>(cs->lpCreateParams);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->m_hWnd = hWnd;
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // bound yet.
    if (!self) return ::DefWindowProcW(hWnd, msg, wp, lp);
    LRESULT result = self->WindowProc(msg, wp, lp);
    // Unbound only after WindowProc has run, since the default handling still needs m_hWnd. The
    // object must therefore outlive this message: an override must not delete it there.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
    }
    return result;
}
