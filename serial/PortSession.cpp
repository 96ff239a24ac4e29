/*
 * Carries the stop request, the reference count and the marks by which closing a port and its
 * threads agree on who does what. CreateEvents must succeed before threads start. After that a
 * stop is a flag plus an event, and the waits look at both.
 */
#include "serial/PortSession.h"
#include "base/CriticalSectionLock.h"

namespace {

HANDLE NewManualResetEvent()
{
    // Manual reset keeps the event signalled, so a single stop ends the waits of all threads.
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

} // namespace

CPortSession::CPortSession(CSerialPort* port, std::unique_ptr<CLineDevice> device)
    : m_pPort(port), m_pDevice(std::move(device))
{
}

CPortSession::~CPortSession() = default;

bool CPortSession::CreateEvents()
{
    CScopedHandle* events[] = {&m_hStop,      &m_hReleaseEvent, &m_hArmEvent,  &m_hReplyEvent,
                               &m_hReadEvent, &m_hWriteEvent,   &m_hCatchUpEvent};
    for (CScopedHandle* e : events) {
        e->Reset(NewManualResetEvent());
        if (!e->IsValid()) return false;
    }
    // Auto-reset holds a signal until one wait takes it, so a record queued while the transmit
    // thread is busy still ends its next wait.
    m_hQueuedEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return m_hQueuedEvent.IsValid();
}

void CPortSession::AddRef()
{
    InterlockedIncrement(&m_nRefs);
}

void CPortSession::Release()
{
    if (InterlockedDecrement(&m_nRefs) == 0) delete this;
}

bool CPortSession::RequestStop()
{
    // The lock orders this against EndOpening: if the stop comes first, the opening thread closes
    // the device; if EndOpening comes first, the caller does.
    CCriticalSectionLock lock(m_csOpening);
    InterlockedExchange(&m_bStop, 1);
    if (m_hStop.IsValid()) SetEvent(m_hStop);
    return m_bOpening;
}

void CPortSession::BeginOpening()
{
    CCriticalSectionLock lock(m_csOpening);
    m_bOpening = true;
}

bool CPortSession::EndOpening(bool opened)
{
    CCriticalSectionLock lock(m_csOpening);
    m_bOpening = false;
    InterlockedExchange(&m_bDeviceOpened, opened ? 1 : 0);
    return !IsStopping();
}

bool CPortSession::IsStopping() const
{
    // Exchanging 0 for 0 changes nothing and serves as an interlocked read.
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_bStop), 0, 0) != 0;
}

bool CPortSession::WaitStop(DWORD ms) const
{
    if (IsStopping()) return true;
    // Anything but a time-out counts as stopping, a failed wait included, so a loop cannot spin on
    // it.
    return WaitForSingleObject(m_hStop, ms) != WAIT_TIMEOUT || IsStopping();
}

bool CPortSession::WaitStopOrQueued(DWORD ms) const
{
    if (IsStopping()) return true;
    HANDLE waits[2] = {m_hStop, m_hQueuedEvent};
    // With both events signalled the lower index is reported, so the stop wins over a queued
    // record.
    return WaitForMultipleObjects(2, waits, FALSE, ms) == WAIT_OBJECT_0 || IsStopping();
}

bool CPortSession::BeginSend(Thread thread, HWND hWnd)
{
    // A window that is gone gives 0, which would read as "not sending", hence the ~0u below.
    DWORD target = GetWindowThreadProcessId(hWnd, nullptr);
    // Interlocked on both sides: Close raises the stop flag before it reads the target,
    // and a thread publishes its target before it reads the flag, so one of the two
    // always sees the other (Close then does not wait, or the thread does not send).
    InterlockedExchange(&m_nSendTarget[thread], LONG(target != 0 ? target : ~0u));
    if (!IsStopping()) return true;
    InterlockedExchange(&m_nSendTarget[thread], 0);
    return false;
}

bool CPortSession::EndSend(Thread thread)
{
    InterlockedExchange(&m_nSendTarget[thread], 0);
    return !IsStopping();
}

DWORD CPortSession::SendTarget(Thread thread) const
{
    return DWORD(InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nSendTarget[thread]), 0, 0));
}
