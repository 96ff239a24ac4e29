/*
 * Carries out the command line's commands against a power sequencer and turns each result into
 * text and an exit code. Run picks the method. Those that talk to the controller first call
 * Connect, then read identity, status and settings from the shared g_ZEFOFunc, and close the link
 * through m_session once their output is made. A request's effect is seen by counting replies: the
 * count is taken before the request goes out, and the wait is for a higher one. Firmware goes
 * through the shared g_AtmegaFw, which must be loaded before RunUpload drives a CCliUpload;
 * UploadFailed or AfterUpload then words the end. Failures are reported through Fail, whose return
 * value is the exit code.
 */
#include "cli/CliCommands.h"
#include "cli/Console.h"
#include "cli/ConsoleInterrupt.h"
#include "cli/ExitCode.h"
#include "backup/WriteRun.h"
#include "backup/FileAccess.h"
#include "cli/FirmwareCheck.h"
#include "cli/ProgressText.h"
#include "backup/SettingsJson.h"
#include "cli/SeveralTargets.h"
#include "cli/ShowText.h"
#include "cli/WritePreview.h"
#include "backup/TextConvert.h"
#include "protocol/ZEFOFunc.h"
#include "serial/PortDiscovery.h"
#include "firmware/AtmegaFw.h"
#include "firmware/FirmwareImage.h"
#include "firmware/RecoveryLine.h"
#include <algorithm>

namespace {

// How long `upgrade` waits for the restarted controller to answer again, and how long it keeps
// the line quiet before it asks first: as the window does.
constexpr int kComeBackSeconds = CFirmwareUpload::kComeBackSeconds;
constexpr DWORD kRestartQuietMs = CFirmwareUpload::kRestartQuietMs;

// Longest wait for one acknowledged request: its 1000 ms reply time-out, the keep-alive
// that may go before it, and the line.
constexpr DWORD kRequestWaitMs = 2500;
// A recovery port that takes longer than this to open (a Bluetooth port that finds nothing) is given up.
constexpr DWORD kRecoveryOpenMs = 30000;

std::string PortName(int port)
{
    return "COM" + std::to_string(port);
}

// A text from outside (a device's description, a backup file's names) with its control
// characters shown as '?', so that it cannot move the console's cursor, break a line or draw
// a line of its own. The C1 controls (U+0080 to U+009F, CSI among them) count too; the text is
// UTF-8, in which they are 0xC2 followed by 0x80 to 0x9F.
std::string PrintableText(const std::string& text)
{
    // The result is never longer than the input: each pass adds one character for the one or two
    // bytes it takes, so the reservation is enough.
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            shown += '?';
            ++i;
        } else {
            // Tab, carriage return and line feed are replaced as well. Bytes from 0x80 up pass,
            // which keeps multi-byte UTF-8 characters whole; the comparison needs the unsigned c,
            // since a plain char may be negative there and would count as below 0x20.
            shown += c < 0x20 || c == 0x7F ? '?' : text[i];
        }
    }
    return shown;
}

// Words the reason for a lock the caller has already found. The last text is the remaining case
// and is not tested for, so with nothing locked it would still name the blinking lamp. When RUN
// and BYPASS are both on, RUN is named.
std::string ButtonLockReason(const ControllerStatus& status)
{
    if (status.IsRunOn()) return "RUN is on";
    if (status.IsBypassOn()) return "BYPASS is on";
    return "the RUN lamp blinks (the sequence is running)";
}

} // namespace

// Hands its code back so that a caller can report and leave in one statement, `return Fail(...)`.
// It does not touch the connection; a method that wants the port closed first calls Disconnect
// itself, as LinkLost does.
int CCliCommands::Fail(int code, const std::string& message)
{
    // One line, whatever the message quotes from outside (a backup file's setting names and
    // model name, a file name).
    CConsole::Error(code, PrintableText(message));
    return code;
}

// Returns the chosen method's exit code unchanged. The switch has no default label, so a compiler
// that warns about unhandled enumerators can point out a command added without a case here.
int CCliCommands::Run(const CliRequest& request)
{
    switch (request.command) {
    case CliCommand::Ports:
        return Ports(request);
    case CliCommand::Find:
        return Find(request);
    case CliCommand::Show:
        return Show(request);
    case CliCommand::Set:
        return Set(request);
    case CliCommand::Switch:
        return Switch(request);
    case CliCommand::Bypass:
        return Bypass(request);
    case CliCommand::Run:
        return RunSequence(request);
    case CliCommand::FactoryReset:
        return FactoryReset(request);
    case CliCommand::Backup:
        return Backup(request);
    case CliCommand::Restore:
        return Restore(request);
    case CliCommand::Upgrade:
        return Upgrade(request);
    // These two need no controller and are not carried out here; arriving with one of them ends in
    // the usage exit code.
    case CliCommand::Help:
    case CliCommand::Version:
        break;
    }
    return kExitUsage;
}

// Creates the session, then looks for the controller at the requested target within the request's
// time-out. The session's own exit code is passed on, so different reasons for not connecting stay
// distinct. Callers write `if (int r = Connect(request)) return r;`, which needs kExitOk to be
// zero.
int CCliCommands::Connect(const CliRequest& request)
{
    std::string error;
    if (!m_session.Create(error)) return Fail(kExitFailure, error);
    const int result = m_session.Connect(request.Target(), request.timeoutSeconds, error);
    if (result != kExitOk) return Fail(result, error);
    return kExitOk;
}

// Ends a command whose controller went silent: closes the port and returns the link-lost exit
// code. The argument completes the sentence after "stopped answering", so it has to read as a time
// or circumstance, such as "after the BYPASS request". Callers must not use the link after it.
int CCliCommands::LinkLost(const std::string& during)
{
    char code[8];
    // The awaited reply's code is taken before Disconnect. A one-byte code takes four characters,
    // 6 becoming "0x06", and fits the buffer with its terminator.
    snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(m_session.LostReply()));
    m_session.Disconnect();
    return Fail(kExitLinkLost, "the power sequencer on " + m_session.ConnectedName() + " stopped answering " + during +
                                   " (reply " + code +
                                   " did not come within 1 s) and the port was closed; "
                                   "check the cable and the power sequencer, then run the command again");
}

// Needs no controller and opens no session. It draws on two sources: the system's device list,
// which has descriptions, and BuildPortList, which gives bare numbers and is what the text output
// falls back on when the device list cannot be had.
int CCliCommands::Ports(const CliRequest& request)
{
    std::vector<ComPortDevice> devices;
    // A negative result means that the device list could not be read, which differs from a list
    // read successfully with nothing in it. The two cases get different notes at the end, and JSON
    // readers can tell them apart by "enumerated".
    const bool enumerated = EnumerateComPortDevices(devices) >= 0;
    // Sorted by number, not by name, so COM10 comes after COM9. Entries with the same port number
    // keep the order in which they were found.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const ComPortDevice& a, const ComPortDevice& b) { return a.port < b.port; });
    std::vector<uint8_t> list;
    BuildPortList(list);
    // Gives fixed-width text on which the JSON branch relies when it cuts it up: 0x1A2B and 0x3C
    // give "1A2B:003C", of which substr(0, 4) is "1A2B" and substr(5) is "003C". Call it only for
    // a device whose vendor id is not negative.
    auto usbIds = [](const ComPortDevice& d) {
        char text[16];
        snprintf(text, sizeof text, "%04X:%04X", unsigned(d.usbVendorId), unsigned(d.usbProductId));
        return std::string(text);
    };
    if (request.json) {
        Json j;
        j["ports"] = Json::array();
        for (uint8_t p : list) j["ports"].push_back(p);
        j["enumerated"] = enumerated;
        // Each present port as the device manager shows it, to tell two adapters apart.
        j["devices"] = Json::array();
        for (const ComPortDevice& d : devices) {
            Json device;
            device["port"] = d.port;
            device["name"] = PortName(d.port);
            device["description"] = PrintableText(Utf8FromWide(d.description));
            // A negative vendor id marks a port that is not a USB device. Both id keys are still
            // written, as null, so that every device object has the same keys.
            const bool usb = d.usbVendorId >= 0;
            device["usbVendorId"] = usb ? Json(usbIds(d).substr(0, 4)) : Json(nullptr);
            device["usbProductId"] = usb ? Json(usbIds(d).substr(5)) : Json(nullptr);
            // Empty texts become null here and for the serial number, so a reader can tell an
            // absent value from a present one; the description is written even when empty.
            device["manufacturer"] =
                d.manufacturer.empty() ? Json(nullptr) : Json(PrintableText(Utf8FromWide(d.manufacturer)));
            device["serialNumber"] =
                d.serialNumber.empty() ? Json(nullptr) : Json(PrintableText(Utf8FromWide(d.serialNumber)));
            device["bluetooth"] = d.bluetooth;
            j["devices"].push_back(device);
        }
        CConsole::Out(DumpJson(j) + "\n");
    } else if (!enumerated) {
        // Without the device list there is nothing to say about a port but its name.
        for (uint8_t p : list) CConsole::Out(PortName(p) + "\n");
    } else {
        for (const ComPortDevice& d : devices) {
            std::string line = PortName(d.port);
            if (!d.description.empty()) line += "  " + PrintableText(Utf8FromWide(d.description));
            if (!d.manufacturer.empty()) line += "  " + PrintableText(Utf8FromWide(d.manufacturer));
            // The serial number tells two adapters of the same make apart.
            std::string facts;
            // The facts are collected first so that the brackets appear only when there is
            // something to put in them. A USB adapter with a serial number ends in "(USB
            // 1A2B:003C, serial number X)"; a part that comes first gets no comma before it.
            if (d.usbVendorId >= 0) facts = "USB " + usbIds(d);
            if (!d.serialNumber.empty())
                facts += (facts.empty() ? "" : ", ") + std::string("serial number ") +
                         PrintableText(Utf8FromWide(d.serialNumber));
            if (d.bluetooth) facts += (facts.empty() ? "" : ", ") + std::string("Bluetooth, not searched");
            if (!facts.empty()) line += "  (" + facts + ")";
            CConsole::Out(line + "\n");
        }
    }
    // These notes are given for JSON output too. Finding no port is an answer and not a failure,
    // so the exit code stays kExitOk.
    if (!enumerated)
        CConsole::Note("the system's device list is not available, so the search tries COM1 to COM255");
    else if (list.empty())
        CConsole::Note("no COM port is present; plug in the power sequencer's serial adapter");
    return kExitOk;
}

// Reports who answered and where, without the status or settings that Show adds.
int CCliCommands::Find(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const ControllerIdentity& id = g_ZEFOFunc.Identity();
    if (request.json) {
        Json j;
        j["port"] = m_session.ConnectedName();
        // The COM port's number; a serial server's address has none.
        j["portNumber"] =
            m_session.Connected().kind == TargetKind::ComPort ? Json(m_session.Connected().comPort) : Json(nullptr);
        // The identity's keys are copied to the top level beside "port" and "portNumber", whereas
        // Show nests them under "identity". An identity key with one of those two names would
        // replace the value set above.
        const Json identity = IdentityToJson(id);
        for (auto it = identity.begin(); it != identity.end(); ++it) j[it.key()] = it.value();
        CConsole::Out(DumpJson(j) + "\n");
    } else {
        CConsole::Out(FindLineText(m_session.ConnectedName(), id) + "\n");
    }
    m_session.Disconnect();
    return kExitOk;
}

// Prints what g_ZEFOFunc holds once Connect has succeeded and sends no request of its own. The
// output must be complete before Disconnect, because disconnecting clears the status.
int CCliCommands::Show(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const ControllerIdentity& id = g_ZEFOFunc.Identity();
    if (request.json) {
        Json j;
        j["port"] = m_session.ConnectedName();
        j["identity"] = IdentityToJson(id);
        j["status"] = StatusToJson(g_ZEFOFunc.m_status);
        j["settings"] = SettingsToJson(id, g_ZEFOFunc.m_settings, false);
        CConsole::Out(DumpJson(j) + "\n");
    } else {
        CConsole::Out(ShowText(m_session.ConnectedName(), id, g_ZEFOFunc.m_status, g_ZEFOFunc.m_settings));
    }
    m_session.Disconnect();
    return kExitOk;
}

// Sends the planned writes and waits until each is acknowledged, printing a line per
// acknowledgement. On success the link stays open for the caller's closing message; on failure
// LinkLost has already closed it. Set and Restore both end up here, after their checks, since
// writes already acknowledged are not undone when a later one fails.
int CCliCommands::WriteSettings(const std::vector<SettingWrite>& writes)
{
    CWriteRun run(writes);
    // Set before Issue so that an acknowledgement arriving while writes are still going out is
    // counted. The lambda refers to the local `run`, so the handler has to be cleared on every way
    // out of this method.
    m_session.m_onReply = [&](uint8_t code) {
        if (code != ReplyCode::kWriteAck) return;
        if (const SettingWrite* w = run.Acknowledge()) CConsole::Out("written: " + WriteDescription(*w) + "\n");
    };
    // The reply counter runs on across requests, so the goal is an absolute count taken before
    // anything is sent: with 4 acknowledgements so far and 3 writes, the wait ends at 7.
    const unsigned target = m_session.Replies(ReplyCode::kWriteAck) + static_cast<unsigned>(writes.size());
    if (!run.Issue()) {
        m_session.m_onReply = nullptr;
        return LinkLost("before all settings were written");
    }
    // The time allowed covers the whole batch, with one request's wait to spare: 3 writes get 4
    // times 2500 ms, which is 10 s.
    const bool done =
        m_session.WaitForReplies(ReplyCode::kWriteAck, target, kRequestWaitMs * static_cast<DWORD>(writes.size() + 1));
    // Cleared before the result is looked at, so that both the failure and the success path leave
    // no handler pointing at `run`.
    m_session.m_onReply = nullptr;
    if (!done) {
        // With 3 writes of which 1 was acknowledged, the message says "2 of 3 writes
        // unacknowledged". The lines already printed tell which ones were.
        const size_t missing = writes.size() - run.WritesAcknowledged();
        return LinkLost("with " + std::to_string(missing) + " of " + std::to_string(writes.size()) +
                        " writes unacknowledged");
    }
    return kExitOk;
}

// Checks the whole list of changes first and only then writes, so a refused change leaves the
// controller as it was. The closing message counts writes, not changes, because one write can
// carry several changes.
int CCliCommands::Set(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const ControllerIdentity& id = g_ZEFOFunc.Identity();
    // The checks below go through the changes in the order of this plan, which is the order in
    // which they will be sent.
    const std::vector<SettingWrite> writes = PlanSettingWrites(request.changes);
    // Every change is judged before anything is sent, each on the settings as the changes
    // before it leave them.
    ControllerSettings working = g_ZEFOFunc.m_settings;
    // Works on a copy, so g_ZEFOFunc.m_settings keeps the values read from the controller. If the
    // first change alters a value that the second depends on, the second is judged by the altered
    // value.
    for (const SettingWrite& w : writes)
        for (const SettingChange& c : w.changes) {
            const OfferProblem problem = CheckSettingOffered(c, id, g_ZEFOFunc.m_status, working, true);
            if (problem != OfferProblem::None)
                return Fail(kExitRefused, OfferProblemText(problem, c, id) + "; nothing was sent");
            ApplySettingChange(c, working);
        }
    if (int r = WriteSettings(writes)) return r;
    CConsole::Out(std::to_string(writes.size()) + (writes.size() == 1 ? " write" : " writes") + " acknowledged by " +
                  PrintableModelName(id) + " on " + m_session.ConnectedName() + "\n");
    m_session.Disconnect();
    return kExitOk;
}

// Waits for one status reply beyond `before`. The caller must take that count before it sends its
// request: taken afterwards, a quick reply would already be included and the wait would run out
// although the controller had answered. `what` goes into LinkLost's sentence.
int CCliCommands::AwaitStatus(unsigned before, const char* what)
{
    if (!m_session.WaitForReplies(ReplyCode::kStatus, before + 1, kRequestWaitMs)) return LinkLost(what);
    return kExitOk;
}

// Switches one channel and then believes the controller's report, not the request: the exit code
// depends on the state in the status reply.
int CCliCommands::Switch(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    // A reference, not a copy: after AwaitStatus the same name shows the state the controller has
    // just reported.
    const ControllerStatus& status = g_ZEFOFunc.m_status;
    // Channels are numbered from 1 for the user and from 0 in the status and the mask.
    const int index = request.channel - 1;
    // The settings page's channel buttons send nothing while RUN, BYPASS or the blinking
    // RUN lamp is on.
    if (status.AreChannelButtonsLocked())
        return Fail(kExitRefused, "channels cannot be switched while " + ButtonLockReason(status) +
                                      "; nothing was sent. Stop it first (run stop, bypass off)");
    const unsigned before = m_session.Replies(ReplyCode::kStatus);
    // Channel 3 has index 2 and the mask 0x04. The mask is one byte, so this holds for channels 1
    // to 8; a higher number would shift the bit out and leave 0.
    const uint8_t mask = static_cast<uint8_t>(1u << index);
    // The first argument selects the channel and the second gives its new state in the same bit:
    // for channel 3, (0x04, 0x04) switches on and (0x04, 0) switches off.
    if (g_ZEFOFunc.SetChannels(mask, request.on ? mask : 0) != 1) return LinkLost("before the switching request");
    if (int r = AwaitStatus(before, "after the switching request")) return r;
    // Kept in a local because it is needed after Disconnect, which clears the status.
    const bool on = status.IsChannelOn(index);
    CConsole::Out("channel " + std::to_string(request.channel) + " " + (on ? "on" : "off") + "\nchannels " +
                  ChannelStatesText(status) + "\n");
    m_session.Disconnect();
    // The reported state has been printed by now, so a refusal shows both what the channels are
    // and that the request had no effect.
    if (on != request.on)
        return Fail(kExitRefused, "the power sequencer did not switch channel " + std::to_string(request.channel) +
                                      (request.on ? " on" : " off") + ": it reports the channel " +
                                      (on ? "on" : "off"));
    return kExitOk;
}

// Follows the same steps as Switch, but without a lock check beforehand; whether the controller
// obeyed is read from its status reply.
int CCliCommands::Bypass(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const unsigned before = m_session.Replies(ReplyCode::kStatus);
    if (g_ZEFOFunc.SetBypass(request.on ? 1 : 0) != 1) return LinkLost("before the BYPASS request");
    if (int r = AwaitStatus(before, "after the BYPASS request")) return r;
    // Read before Disconnect clears the status, and compared with the request only after the port
    // is closed.
    const bool on = g_ZEFOFunc.m_status.IsBypassOn();
    CConsole::Out(std::string("BYPASS ") + (on ? "on" : "off") + "\nchannels " +
                  ChannelStatesText(g_ZEFOFunc.m_status) + "\n");
    m_session.Disconnect();
    if (on != request.on)
        return Fail(kExitRefused,
                    std::string("the power sequencer did not switch BYPASS ") + (request.on ? "on" : "off"));
    return kExitOk;
}

// Starts or stops the sequence and judges the result by the status reply. It does not wait for the
// channels to finish switching, so the states printed may be those of a sequence still in
// progress.
int CCliCommands::RunSequence(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const unsigned before = m_session.Replies(ReplyCode::kStatus);
    if (g_ZEFOFunc.SetRun(request.on ? 1 : 0) != 1) return LinkLost("before the RUN request");
    if (int r = AwaitStatus(before, "after the RUN request")) return r;
    const ControllerStatus& status = g_ZEFOFunc.m_status;
    // Built once while the status is valid, since it is used both in the output and, after the
    // disconnect, in the refusal.
    const std::string state = std::string("RUN ") + (status.IsRunOn() ? "on" : "off") +
                              (status.IsRunLampBlinking() ? " (lamp blinking)" : "");
    // The sequence is under way once RUN is on or its lamp blinks (the channels still
    // switching one after another); stopped, both are clear. Taken before the disconnect
    // clears the status.
    const bool running = status.IsRunOn() || status.IsRunLampBlinking();
    CConsole::Out(state + "\nchannels " + ChannelStatesText(status) + "\n");
    m_session.Disconnect();
    // A start counts as obeyed when the lamp blinks though RUN is not yet on. A stop does not
    // count as obeyed while the lamp still blinks, and ends in kExitRefused.
    if (running != request.on)
        return Fail(kExitRefused, std::string("the power sequencer did not ") + (request.on ? "start" : "stop") +
                                      " the RUN sequence: it reports " + state);
    return kExitOk;
}

// Unlike the switching commands, this waits for the system acknowledge and not for a status reply.
// A missing answer does not prove that nothing happened, which is why the message sends the user
// to `show`.
int CCliCommands::FactoryReset(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const unsigned before = m_session.Replies(ReplyCode::kSystemAck);
    if (g_ZEFOFunc.FactoryReset() != 1) return LinkLost("before the factory reset");
    if (!m_session.WaitForReplies(ReplyCode::kSystemAck, before + 1, kRequestWaitMs))
        return LinkLost("after the factory reset request (it may have been carried out; check with `show`)");
    CConsole::Out("factory settings restored on " + PrintableModelName(g_ZEFOFunc.Identity()) + " (" +
                  m_session.ConnectedName() + ")\n");
    // The window disconnects 1000 ms after the reset; the settings are read anew next time.
    m_session.Disconnect();
    return kExitOk;
}

// Makes the file's text while connected but writes it after the port is closed, so a slow or
// failing disk does not hold the line. The model and port names are copied beforehand for the
// messages that follow.
int CCliCommands::Backup(const CliRequest& request)
{
    if (int r = Connect(request)) return r;
    const ControllerIdentity& id = g_ZEFOFunc.Identity();
    std::vector<SettingChange> leftOut;
    // Fills leftOut with the settings that are not put into the text; they are listed after the
    // file has been written and do not change the exit code.
    const std::string text = BackupFileText(id, g_ZEFOFunc.m_settings, &leftOut);
    const std::string model = PrintableModelName(id);
    const std::string target = m_session.ConnectedName();
    m_session.Disconnect();
    std::string error;
    if (!WriteWholeFile(WideFromUtf8(request.file), text, error))
        return Fail(kExitFileError, "the backup file " + request.file + " could not be written: " + error +
                                        "; choose a folder you can write to");
    // A value restore would refuse stays out of the file, so that the file can be restored.
    for (const SettingChange& change : leftOut)
        CConsole::Out("left out: " + CheckSettingRange(change) +
                      "; a restore leaves it as the power sequencer has it\n");
    CConsole::Out("backup of " + model + " (" + target + ") written to " + request.file +
                  (leftOut.empty() ? std::string() : "; " + std::to_string(leftOut.size()) + " left out") + "\n");
    return kExitOk;
}

// Goes from the file through a plan to the writes, and sends nothing until all checks have passed.
// A dry run takes the same path up to the last step, so it meets the same refusals as a real
// restore.
int CCliCommands::Restore(const CliRequest& request)
{
    // The file is read and checked whole before the controller is even looked for.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(WideFromUtf8(request.file), kMaxBackupFileSize, bytes, error))
        return Fail(kExitFileError, "the backup file " + request.file + " could not be read: " + error);
    BackupFile file;
    if (BackupFromJson(std::string(bytes.begin(), bytes.end()), file, error) != kExitOk)
        return Fail(kExitRefused, request.file + ": " + error + "; nothing was sent");

    if (int r = Connect(request)) return r;
    RestorePlan plan;
    if (PlanRestore(file, g_ZEFOFunc.Identity(), g_ZEFOFunc.m_status, request.force, plan, error) != kExitOk)
        return Fail(kExitRefused, error);
    // A JSON answer is one object: the skipped settings go into it.
    if (!request.json)
        for (const auto& skipped : plan.skipped)
            CConsole::Out("skipped: " + SettingName(skipped.first) + " " + SettingValueText(skipped.first) + ": " +
                          skipped.second + "\n");
    // A file of which every setting was skipped is refused, not reported as a success with nothing
    // done. This comes before the dry run, which is refused in the same way.
    if (plan.writes.empty())
        return Fail(kExitRefused, request.file + ": this power sequencer (" +
                                      PrintableModelName(g_ZEFOFunc.Identity()) +
                                      ") offers none of the settings in the file; nothing was written");
    // plan.writes holds single settings; this gathers them into the requests to be sent. The two
    // counts in the messages can therefore differ, as in "12 settings in 5 writes".
    const std::vector<SettingWrite> writes = PlanSettingWrites(plan.writes);
    if (request.dryRun) return DryRun(request, plan, writes);
    if (int r = WriteSettings(writes)) return r;
    CConsole::Out("restored " + std::to_string(plan.writes.size()) + " settings in " + std::to_string(writes.size()) +
                  " writes from " + request.file + " to " + PrintableModelName(g_ZEFOFunc.Identity()) + " on " +
                  m_session.ConnectedName() +
                  (plan.skipped.empty() ? std::string() : "; " + std::to_string(plan.skipped.size()) + " skipped") +
                  "\n");
    m_session.Disconnect();
    return kExitOk;
}

// Shows the writes a restore would make, with address and data, and sends none of them. It closes
// the link itself, so Restore can return its result directly.
int CCliCommands::DryRun(const CliRequest& request, const RestorePlan& plan, const std::vector<SettingWrite>& writes)
{
    // The settings as read: every write is made from them, as the real restore makes it.
    const std::vector<PreviewWrite> preview = PreviewWrites(writes, g_ZEFOFunc.m_settings);
    const std::string model = PrintableModelName(g_ZEFOFunc.Identity());
    if (request.json) {
        Json j;
        j["port"] = m_session.ConnectedName();
        j["model"] = model;
        j["file"] = request.file;
        j["writes"] = Json::array();
        for (const PreviewWrite& w : preview)
            j["writes"].push_back({{"address", w.address}, {"data", w.data}, {"description", w.description}});
        j["skipped"] = Json::array();
        for (const auto& skipped : plan.skipped)
            j["skipped"].push_back({{"setting", SettingName(skipped.first) + " " + SettingValueText(skipped.first)},
                                    {"reason", skipped.second}});
        CConsole::Out(DumpJson(j) + "\n");
    } else {
        for (const PreviewWrite& w : preview) CConsole::Out(PreviewLine(w) + "\n");
        CConsole::Out("dry run: " + std::to_string(plan.writes.size()) + " settings in " +
                      std::to_string(writes.size()) + " writes from " + request.file + " to " + model + " on " +
                      m_session.ConnectedName() + "; nothing was written\n");
    }
    m_session.Disconnect();
    return kExitOk;
}

// Reads the file and checks it as far as is possible without a controller, for both Upgrade and
// Recover. The -1 stands for a model code not yet known. On success `image` holds the file's bytes
// and `facts` what the check found, such as the block count and trailer.
int CCliCommands::ReadFirmwareFile(const CliRequest& request, std::vector<uint8_t>& image, FirmwareFacts& facts)
{
    std::string error;
    if (!ReadWholeFile(WideFromUtf8(request.file), kMaxFirmwareFileSize, image, error))
        return Fail(kExitFileError, "the firmware file " + request.file + " could not be read: " + error);
    // The blocks are checked before the line is opened; the model code once it is known.
    const FirmwareProblem problem = CheckFirmwareFile(image.data(), image.size(), -1, facts);
    if (problem != FirmwareProblem::None)
        return Fail(kExitRefused, request.file + ": " + FirmwareProblemText(problem, facts, -1, std::string()));
    return kExitOk;
}

// Checks the file twice, alone before connecting and against the controller's model code
// afterwards, so a bad file is refused without opening the port and a file for another model
// before the upload begins.
int CCliCommands::Upgrade(const CliRequest& request)
{
    if (request.recover) return Recover(request);
    const std::wstring path = WideFromUtf8(request.file);
    std::vector<uint8_t> image;
    FirmwareFacts facts;
    if (int r = ReadFirmwareFile(request, image, facts)) return r;

    if (int r = Connect(request)) return r;
    const ControllerIdentity& id = g_ZEFOFunc.Identity();
    const std::string model = PrintableModelName(id);
    const FirmwareProblem problem = CheckFirmwareFile(image.data(), image.size(), id.ModelCode(), facts);
    if (problem != FirmwareProblem::None)
        return Fail(kExitRefused, request.file + ": " + FirmwareProblemText(problem, facts, id.ModelCode(), model));
    // The upload itself works from the firmware holder, loaded as the firmware page loads it.
    if (g_AtmegaFw.Load(path.c_str(), id.ModelCode()) != 1)
        return Fail(kExitFileError, "the firmware file " + request.file + " could not be loaded (did it change?)");

    CConsole::Out("upgrading " + model + " on " + m_session.ConnectedName() + " (firmware " + FirmwareVersionText(id) +
                  ") with " + request.file + ": " + std::to_string(g_AtmegaFw.m_nLength) + " bytes in " +
                  std::to_string(facts.blocks) + " blocks\n");
    // Copied as text now, because g_ZEFOFunc's identity is that of the restarted controller once
    // AfterUpload has connected again.
    const std::string versionBefore = FirmwareVersionText(id);
    // Kept so that AfterUpload returns to the very port found here, without a new search.
    const LinkTarget target = m_session.Connected();
    CCliUpload upload(m_session.Window(), g_AtmegaFw);
    const ULONGLONG start = GetTickCount64();
    const UploadOutcome outcome = RunUpload(upload, false);
    // The window presses its Connect/Disconnect button after the upload: the controller
    // restarts, or sits in its boot loader, which answers no request.
    m_session.Disconnect();
    if (outcome != UploadOutcome::Completed) return UploadFailed(upload, TargetText(target));
    return AfterUpload(upload, start, target, request, "firmware " + versionBefore + " before, ");
}

// Runs a prepared upload to its end, for Upgrade and Recover alike, and returns how it ended. The
// caller must have loaded the firmware and owns `upload`; the handler and the session's pointer to
// it are taken back before returning.
UploadOutcome CCliCommands::RunUpload(CCliUpload& upload, bool recovery)
{
    const ULONGLONG start = GetTickCount64();
    int lastShown = -1;
    const bool console = CConsole::IsOutConsole();
    upload.m_onProgress = [&](uint32_t done, uint32_t total) {
        const int percent = ProgressPercent(done, total);
        // A log gets a line every ten percent; a console sees every block.
        const bool last = done >= total;
        // In a log, a line appears when the tens digit changes: 0 is shown, 9 is not (9 / 10
        // equals 0 / 10), 10 is. A jump from 18 to 23 shows 23. The first and the last call are
        // shown whatever the percentage.
        if (!console && !last && lastShown >= 0 && percent / 10 == lastShown / 10) return;
        lastShown = percent;
        CConsole::Progress(ProgressBarText(done, total, GetTickCount64() - start), last);
    };
    // Must come before the start, so that the session knows the upload when its first messages are
    // handled in RunUntil.
    m_session.SetUpload(&upload);
    UploadOutcome outcome = UploadOutcome::NotStarted;
    {
        // Ctrl+C and Ctrl+Break stop the upload after the block in flight instead of ending
        // the program with the controller in its boot loader.
        CConsoleInterrupt interrupt(m_session.Window(), CCliSession::kMsgInterrupt);
        // A start that fails skips the message loop, and the outcome is then read as for any other
        // end. INFINITE - 1 milliseconds is about 49.7 days, in effect no limit of its own.
        if (recovery ? upload.StartRecovery() : upload.Start())
            // Only the upload's own rules end it: completion, refusals, silence, a closed
            // port, or the interrupt.
            m_session.RunUntil([&] { return upload.Ended(); }, INFINITE - 1, false);
        outcome = upload.Outcome();
    }
    m_session.SetUpload(nullptr);
    upload.m_onProgress = nullptr;
    // The progress line of an upload that ended part way is left standing; a recovery that no
    // boot loader answered drew none.
    if (console && outcome != UploadOutcome::Completed && outcome != UploadOutcome::NoBootLoader && upload.Entered())
        CConsole::Out("\n");
    return outcome;
}

// Words each unsuccessful end and picks its exit code. `port` is passed in as text because the
// session may be disconnected by now. Apart from the cases where no boot loader was entered, the
// messages tell how much was accepted and how to go on.
int CCliCommands::UploadFailed(const CCliUpload& upload, const std::string& port)
{
    const CFirmwareUpload& engine = upload.Engine();
    // Reads the progress left in g_AtmegaFw, so the holder must not be loaded anew between the
    // upload and this call. It yields, for example, "2048 of 16384 bytes accepted".
    const std::string accepted =
        std::to_string(g_AtmegaFw.m_nOffset) + " of " + std::to_string(g_AtmegaFw.m_nLength) + " bytes accepted";
    const std::string again =
        engine.Recovery()
            ? "The power sequencer is still in its boot loader: run the same recovery again (switch the power "
              "sequencer off and on first if it does not answer)"
            : "The power sequencer may still be in its boot loader: run the same upgrade again "
              "(switch the power sequencer off and on first if it does not answer)";
    switch (upload.Outcome()) {
    // Both callers come here only for other outcomes; the case keeps the switch complete.
    case UploadOutcome::Completed:
        return kExitOk;
    case UploadOutcome::NotStarted:
        return Fail(kExitUploadFailed, "the boot loader entry request could not be written to " + port +
                                           "; check the cable and try again");
    case UploadOutcome::NoBootLoader: {
        // A negative m_nForeignReply means that nothing came back at all. Otherwise something on
        // the port did answer, but not with the boot loader's acknowledge, which points to another
        // device or a wrong port.
        char answer[64] = "no answer within 10 s";
        if (engine.m_nForeignReply >= 0)
            snprintf(answer, sizeof answer, "answered 0x%02X, not the acknowledge 0x11",
                     static_cast<unsigned>(engine.m_nForeignReply));
        return Fail(kExitNoController,
                    "no boot loader answered on " + port + " (" + std::to_string(engine.m_nEntryRequests) +
                        " entry requests sent, " + answer +
                        "); nothing else was sent. Switch the power sequencer off and on while the command runs, "
                        "and check that " +
                        port + " is its port (`tavro-cli ports`)");
    }
    case UploadOutcome::Refused:
        return Fail(kExitUploadFailed, "the power sequencer refused the block at offset " +
                                           std::to_string(engine.m_nStopOffset) +
                                           " five times in a row, so the upload stopped (" + accepted + "). " + again);
    case UploadOutcome::PortLost:
        return Fail(kExitUploadFailed, port +
                                           " closed during the upload (was the adapter unplugged?), so "
                                           "the upload stopped (" +
                                           accepted + "). " + again);
    case UploadOutcome::Interrupted:
        // This test comes first because a recovery with no block written has sent nothing but
        // entry requests, so the advice to repeat the recovery would be out of place.
        if (engine.Recovery() && engine.m_nBlocksWritten == 0)
            return Fail(kExitInterrupted, "stopped by Ctrl+C before a boot loader answered; only entry requests were "
                                          "sent to " +
                                              port);
        // Before the boot loader is entered no block has been sent, so the user is told that the
        // old firmware is intact.
        if (!upload.Entered())
            return Fail(kExitInterrupted, "stopped by Ctrl+C before the boot loader was entered; the power sequencer "
                                          "keeps its firmware");
        return Fail(kExitInterrupted,
                    "upload stopped by Ctrl+C after the block in flight (" + accepted + "). " + again);
    case UploadOutcome::Silent:
        return Fail(kExitUploadFailed,
                    "the power sequencer did not answer for more than 10 s, so the upload stopped (" + accepted +
                        "). Check the cable. " + again);
    }
    // Reached only by a value that is none of the enumerators above; it still counts as a failed
    // upload.
    return kExitUploadFailed;
}

// Reports a completed upload and, unless told not to wait, connects again to read the new version.
// The session must have been created and the port must be free. `before` opens the version text:
// Upgrade passes "firmware X before, " for "firmware X before, Y now", Recover just "firmware "
// for "firmware Y now".
int CCliCommands::AfterUpload(const CCliUpload& upload, ULONGLONG start, const LinkTarget& target,
                              const CliRequest& request, const std::string& before)
{
    CConsole::Out("upload completed in " + DurationText(GetTickCount64() - start) + " (" +
                  std::to_string(upload.Engine().m_nRepeats) +
                  " blocks sent again); the power sequencer restarts with the new firmware\n");
    // Without the wait, success means only that all blocks were accepted; whether the new firmware
    // answers is not checked.
    if (request.noWait) return kExitOk;
    const std::string port = TargetText(target);

    // The controller comes back with its new firmware on the same port. It is left alone while
    // it restarts: a boot loader may take a byte on the line just after its reset as the sign
    // to stay in the boot loader.
    CConsole::Out("waiting up to " + std::to_string(kComeBackSeconds) + " s for the power sequencer on " + port +
                  "...\n");
    // The condition is never true, so this lasts the full quiet time. Unlike a plain sleep it
    // keeps handling the window's messages meanwhile.
    m_session.RunUntil([] { return false; }, kRestartQuietMs, false);
    std::string error;
    // Calls the session directly and not this class's Connect, which would use the request's
    // target and time-out and report a missing controller as a failed connection. Here the upload
    // is known to have succeeded, and the exit code says so.
    if (m_session.Connect(target, kComeBackSeconds, error) != kExitOk)
        return Fail(kExitNotBack, "the upload completed, but the power sequencer did not answer on " + port +
                                      " within " + std::to_string(kComeBackSeconds) +
                                      " s; switch it off and on, then check its version with `tavro-cli find`");
    const std::string versionAfter = FirmwareVersionText(g_ZEFOFunc.Identity());
    CConsole::Out(PrintableModelName(g_ZEFOFunc.Identity()) + " on " + port + " is back: " + before + versionAfter +
                  " now\n");
    m_session.Disconnect();
    return kExitOk;
}

// Writes firmware to a controller that can no longer identify itself. No Connect takes place, so
// g_ZEFOFunc's identity is not used before the upload; the model comes from the file's trailer and
// the user's --yes.
int CCliCommands::Recover(const CliRequest& request)
{
    const std::wstring path = WideFromUtf8(request.file);
    std::vector<uint8_t> image;
    FirmwareFacts facts;
    if (int r = ReadFirmwareFile(request, image, facts)) return r;
    std::string error;
    // No controller tells its model here: the technician confirms the model the file is for.
    char model[8];
    snprintf(model, sizeof model, "0x%02X", static_cast<unsigned>(facts.trailer));
    const LinkTarget target = request.Target();
    const std::string port = TargetText(target);
    const std::string what = request.file + " is for model code " + model + " (" + std::to_string(facts.streamLength) +
                             " bytes in " + std::to_string(facts.blocks) + " blocks)";
    // Asked for only after the file has been read, so that the message can name the model code to
    // confirm. Up to here no port has been opened.
    if (!request.yes)
        return Fail(kExitUsage, "upgrade --recover writes the firmware to the boot loader on " + port +
                                    " without asking the power sequencer which model it is. " + what +
                                    ": confirm that the power sequencer on " + port +
                                    " is of that model with `tavro-cli upgrade FILE --recover --port " + port +
                                    " --yes`");
    // With no controller to ask, the trailer itself serves as the model code that Load is given.
    if (g_AtmegaFw.Load(path.c_str(), facts.trailer) != 1)
        return Fail(kExitFileError, "the firmware file " + request.file + " could not be loaded (did it change?)");

    // Upgrade gets its session through Connect; here it must be created separately, because the
    // line and the upload both need its window.
    if (!m_session.Create(error)) return Fail(kExitFailure, error);
    // OpenResult is 0 while the opening is pending and 1 once it has succeeded; other values mean
    // failure. The condition below therefore starts the opening, handles messages until the result
    // is no longer 0 or 30 s are over, and then accepts only 1. The line is declared before the
    // upload that uses it, so it is destroyed after it.
    CRecoveryLine line;
    // The port opens off this thread, its end seen as the window's messages are handled.
    if (line.Open(target.comPort, m_session.Window()) != 1 ||
        !m_session.RunUntil([&] { return line.OpenResult() != 0; }, kRecoveryOpenMs, false) || line.OpenResult() != 1)
        return Fail(kExitNoController, port + " could not be opened: it is not present or another program (the Tavro "
                                              "utility?) uses it; close that program or run `tavro-cli ports` to see "
                                              "the ports present");
    CConsole::Out("recovering the power sequencer on " + port + ": " + what + "\n");
    CConsole::Out("asking for its boot loader for up to 10 s; if the power sequencer does not answer, switch it off "
                  "and on now\n");
    // The third argument makes the upload use the line opened here; the session has no connection
    // at this point.
    CCliUpload upload(m_session.Window(), g_AtmegaFw, line);
    const ULONGLONG start = GetTickCount64();
    const UploadOutcome outcome = RunUpload(upload, true);
    // The port is the connection's again from here on (the wait for the restarted controller).
    line.Close();
    // By now the line is closed. A COM port cannot be opened twice at once, so AfterUpload could
    // not connect while this method still held it.
    if (outcome != UploadOutcome::Completed) return UploadFailed(upload, port);
    return AfterUpload(upload, start, target, request, "firmware ");
}
