#pragma once
// A listener for the debug output of other processes (the system-wide buffer that
// OutputDebugString fills when no debugger is attached: "DBWIN_BUFFER" with its two events),
// so that the benchmark reads the program's trace lines (/debug) as they are written, each
// stamped with the performance counter when it arrived. Only one such listener can run on a
// desktop at a time; Start fails when another holds the buffer.
#include "base/ScopedHandle.h"
#include "base/ScopedMappedView.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDebugOutputListener {
public:
    struct Piece {
        double timeMs = 0; // performance counter, in milliseconds, when it came
        DWORD processId = 0;
        std::string text; // one OutputDebugString call's text
    };

    CDebugOutputListener() = default;
    ~CDebugOutputListener();
    CDebugOutputListener(const CDebugOutputListener&) = delete;
    CDebugOutputListener& operator=(const CDebugOutputListener&) = delete;

    bool Start();
    void Stop();
    // What came so far from this process (every process for 0), and it is forgotten.
    std::vector<Piece> Take(DWORD processId = 0);

private:
    void Run();

    CScopedHandle m_hBufferReady;
    CScopedHandle m_hDataReady;
    CScopedHandle m_hMapping;
    CScopedHandle m_hStop;
    CScopedMappedView m_view;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<Piece> m_pieces;
};
