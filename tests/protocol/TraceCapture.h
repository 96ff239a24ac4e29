/*
 * Collects trace output for tests by putting its own sink in place for the lifetime of one object
 * and the earlier sink back at the end. The text is kept in static storage shared by all
 * instances, so only one capture should be alive at a time.
 */
#pragma once
// Captures the debug trace of the code under test: every write, in order, from any thread.
#include "protocol/DebugTrace.h"
#include <mutex>
#include <string>
#include <vector>

class CTraceCapture {
public:
    explicit CTraceCapture(int flag = 1)
    {
        Clear();
        // The store is emptied before the sink goes in, so a test doesn't see text from an earlier
        // capture.
        m_previous = SetDebugTraceSink(&Sink);
        SetDebugTraceFlag(flag);
    }
    ~CTraceCapture()
    {
        SetDebugTraceSink(m_previous);
        SetDebugTraceFlag(-1);
    }
    CTraceCapture(const CTraceCapture&) = delete;
    CTraceCapture& operator=(const CTraceCapture&) = delete;

    static std::vector<std::wstring> Writes()
    {
        // Returns a copy made under the lock, so other threads may go on tracing while the test
        // compares.
        std::lock_guard<std::mutex> hold(Lock());
        return Store();
    }
    static std::wstring Text()
    {
        std::wstring all;
        for (const auto& w : Writes()) all += w;
        return all;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> hold(Lock());
        Store().clear();
    }

private:
    static std::mutex& Lock()
    {
        // Function-local statics, because Sink is a plain function pointer and has no object to
        // reach; they also let a header-only class keep its data without a separate definition.
        static std::mutex m;
        return m;
    }
    static std::vector<std::wstring>& Store()
    {
        static std::vector<std::wstring> s;
        return s;
    }
    static void Sink(const wchar_t* text)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Store().emplace_back(text);
    }
    DebugTraceSink m_previous = nullptr;
};
