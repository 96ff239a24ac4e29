#pragma once
// A virtual null-modem cable for tests under Wine: a socat pty pair whose two ends are
// linked into the prefix as $WINEPREFIX/dosdevices/comA and comB, so that a Win32 program
// opens COMa and another (or the same) program plays the far end on COMb.
// Wine starts Unix programs through CreateProcessW, which is how socat is launched here.
#include <string>

class CVirtualComPair {
public:
    CVirtualComPair(int portA, int portB);
    ~CVirtualComPair();
    CVirtualComPair(const CVirtualComPair&) = delete;
    CVirtualComPair& operator=(const CVirtualComPair&) = delete;

    bool IsReady() const { return m_bReady; } // both links exist
    int PortA() const { return m_nPortA; }
    int PortB() const { return m_nPortB; }
    const std::string& Error() const { return m_strError; }

    // Removes the pair early (both ends vanish, as when a USB adapter is unplugged).
    void Destroy();

    // The Unix path of the prefix ($WINEPREFIX), empty when not running under Wine.
    static std::string WinePrefix();
    // Runs a Unix shell command line through /bin/sh and waits up to timeoutMs for it.
    static bool RunUnixShell(const std::string& script, unsigned timeoutMs = 5000);

    // The Unix folder for the pid files of what such scripts start: the runner's spool
    // ($TAVRO_UNIX_SPOOL), where the test scripts end whatever a test left, else /tmp.
    static std::string PidFolder();

private:
    // Why the last RunUnixShell failed, for the error text; empty after one that succeeded.
    static std::string s_lastFailure;
    int m_nPortA;
    int m_nPortB;
    bool m_bReady = false;
    std::string m_strPidFile;
    std::string m_strError;
};
