#include "tests/support/VirtualComPair.h"
#include "tests/support/TestText.h"
#include <windows.h>
#include <cstdio>
#include <fstream>

namespace {

// A Unix path as Wine sees it through drive Z:.
std::wstring UnixToDosPath(const std::string& unixPath)
{
    // For example, /tmp/a becomes Z:\tmp\a.
    std::wstring p = L"Z:" + Widen(unixPath);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

bool FileExists(const std::string& unixPath)
{
    return GetFileAttributesW(UnixToDosPath(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

std::string CVirtualComPair::WinePrefix()
{
    char buf[1024];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", buf, sizeof buf);
    // For a value that does not fit, the call returns the size it needs, so n >= sizeof buf means
    // that buf holds no usable text.
    if (n == 0 || n >= sizeof buf) return std::string();
    return std::string(buf, n);
}

std::string CVirtualComPair::PidFolder()
{
    char spool[512];
    DWORD n = GetEnvironmentVariableA("TAVRO_UNIX_SPOOL", spool, sizeof spool);
    // The same test as in RunUnixShell, so the pid file lies in the folder where the scripts go.
    return n > 0 && n < sizeof spool ? std::string(spool, n) : std::string("/tmp");
}

std::string CVirtualComPair::s_lastFailure;

bool CVirtualComPair::RunUnixShell(const std::string& script, unsigned timeoutMs)
{
    s_lastFailure.clear();
    // The script goes through a file so that no quoting of a command line is needed. Where the
    // test scripts run a Unix-side runner (TAVRO_UNIX_SPOOL), the file is handed to it; else
    // /bin/sh is started through CreateProcessW.
    static LONG counter = 0;
    char spool[512];
    DWORD spoolLength = GetEnvironmentVariableA("TAVRO_UNIX_SPOOL", spool, sizeof spool);
    const bool useRunner = spoolLength > 0 && spoolLength < sizeof spool;
    char name[640];
    snprintf(name, sizeof name, "%s/tavro-%lu-%lu-%ld", useRunner ? spool : "/tmp", GetCurrentProcessId(),
             GetTickCount(), InterlockedIncrement(&counter));
    const std::string base = name;
    const std::string done = base + ".done";
    const std::string file = base + ".sh";
    const std::string go = base + ".go";
    {
        std::ofstream f(UnixToDosPath(file).c_str(), std::ios::binary);
        if (!f) {
            s_lastFailure = "the script file " + file + " could not be written";
            return false;
        }
        // The marker is written only when the script succeeded.
        f << "set -e\n" << script << "\ntouch '" << done << "'\n";
        f.close();
        if (!f) {
            s_lastFailure = "the script file " + file + " could not be written in full";
            return false;
        }
    }
    if (useRunner) {
        // The runner takes a script once this marker says it is whole (a rename under Wine
        // fails now and then on a busy machine).
        std::ofstream marker(UnixToDosPath(go).c_str(), std::ios::binary);
        if (!marker) {
            s_lastFailure = "the marker " + go + " could not be written";
            DeleteFileW(UnixToDosPath(file).c_str());
            return false;
        }
    } else {
        std::wstring cmd = L"/bin/sh " + Widen(file);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            s_lastFailure = "/bin/sh could not be started (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        if (pi.hThread) CloseHandle(pi.hThread);
        if (pi.hProcess) CloseHandle(pi.hProcess);
    }
    // The handle of a Unix process does not report its end under Wine; poll the marker.
    bool finished = false;
    for (unsigned waited = 0; waited <= timeoutMs; waited += 10) {
        if (FileExists(done)) {
            finished = true;
            break;
        }
        Sleep(10);
    }
    DeleteFileW(UnixToDosPath(done).c_str());
    if (!useRunner) DeleteFileW(UnixToDosPath(file).c_str());
    if (!finished) s_lastFailure = "the script did not finish within " + std::to_string(timeoutMs) + " ms";
    return finished;
}

CVirtualComPair::CVirtualComPair(int portA, int portB) : m_nPortA(portA), m_nPortB(portB)
{
    std::string prefix = WinePrefix();
    if (prefix.empty()) {
        m_strError = "not running under Wine (WINEPREFIX is not set)";
        return;
    }
    char pidFile[160];
    snprintf(pidFile, sizeof pidFile, "/tavro-socat-%lu-%d-%d.pid", GetCurrentProcessId(), portA, portB);
    m_strPidFile = PidFolder() + pidFile;
    std::string linkA = prefix + "/dosdevices/com" + std::to_string(portA);
    std::string linkB = prefix + "/dosdevices/com" + std::to_string(portB);
    std::string script = "rm -f '" + linkA + "' '" + linkB +
                         "'\n"
                         "setsid /usr/bin/socat pty,raw,echo=0,link='" +
                         linkA + "' pty,raw,echo=0,link='" + linkB +
                         "' </dev/null >/dev/null 2>&1 &\n"
                         "echo $! > '" +
                         m_strPidFile +
                         "'\n"
                         // Wine does not see a link to a pty through GetFileAttributes; wait on the Unix side.
                         "for i in $(seq 200); do [ -e '" +
                         linkA + "' ] && [ -e '" + linkB +
                         "' ] && break; sleep 0.02; done\n"
                         "[ -e '" +
                         linkA + "' ] && [ -e '" + linkB + "' ] || exit 1\n";
    if (!RunUnixShell(script, 8000)) {
        m_strError = "socat did not create both links: " + s_lastFailure;
        return;
    }
    m_bReady = true;
}

void CVirtualComPair::Destroy()
{
    // Empty when the constructor found no prefix or when Destroy has already run, so the
    // destructor can follow an explicit call.
    if (m_strPidFile.empty()) return;
    std::string prefix = WinePrefix();
    // The script runs under set -e: without "|| true" a socat that is already gone would end it
    // before the links are removed.
    std::string script = "kill $(cat '" + m_strPidFile +
                         "') 2>/dev/null || true\n"
                         "rm -f '" +
                         m_strPidFile + "' '" + prefix + "/dosdevices/com" + std::to_string(m_nPortA) + "' '" + prefix +
                         "/dosdevices/com" + std::to_string(m_nPortB) + "'\n";
    RunUnixShell(script);
    // Cleared whether or not the script succeeded, so the cleanup is tried once.
    m_strPidFile.clear();
    m_bReady = false;
}

CVirtualComPair::~CVirtualComPair()
{
    Destroy();
}
