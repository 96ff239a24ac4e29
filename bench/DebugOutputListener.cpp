/*
 * Receives debug output by playing the reader's part of the shared buffer protocol on a thread of
 * its own. Start creates the events and the mapping and launches Run, which copies each message
 * into m_pieces; Take moves pieces out on the caller's thread under the same lock. Stop ends the
 * thread before it releases the view and handles that the thread uses.
 */
#include "bench/DebugOutputListener.h"

#include <cstring>

namespace {

constexpr DWORD kBufferBytes = 4096;

double NowMs()
{
    static const double ticksPerMs = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / ticksPerMs;
}

} // namespace

CDebugOutputListener::~CDebugOutputListener()
{
    Stop();
}

bool CDebugOutputListener::Start()
{
    if (m_thread.joinable()) return false;
    m_hBufferReady.Reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
    // Has to be read before the next create call replaces the last error.
    const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
    m_hDataReady.Reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
    m_hMapping.Reset(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferBytes, L"DBWIN_BUFFER"));
    m_hStop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!taken && m_hBufferReady.IsValid() && m_hDataReady.IsValid() && m_hMapping.IsValid() && m_hStop.IsValid())
        m_view.Reset(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, kBufferBytes));
    // Covers every failure above, since the view is mapped only when all of them succeeded; Stop
    // releases whatever was created.
    if (!m_view.IsValid()) {
        Stop();
        return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CDebugOutputListener::Stop()
{
    if (m_thread.joinable()) {
        SetEvent(m_hStop);
        m_thread.join();
    }
    m_view.Close();
    m_hMapping.Close();
    m_hDataReady.Close();
    m_hBufferReady.Close();
    m_hStop.Close();
}

std::vector<CDebugOutputListener::Piece> CDebugOutputListener::Take(DWORD processId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<Piece> taken, kept;
    for (Piece& p : m_pieces) (processId == 0 || p.processId == processId ? taken : kept).push_back(std::move(p));
    m_pieces.swap(kept);
    return taken;
}

void CDebugOutputListener::Run()
{
    const HANDLE waits[2] = {m_hDataReady, m_hStop};
    const char* view = static_cast<const char*>(m_view.Get());
    for (;;) {
        // Lets the next writer fill the buffer, so it comes only after the previous message has
        // been copied out.
        SetEvent(m_hBufferReady);
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        Piece piece;
        piece.timeMs = NowMs();
        std::memcpy(&piece.processId, view, sizeof piece.processId);
        const char* text = view + sizeof(DWORD);
        // The scan ends after 4092 bytes, the buffer less the process id, even if no terminating
        // zero is there.
        piece.text.assign(text, strnlen(text, kBufferBytes - sizeof(DWORD)));
        std::lock_guard<std::mutex> hold(m_lock);
        m_pieces.push_back(std::move(piece));
    }
}
