#pragma once
// CCliCommands: runs one request of the command line against the controller and prints what
// happened: results on the standard output, errors (what went wrong and what to do) on the
// error output. Every request the controller gets is one the window would send for the same
// action, made through g_ZEFOFunc; the firmware upload goes through CCliUpload.
#include "cli/CliSession.h"
#include "cli/CommandLine.h"
#include "cli/FirmwareCheck.h"
#include "backup/SettingChange.h"
#include "backup/SettingsJson.h"
#include <string>
#include <vector>

class CCliCommands {
public:
    CCliCommands() = default;
    CCliCommands(const CCliCommands&) = delete;
    CCliCommands& operator=(const CCliCommands&) = delete;

    // Returns the exit code.
    int Run(const CliRequest& request);

private:
    int Ports(const CliRequest& request);
    int Find(const CliRequest& request);
    int Show(const CliRequest& request);
    int Set(const CliRequest& request);
    int Switch(const CliRequest& request);
    int Bypass(const CliRequest& request);
    int RunSequence(const CliRequest& request);
    int FactoryReset(const CliRequest& request);
    int Backup(const CliRequest& request);
    int Restore(const CliRequest& request);
    // restore --dry-run: prints the writes the restore would send, and sends none.
    int DryRun(const CliRequest& request, const RestorePlan& plan, const std::vector<SettingWrite>& writes);
    int Upgrade(const CliRequest& request);
    // Reads the firmware file and checks its blocks; prints the error itself.
    int ReadFirmwareFile(const CliRequest& request, std::vector<uint8_t>& image, FirmwareFacts& facts);
    // upgrade --recover: straight to the boot loader on --port, no connection first.
    int Recover(const CliRequest& request);
    // Runs one upload with the progress line until it ends.
    UploadOutcome RunUpload(CCliUpload& upload, bool recovery);
    // What went wrong and what to do; the exit code.
    int UploadFailed(const CCliUpload& upload, const std::string& port);
    // After a complete upload: waits for the restarted controller and shows its version
    // (after `before`, e.g. "firmware 2.5.6.1 before, ").
    int AfterUpload(const CCliUpload& upload, ULONGLONG start, const LinkTarget& target, const CliRequest& request,
                    const std::string& before);

    // Creates the session and finds the controller; prints the error itself.
    int Connect(const CliRequest& request);
    // Writes the changes (all checked before), one write each as the settings page makes it,
    // and reports each write once the controller has acknowledged it.
    int WriteSettings(const std::vector<SettingWrite>& writes);
    // Waits for the status that answers a switching request.
    int AwaitStatus(unsigned before, const char* what);
    int LinkLost(const std::string& during);
    static int Fail(int code, const std::string& message);

    CCliSession m_session;
};
