/*
 * Loads the processors for the lifetime of one object. The constructor starts the load in the
 * background and leaves its process id in a file, which the destructor reads to end it.
 */
#include "tests/support/CpuLoad.h"
#include "tests/support/VirtualComPair.h"
#include <windows.h>
#include <cstdio>

CCpuLoad::CCpuLoad()
{
    char pidFile[160];
    snprintf(pidFile, sizeof pidFile, "/tavro-load-%lu-%lu.pid", GetCurrentProcessId(), GetTickCount());
    m_strPidFile = CVirtualComPair::PidFolder() + pidFile;
    // --cpu 0: one worker for every online processor.
    const std::string script = "command -v stress-ng >/dev/null\n"
                               "setsid stress-ng --cpu 0 --timeout 3600s </dev/null >/dev/null 2>&1 &\n"
                               "echo $! > '" +
                               m_strPidFile +
                               "'\n"
                               "sleep 0.5\n"
                               "kill -0 $(cat '" +
                               m_strPidFile + "')\n";
    // The script's last command, kill -0, sends no signal; it only checks that the process still
    // exists after half a second.
    m_bRunning = CVirtualComPair::RunUnixShell(script, 10000);
    if (!m_bRunning) m_strError = "stress-ng did not start (is it installed? scripts/setup.sh installs it)";
}

// The minus before the id addresses the whole group. A missing pid file is tolerated, so this also
// works after a failed start.
CCpuLoad::~CCpuLoad()
{
    // The parent and its workers share the process group that setsid gave them.
    CVirtualComPair::RunUnixShell("p=$(cat '" + m_strPidFile +
                                  "' 2>/dev/null) && kill -- -$p 2>/dev/null; "
                                  "rm -f '" +
                                  m_strPidFile + "'; true\n");
}
