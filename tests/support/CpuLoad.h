#pragma once
// CCpuLoad: a processor load beside the program under test, as on a busy machine: Debian's
// stress-ng with one worker per core, started on the Unix side (through the tests' Unix
// runner, see CVirtualComPair::RunUnixShell) and ended by the destructor. It gives up by
// itself after an hour, so a test that dies never leaves it behind for long.
#include <string>

class CCpuLoad {
public:
    CCpuLoad();
    ~CCpuLoad();
    CCpuLoad(const CCpuLoad&) = delete;
    CCpuLoad& operator=(const CCpuLoad&) = delete;

    bool IsRunning() const { return m_bRunning; }
    const std::string& Error() const { return m_strError; }

private:
    std::string m_strPidFile;
    bool m_bRunning = false;
    std::string m_strError;
};
