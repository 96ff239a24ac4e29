/*
 * Opens a serial port for one recovery upload and turns the port's registered messages into
 * messages for the reply window. Open creates a message-only window that carries this object's
 * pointer and lets the port report there; WndProc then routes the end of the opening to OnOpened
 * and arriving bytes to OnRxData. Both post their result, so the receiver handles it later from
 * its own message queue. m_bHandedOn, cleared by Open, decides whether a burst of bytes still
 * counts.
 */
#include "firmware/RecoveryLine.h"
#include "firmware/FirmwareMessages.h"
#include "base/CriticalSectionLock.h"
#include "serial/ComDevice.h"
#include "serial/RegisteredMessages.h"

namespace {

const wchar_t kWindowClass[] = L"TavroRecoveryLineWindow";

} // namespace

CRecoveryLine::~CRecoveryLine()
{
    Close();
}

int CRecoveryLine::Open(int port, HWND replyWindow)
{
    Close();
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    // The class stays registered after Close, so a second Open is expected to find it already
    // there.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return -5;
    m_hWnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (m_hWnd == nullptr) return -5;
    m_hReplyWnd = replyWindow;
    m_bHandedOn = false;
    m_nOpenResult = 0;
    m_openFailure = LineFailure::None;
    RegisteredMessages::Get();
    FirmwareMessages::Get();
    m_port.m_nPort = port;
    const int begun = m_port.OpenInBackground(m_hWnd, std::make_unique<CComDevice>(port));
    if (begun != 1) Close();
    return begun;
}

void CRecoveryLine::Close()
{
    // The port goes first because it sends its notifications to the window destroyed below.
    m_port.Close();
    if (m_hWnd != nullptr) {
        // A notification already on its way finds no object behind the window any more.
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

LRESULT CALLBACK CRecoveryLine::WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // WM_NCCREATE carries the pointer Open passed to CreateWindowExW; until it is stored, self is
    // null and messages get the default handling.
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CRecoveryLine*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self != nullptr && msg == RegisteredMessages::Get().serialRxData &&
        static_cast<int>(wp) == self->m_port.m_nPort) {
        self->OnRxData();
        return 0;
    }
    if (self != nullptr && msg == RegisteredMessages::Get().serialOpened &&
        static_cast<int>(wp) == self->m_port.m_nPort) {
        self->OnOpened(lp);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wp, lp);
}

void CRecoveryLine::OnOpened(LPARAM opening)
{
    const int result = m_port.CompleteOpen(opening);
    if (result == 0) return; // an opening closed meanwhile
    m_nOpenResult = result;
    m_openFailure = m_port.OpenFailure();
    PostMessageW(m_hReplyWnd, FirmwareMessages::Get().recoveryLineOpened, 0, result);
}

void CRecoveryLine::OnRxData()
{
    uint8_t byte = 0;
    bool handOn = false;
    {
        // The count and the removal share one hold of the lock, so the branch chosen fits the
        // bytes it removes. With a count of 0 neither branch runs and nothing is posted.
        CCriticalSectionLock hold(m_port.m_rxBuffer.Lock());
        const uint32_t count = m_port.m_rxBuffer.GetCount();
        if (count == 1) {
            handOn = m_port.m_rxBuffer.Take(&byte, 1) == 1;
        } else if (count > 1) {
            m_port.m_rxBuffer.Clear();
            handOn = !m_bHandedOn;
            byte = kBurstReply;
        }
    }
    if (!handOn) return;
    m_bHandedOn = true;
    // Posted, as the main form posts it: the engine runs after the event thread has moved on.
    PostMessageW(m_hReplyWnd, FirmwareMessages::Get().atmegaRxData, 0, byte);
}

bool CRecoveryLine::ReceivedPending() const
{
    return m_port.m_rxBuffer.GetCount() > 0;
}

void CRecoveryLine::ClearReceived()
{
    m_port.m_rxBuffer.Clear();
}

uint32_t CRecoveryLine::Write(const uint8_t* bytes, uint32_t length)
{
    return m_port.Write(bytes, length);
}
