// The real tavro-cli.exe against the simulated controller: what each command puts on the
// wire, byte for byte, what it prints and with which exit code it ends.
#include "cli/ExitCode.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/TestText.h"
#include <nlohmann/json.hpp>
#include <fstream>

namespace {

using Json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Starts the command-line program once per command and holds its exit code and output against what
// the simulated controller recorded on the line. A test first shapes m_sim (model name, status,
// setting bytes, faults), runs Cli, then reads the records: CommandFrames leaves out the frames
// that connecting sends, while empty RawBytes shows that not even a connection was made. The
// records gather until ClearRecords, so a test with several commands clears them before a new
// count or relies on the sum. JSON output goes through ParseJson, whose result is checked to be an
// object before it is indexed.
Json ParseJson(const std::string& text)
{
    // With exceptions turned off, bad text gives a discarded value instead of a throw, so the
    // caller's is_object check fails with the output printed.
    return Json::parse(text, nullptr, false);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(CliEndToEnd, PortsListsThePresentPortsWithTheirAdaptersInPlainAndJson)
{
    // A second adapter, a USB one (nothing answers on it; listing opens nothing).
    CPortDeviceNode usb(L"COM93", L"USB Serial Port", L"USB\\VID_0403&PID_6001&REV_0600");
    ASSERT_TRUE(usb.IsRegistered());
    CliResult r = Cli({L"ports"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "COM90  Virtual serial port\n")) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "COM93  USB Serial Port  (USB 0403:6001)\n")) << r.Describe();
    r = Cli({L"ports", L"--json"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const Json j = ParseJson(r.out);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["enumerated"], true);
    bool listed = false;
    // A port may stand in this list more than once, so one hit is enough; the matching device
    // entries below are counted and must come to exactly 2.
    for (const Json& p : j["ports"]) listed = listed || p == 90;
    EXPECT_TRUE(listed) << r.out;
    int described = 0;
    for (const Json& d : j["devices"]) {
        if (d["port"] == 90) {
            EXPECT_EQ(d["name"], "COM90");
            EXPECT_EQ(d["description"], "Virtual serial port");
            EXPECT_TRUE(d["usbVendorId"].is_null());
            ++described;
        } else if (d["port"] == 93) {
            EXPECT_EQ(d["description"], "USB Serial Port");
            EXPECT_EQ(d["usbVendorId"], "0403");
            EXPECT_EQ(d["usbProductId"], "6001");
            ++described;
        }
    }
    EXPECT_EQ(described, 2) << r.out;
    EXPECT_TRUE(AllFrames().empty()); // listing opens nothing
}

TEST_F(CliEndToEnd, FindSearchesLikeConnectAndPrintsTheIdentity)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    m_sim.SetModelCode(0x38);
    m_sim.SetFirmwareVersion(2, 5, 6, 1);
    CliResult r = Cli({L"find"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    // The whole output is compared, so find prints just this one line. The model code is
    // hexadecimal text here, whereas the JSON below carries it as a number.
    EXPECT_EQ(r.out, "COM90  SIM-8CH-FODN  model code 0x38  firmware 2.5.6.1\n");
    ExpectConnectionFrames();
    EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());

    r = Cli({L"find", L"--json", L"--port", L"COM90"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const Json j = ParseJson(r.out);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["port"], "COM90");
    EXPECT_EQ(j["portNumber"], 90);
    EXPECT_EQ(j["model"], "SIM-8CH-FODN");
    EXPECT_EQ(j["modelCode"], 0x38);
    EXPECT_EQ(j["firmware"], "2.5.6.1");
}

TEST_F(CliEndToEnd, NoControllerEndsWithItsExitCodeAndSaysWhatToDo)
{
    SimFaultOptions silent;
    silent.silent = true;
    m_sim.SetFaults(silent);
    // The search's list as this machine has it (a port reported twice is tried twice).
    CliResult r = Cli({L"ports", L"--json"});
    const Json ports = ParseJson(r.out);
    ASSERT_TRUE(ports.is_object()) << r.Describe();
    size_t entries = 0;
    // The list is taken before the search, as the frame count below depends on it: with COM90
    // listed twice the identity request must go out twice.
    for (const Json& p : ports["ports"]) entries += p == kCliPort ? 1 : 0;

    r = Cli({L"find"});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "no power sequencer answered on COM90")) << r.err;
    EXPECT_TRUE(Contains(r.err, "switched on")) << r.err;
    EXPECT_TRUE(r.out.empty());
    // One pass: the identity request went out once per entry of the list.
    EXPECT_EQ(m_sim.FramesWithCode(0x26).size(), entries);

    // A port that is not there cannot be opened.
    r = Cli({L"show", L"--port", L"COM99"});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "COM99 could not be opened")) << r.err;

    // With --timeout the search goes round again until the time is up.
    m_sim.ClearRecords();
    r = Cli({L"find", L"--timeout", L"3"});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    // How many rounds fit into the time depends on the machine, so only a lower bound is checked;
    // clearing the records first keeps the single pass above out of the count.
    EXPECT_GE(m_sim.FramesWithCode(0x26).size(), 2u);
}

TEST_F(CliEndToEnd, ShowJsonCarriesIdentityStatusAndEverySetting)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    m_sim.SetModelCode(0x38);
    // Byte 0 holds the state flags and byte 3 the locks, with bit 7 for channel 8. Byte 4 carries
    // channels 5 to 8 and byte 5 channels 1 to 4, one bit each from the lowest, so 0x01 is channel
    // 5 and 0x08 channel 4.
    m_sim.SetStatus({0x04, 0, 0, 0x80, 0x01, 0x08}); // BYPASS, channel 8 locked, channels 4 and 5 on
    // One byte is laid over the default block at address 17, the system id; settings not touched
    // here are checked against the model's defaults, such as push time 3.
    m_sim.SetSettings(Bytes{77}.data(), 1, 17);
    // Channel n has its mode at 32 + 3 * (n - 1), then its on delay and its off delay, so channel
    // 2 starts at 35. In the JSON the array index is one lower: channel 2 is channels[1].
    m_sim.SetSettings(Bytes{2}.data(), 1, 35); // channel 2 manual
    CliResult r = Cli({L"show", L"--json"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const Json j = ParseJson(r.out);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["port"], "COM90");
    EXPECT_EQ(j["identity"]["model"], "SIM-8CH-FODN");
    EXPECT_EQ(j["status"]["bypass"], true);
    EXPECT_EQ(j["status"]["channels"][3]["on"], true);
    EXPECT_EQ(j["status"]["channels"][4]["on"], true);
    EXPECT_EQ(j["status"]["channels"][0]["on"], false);
    EXPECT_EQ(j["status"]["channels"][7]["settingsLocked"], true);
    const Json& s = j["settings"];
    EXPECT_EQ(s["systemId"], 77);
    EXPECT_EQ(s["pushTime"], 3);
    EXPECT_EQ(s["dcOutput"], "not-controlled");
    EXPECT_EQ(s["channels"][1]["manual"], true);
    EXPECT_EQ(s["channels"][0]["onDelay"], 1);
    EXPECT_EQ(s["channels"][0]["offDelay"], 8);
    EXPECT_EQ(s["network"]["ip"], "192.168.0.100");
    EXPECT_EQ(s["network"]["mac"], "02:1A:2B:3C:4D:5E");
    EXPECT_EQ(s["channelSwitchLock"], false);
    ExpectConnectionFrames();
    EXPECT_TRUE(CommandFrames().empty());

    r = Cli({L"show"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "System id              77")) << r.out;
    EXPECT_TRUE(Contains(r.out, "BYPASS                 on")) << r.out;
}

TEST_F(CliEndToEnd, EverySettingIsTheWindowsSingleWrite)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    auto block = CControllerModel::DefaultSettings();
    block[112] = 0x06; // other option bits are written back as read
    m_sim.SetSettings(block);

    // The network area as read: MAC, address 70, IP, gateway, mask, addresses 83 to 92.
    auto network = [&](const CControllerModel::Block& b) { return Bytes(b.begin() + 64, b.begin() + 93); };
    Bytes withIp = network(block);
    // The area starts at address 64, so the IP address at 71 is at index 7; the MAC fills indexes
    // 0 to 5.
    withIp[7] = 10, withIp[8] = 0, withIp[9] = 0, withIp[10] = 20;
    Bytes withMac = network(block);
    const Bytes mac = {0x00, 0x1A, 0x2B, 0xFF, 0x00, 0x07};
    std::copy(mac.begin(), mac.end(), withMac.begin());

    // The first frame is spelled out in full, so that one write is checked without the help of
    // WriteFrame: 0x11 is address 17 and 0x07 the value. The channel addresses follow from the
    // number: channel 3's on delay is 33 + 3 * 2 = 39, channel 8's off delay 34 + 3 * 7 = 55. The
    // lock sets bit 0 in the 0x06 already there, which gives 0x07.
    struct Case {
        std::vector<std::wstring> args;
        Bytes frame;
    } cases[] = {
        {{L"set", L"system-id", L"7"}, {0xF1, 0x41, 0x00, 0x28, 0x11, 0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x02, 0xF2}},
        {{L"set", L"push-time", L"10"}, WriteFrame(18, {10})},
        {{L"set", L"switch-lock", L"on"}, WriteFrame(112, {0x07})},
        {{L"set", L"dc-output", L"linked-to-power"}, WriteFrame(19, {2})},
        {{L"set", L"channel", L"2", L"manual", L"on"}, WriteFrame(35, {2})},
        {{L"set", L"channel", L"3", L"on-delay", L"240"}, WriteFrame(39, {240})},
        {{L"set", L"channel", L"8", L"off-delay", L"0"}, WriteFrame(55, {0})},
        {{L"set", L"ip", L"10.0.0.20"}, WriteFrame(64, withIp)},
        {{L"set", L"mac", L"00:1a:2b:ff:00:07"}, WriteFrame(64, withMac)},
    };
    for (const Case& c : cases) {
        // The block is put back for each case, or the IP address written by one would turn up in
        // the network area that the MAC case writes.
        m_sim.SetSettings(block);
        m_sim.ClearRecords();
        CliResult r = Cli(c.args);
        ASSERT_EQ(r.exitCode, 0u) << r.Describe();
        EXPECT_TRUE(Contains(r.out, "written: ")) << r.out;
        const std::vector<Bytes> frames = CommandFrames();
        ASSERT_EQ(frames.size(), 1u) << Hex(frames);
        EXPECT_EQ(frames[0], c.frame) << CSimulatorPort::Hex(frames[0]);
    }
    // The controller took the last one.
    EXPECT_EQ(m_sim.Settings()[64 + 3], 0xFF);
    // Address 70 lies between the MAC and the IP address in the same write, so it has to go back
    // with the value that was read.
    EXPECT_EQ(m_sim.Settings()[70], 0xA5);
}

TEST_F(CliEndToEnd, SeveralSettingsInOneCommandAreWrittenInOrderWithOneNetworkWrite)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    m_sim.SetSettings(Bytes{2}.data(), 1, 38); // channel 3 starts under manual control
    CliResult r = Cli({L"set", L"ip", L"10.1.2.3", L"channel", L"3", L"manual", L"off", L"channel", L"3", L"on-delay",
                       L"9", L"mask", L"255.0.0.0"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    auto expected = CControllerModel::DefaultSettings();
    const Bytes ip = {10, 1, 2, 3}, mask = {255, 0, 0, 0};
    std::copy(ip.begin(), ip.end(), expected.begin() + 71);
    std::copy(mask.begin(), mask.end(), expected.begin() + 79);
    const std::vector<Bytes> frames = CommandFrames();
    // Four settings make three writes: IP address and mask share the network area, which goes out
    // at the place of the first of them.
    ASSERT_EQ(frames.size(), 3u) << Hex(frames);
    EXPECT_EQ(frames[0], WriteFrame(64, Bytes(expected.begin() + 64, expected.begin() + 93)));
    EXPECT_EQ(frames[1], WriteFrame(38, {0}));
    EXPECT_EQ(frames[2], WriteFrame(39, {9}));
    // With the new delay added, expected describes the whole block, so the comparison also catches
    // a change at any other address.
    expected[39] = 9;
    EXPECT_EQ(m_sim.Settings(), expected);
    EXPECT_TRUE(Contains(r.out, "3 writes acknowledged")) << r.out;
}

TEST_F(CliEndToEnd, ValuesOutOfRangeAreRefusedBeforeAnythingIsSent)
{
    // The values are refused from the words alone, before a port is opened. The earlier test has
    // on delay 240 accepted and this one 241 refused, push time 10 and 11 likewise, so the two
    // tests together fix these upper limits.
    const std::vector<std::vector<std::wstring>> cases = {
        {L"set", L"system-id", L"0"},
        {L"set", L"system-id", L"251"},
        {L"set", L"push-time", L"11"},
        {L"set", L"channel", L"1", L"on-delay", L"241"},
        {L"set", L"channel", L"1", L"off-delay", L"999"},
        {L"set", L"dc-output", L"3"},
        {L"set", L"channel", L"9", L"manual", L"on"},
        {L"set", L"ip", L"10.0.0.256"},
        {L"set", L"mac", L"00:11:22:33:44"},
        {L"switch", L"9", L"on"},
        // One bad value spoils the whole command: the good one before it is not sent either.
        {L"set", L"system-id", L"5", L"push-time", L"12"},
    };
    for (const auto& args : cases) {
        CliResult r = Cli(args);
        EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
        EXPECT_TRUE(Contains(r.err, "tavro-cli: ")) << r.err;
        EXPECT_TRUE(Contains(r.err, "out of range") || Contains(r.err, "not a valid") ||
                    Contains(r.err, "channels 1 to 8"))
            << r.err;
    }
    // The records are not cleared between the cases, so this one check covers them all, the
    // identity request of a connection included.
    EXPECT_TRUE(m_sim.RawBytes().empty()) << "the controller received bytes";
}

TEST_F(CliEndToEnd, SettingsTheControllerDoesNotOfferAreRefusedAfterConnecting)
{
    m_sim.SetModelName("SIM-8CH");                     // neither DC output nor network
    m_sim.SetFirmwareVersion(2, 5, 6, 0);              // no manual control
    m_sim.SetStatus({0, 0, 0, 0x10, 0, 0});            // channel 5's settings locked
    // 32 + 3 * 5 = 47 is the mode byte of channel 6; channel 5's lock above is bit 4 of status
    // byte 3.
    m_sim.SetSettings(Bytes{2}.data(), 1, 32 + 3 * 5); // channel 6 manual
    // These refusals depend on the model, the firmware or the state, so each case connects first;
    // the connection frames are expected and a command frame is not.
    struct Case {
        std::vector<std::wstring> args;
        const char* mentions;
    } cases[] = {
        {{L"set", L"dc-output", L"1"}, "has no DC output"},
        {{L"set", L"gateway", L"10.0.0.1"}, "has no network port"},
        {{L"set", L"channel", L"1", L"manual", L"on"}, "firmware 2.5.6.1"},
        {{L"set", L"channel", L"5", L"on-delay", L"3"}, "locked"},
        {{L"set", L"channel", L"6", L"off-delay", L"3"}, "set channel 6 manual off"},
        {{L"set", L"system-id", L"9", L"dc-output", L"1"}, "has no DC output"},
    };
    for (const Case& c : cases) {
        m_sim.ClearRecords();
        CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
        EXPECT_TRUE(Contains(r.err, c.mentions)) << r.err;
        EXPECT_TRUE(Contains(r.err, "nothing was sent")) << r.err;
        ExpectConnectionFrames();
        EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());
    }
    // The last case names system id 9 ahead of the refused setting; the default 1 still there
    // shows that a command is refused as a whole.
    EXPECT_EQ(m_sim.Settings()[17], 1);
}

TEST_F(CliEndToEnd, SwitchingRequestsAndTheStateTheControllerReports)
{
    CliResult r = Cli({L"switch", L"3", L"on"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    std::vector<Bytes> frames = CommandFrames();
    ASSERT_EQ(frames.size(), 1u) << Hex(frames);
    // The first two bytes pick the channel, 5 to 8 in the first and 1 to 4 in the second; the next
    // two give the wanted state in the same layout. Channel 3 is bit 2, 0x04, in the second byte
    // and, to be on, again in the fourth.
    EXPECT_EQ(frames[0], Frame(0x23, {0x00, 0x04, 0x00, 0x04}));
    EXPECT_TRUE(Contains(r.out, "channel 3 on\nchannels 1:off 2:off 3:on")) << r.out;
    EXPECT_EQ(m_sim.Status()[5], 0x04);

    m_sim.ClearRecords();
    r = Cli({L"switch", L"8", L"off"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(CommandFrames().at(0), Frame(0x23, {0x08, 0x00, 0x00, 0x00}));

    const struct {
        std::vector<std::wstring> args;
        Bytes frame;
        const char* says;
    } cases[] = {
        {{L"bypass", L"on"}, Frame(0x32, {0x44}), "BYPASS on"},
        {{L"bypass", L"off"}, Frame(0x32, {0x40}), "BYPASS off"},
        {{L"run", L"start"}, Frame(0x22, {0x01}), "RUN on"},
        {{L"run", L"stop"}, Frame(0x22, {0x00}), "RUN off"},
    };
    // The cases share one controller state, so each off or stop request meets the on or started
    // state left by the case before it.
    for (const auto& c : cases) {
        m_sim.ClearRecords();
        r = Cli(c.args);
        ASSERT_EQ(r.exitCode, 0u) << r.Describe();
        frames = CommandFrames();
        ASSERT_EQ(frames.size(), 1u) << Hex(frames);
        EXPECT_EQ(frames[0], c.frame);
        EXPECT_TRUE(Contains(r.out, c.says)) << r.out;
    }
}

// A controller that keeps its RUN state whatever it is asked (its status is the one set here)
// decides the outcome: started means RUN on or its lamp blinking (the sequence under way),
// stopped means neither.
TEST_F(CliEndToEnd, RunEndsAsTheReportedStateFollowsTheRequest)
{
    SimFaultOptions kept;
    kept.runKept = true;
    m_sim.SetFaults(kept);
    const struct {
        const wchar_t* request;
        uint8_t stateFlags;
        unsigned exitCode;
        const char* says; // on the error output when refused, else on the standard output
    } cases[] = {
        {L"start", 0x00, kExitRefused, "did not start the RUN sequence: it reports RUN off"},
        {L"start", 0x40, kExitOk, "RUN off (lamp blinking)"},
        {L"start", 0x01, kExitOk, "RUN on"},
        {L"stop", 0x01, kExitRefused, "did not stop the RUN sequence: it reports RUN on"},
        {L"stop", 0x40, kExitRefused, "did not stop the RUN sequence: it reports RUN off (lamp blinking)"},
        {L"stop", 0x00, kExitOk, "RUN off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.request)) + " with state flags " + std::to_string(c.stateFlags));
        // 0x01 is RUN on and 0x40 the blinking lamp. The lamp alone counts as started, so start
        // succeeds with it and stop is refused.
        m_sim.SetStatus({c.stateFlags, 0, 0, 0, 0, 0});
        m_sim.ClearRecords();
        const CliResult r = Cli({L"run", c.request});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe();
        EXPECT_TRUE(Contains(c.exitCode == kExitOk ? r.out : r.err, c.says)) << r.Describe();
        // The outcome is judged by the status after the request, so unlike the refusals where
        // nothing is sent, one frame is expected here even when the exit code is a refusal.
        const std::vector<Bytes> frames = CommandFrames();
        ASSERT_EQ(frames.size(), 1u) << Hex(frames);
        EXPECT_EQ(frames[0], Frame(0x22, {uint8_t(std::wstring(c.request) == L"start" ? 0x01 : 0x00)}));
    }
}

TEST_F(CliEndToEnd, ChannelsAreNotSwitchedWhileRunOrBypassIsOn)
{
    // RUN on, BYPASS on and the blinking RUN lamp in turn: each alone is enough to keep a channel
    // from being switched.
    for (uint8_t flags : {uint8_t(0x01), uint8_t(0x04), uint8_t(0x40)}) {
        m_sim.SetStatus({flags, 0, 0, 0, 0, 0});
        m_sim.ClearRecords();
        CliResult r = Cli({L"switch", L"1", L"on"});
        EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
        EXPECT_TRUE(Contains(r.err, "nothing was sent")) << r.err;
        EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());
    }
    // BYPASS itself has no such guard.
    m_sim.SetStatus({0x01, 0, 0, 0, 0, 0});
    m_sim.ClearRecords();
    CliResult r = Cli({L"bypass", L"on"});
    EXPECT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(CommandFrames().size(), 1u);
}

TEST_F(CliEndToEnd, FactoryResetNeedsYesAndSendsTheSystemRequest)
{
    // Without --yes this is a usage error found before a port is opened, so the line stays silent.
    CliResult r = Cli({L"factory-reset"});
    EXPECT_EQ(r.exitCode, unsigned(kExitUsage)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "--yes")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());

    auto changed = CControllerModel::DefaultSettings();
    // A changed system id makes the reset visible; with the defaults already in place the last
    // comparison would hold without it.
    changed[17] = 99;
    m_sim.SetSettings(changed);
    r = Cli({L"factory-reset", L"--yes"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const std::vector<Bytes> frames = CommandFrames();
    ASSERT_EQ(frames.size(), 1u) << Hex(frames);
    EXPECT_EQ(frames[0], (Bytes{0xF1, 0x41, 0x00, 0x2A, 0x02, 0x6D, 0xF2}));
    EXPECT_EQ(m_sim.Settings(), CControllerModel::DefaultSettings());
}

TEST_F(CliEndToEnd, BackupThenChangesThenRestoreGivesTheBackedUpBlockBack)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    auto original = CControllerModel::DefaultSettings();
    original[17] = 42;
    original[19] = 1;
    original[32 + 3] = 2; // channel 2 manual
    // 0x05 is the switch lock in bit 0 plus another option bit. The changed block below keeps that
    // other bit as 0x04, since a restore sets only the lock and carries the rest as read.
    original[112] = 0x05;
    m_sim.SetSettings(original);
    const std::wstring file = CCliProcess::TempFile(L"backup.json");

    CliResult r = Cli({L"backup", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(CommandFrames().empty()) << "a backup only reads";
    std::ifstream in(Narrow(file));
    ASSERT_TRUE(in.good());
    const Json j = Json::parse(in, nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["format"], "tavro-cli-backup");
    EXPECT_EQ(j["model"], "SIM-8CH-FODN");
    EXPECT_EQ(j["modelCode"], 0x38);
    EXPECT_EQ(j["firmware"], "2.5.6.1");
    EXPECT_EQ(j["settings"]["systemId"], 42);
    EXPECT_EQ(j["settings"]["dcOutput"], "always-on");
    EXPECT_EQ(j["settings"]["channelSwitchLock"], true);

    // Every writable setting changed behind the program's back.
    auto changed = original;
    changed[17] = 200;
    changed[18] = 9;
    changed[19] = 2;
    for (int i = 0; i < 8; ++i) {
        // Channel 6 becomes manual and channel 2 normal, the reverse of the original, so the
        // restore has to change the mode in both directions.
        changed[32 + 3 * i] = i == 5 ? 2 : 0;
        changed[33 + 3 * i] = 100;
        changed[34 + 3 * i] = 101;
    }
    // The two loops step over address 70: a network write sends it back as read, so a change there
    // would outlast the restore and break the comparison of the blocks.
    for (int a = 64; a < 70; ++a) changed[a] = 0xEE;
    for (int a = 71; a < 83; ++a) changed[a] = 7;
    changed[112] = 0x04;
    m_sim.SetSettings(changed);
    m_sim.ClearRecords();

    r = Cli({L"restore", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(m_sim.Settings(), original);
    // One write per setting, the network area once: 3 + 24 + 1 + 1.
    const std::vector<Bytes> frames = CommandFrames();
    EXPECT_EQ(frames.size(), 29u) << Hex(frames);
    for (const Bytes& f : frames) EXPECT_EQ(f[3], 0x28);
    size_t reported = 0;
    for (size_t at = 0; (at = r.out.find("written: ", at)) != std::string::npos; ++at) ++reported;
    EXPECT_EQ(reported, 29u) << r.out;
    EXPECT_TRUE(Contains(r.out, "written: system id 42 (block address 17)")) << r.out;
}

TEST_F(CliEndToEnd, RestoreOfAnotherModelsFileIsRefusedUnlessForced)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    const std::wstring file = CCliProcess::TempFile(L"other-model.json");
    {
        std::ofstream out(Narrow(file));
        // The file names another model and only two settings, so the forced restore below has to
        // write exactly those two.
        out << R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FOD", "modelCode": 51,)"
            << R"( "firmware": "2.5.6.1", "settings": {"systemId": 12, "pushTime": 5}})";
    }
    CliResult r = Cli({L"restore", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "model SIM-8CH-FOD")) << r.err;
    EXPECT_TRUE(Contains(r.err, "--force")) << r.err;
    EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());

    m_sim.ClearRecords();
    r = Cli({L"restore", file, L"--force"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const std::vector<Bytes> frames = CommandFrames();
    ASSERT_EQ(frames.size(), 2u) << Hex(frames);
    EXPECT_EQ(frames[0], WriteFrame(17, {12}));
    EXPECT_EQ(frames[1], WriteFrame(18, {5}));
}

TEST_F(CliEndToEnd, BadRestoreFilesAreRefusedWithoutTouchingTheLine)
{
    const std::wstring file = CCliProcess::TempFile(L"bad.json");
    {
        std::ofstream out(Narrow(file));
        // The system id 12 is in range, but the delay 300 exceeds 240; one bad value refuses the
        // file as a whole, so the id is not sent either.
        out << R"({"format": "tavro-cli-backup", "version": 1, "model": "SIM-8CH-FODN", "modelCode": 56,)"
            << R"( "settings": {"systemId": 12, "channels": [{"channel": 2, "onDelay": 300}]}})";
    }
    CliResult r = Cli({L"restore", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "0 to 240")) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing was sent")) << r.err;

    r = Cli({L"restore", CCliProcess::TempFile(L"missing.json")});
    // A file that cannot be read or written has an exit code of its own, apart from the one for
    // content that is refused.
    EXPECT_EQ(r.exitCode, unsigned(kExitFileError)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "could not be read")) << r.err;

    r = Cli({L"backup", L"Q:\\no\\such\\folder\\b.json"});
    EXPECT_EQ(r.exitCode, unsigned(kExitFileError)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "could not be written")) << r.err;
    // Only the backup's connection touched the line.
    EXPECT_TRUE(CommandFrames().empty());
}

// A backup file's names and model name come from outside: quoted in an error they reach the
// console as one line of printable text, so that carriage returns, line breaks and escape
// sequences (C0 and C1) cannot draw a "restored" line of their own.
TEST_F(CliEndToEnd, HostileNamesInABackupFileReachTheConsoleEscaped)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    const std::string head = R"({"format": "tavro-cli-backup", "version": 1, )";
    const struct {
        const wchar_t* name;
        std::string text;
        const char* shown;
    } cases[] = {
        {L"hostile-key.json", head + R"("settings": {"x\r\u001b[2Krestored 9 settings": 1}})", "x??[2Krestored 9"},
        {L"hostile-channel-key.json",
         head + R"("settings": {"channels": [{"channel": 1, "a\nrestored 9 settings\u009b1A": 2}]}})",
         "a?restored 9 settings?1A"},
        {L"hostile-model.json",
         head + R"("model": "M\r\u009b2Krestored", "modelCode": 56, "settings": {"systemId": 3}})",
         "model M??2Krestored (model code 0x38)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring file = CCliProcess::TempFile(c.name);
        {
            std::ofstream out(Narrow(file), std::ios::binary);
            out << c.text;
        }
        m_sim.ClearRecords();
        const CliResult r = Cli({L"restore", file});
        EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
        EXPECT_TRUE(Contains(r.err, c.shown)) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
        // The loop stops before the closing newline, which is itself below 0x20; that also keeps
        // the look at the following byte within the text.
        for (size_t i = 0; i + 1 < r.err.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(r.err[i]);
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << unsigned(b) << " at " << i;
            // U+0080 to U+009F are C2 80 to C2 9F in UTF-8. The mask 0xE0 leaves 0x80 for just
            // those second bytes: 9B gives 80, while A9 gives A0 and passes.
            EXPECT_FALSE(b == 0xC2 && (static_cast<unsigned char>(r.err[i + 1]) & 0xE0) == 0x80)
                << "C1 control at " << i;
        }
        EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());
    }
}

// A controller holding values the page never writes gives a backup without them, which
// restores; each value left out is named.
TEST_F(CliEndToEnd, BackupOfOutOfRangeValuesLeavesThemOutAndRestores)
{
    m_sim.SetModelName("SIM-8CH-FODN");
    auto settings = CControllerModel::DefaultSettings();
    settings[17] = 0;       // system id 0
    // 33 + 3 = 36 is channel 2's on delay; 250 lies above the limit of 240.
    settings[33 + 3] = 250; // channel 2 on delay 250 s
    m_sim.SetSettings(settings);
    const std::wstring file = CCliProcess::TempFile(L"out-of-range.json");

    CliResult r = Cli({L"backup", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "left out: system id 0 is out of range")) << r.out;
    EXPECT_TRUE(Contains(r.out, "left out: channel 2 on delay 250 is out of range")) << r.out;
    EXPECT_TRUE(Contains(r.out, "2 left out")) << r.out;

    m_sim.ClearRecords();
    r = Cli({L"restore", file});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    // The last comparison alone would not notice a write of the same bad value, so the frames are
    // looked at too.
    for (const Bytes& f : CommandFrames()) {
        EXPECT_NE(f, WriteFrame(17, {0})) << "the system id is not written";
        EXPECT_NE(f, WriteFrame(36, {250})) << "nor the on delay";
    }
    EXPECT_EQ(m_sim.Settings(), settings);
}

// A restore that writes nothing is no success: every setting of the file skipped (the
// controller has no network port), or a file that holds no setting, or one nested past reason.
TEST_F(CliEndToEnd, RestoreThatWritesNothingEndsWithRefused)
{
    m_sim.SetModelName("SIM-8CH");
    // The flag marks the file that is valid in itself: only the connected model shows that its one
    // setting has no place, so that setting is reported as skipped.
    const struct {
        const wchar_t* name;
        std::string text;
        const char* mentions;
        bool connects;
    } cases[] = {
        {L"network-only.json",
         R"({"format": "tavro-cli-backup", "version": 1, "settings": {"network": {"ip": "10.0.0.9"}}})",
         "nothing was written", true},
        {L"empty.json", R"({"format": "tavro-cli-backup", "version": 1, "settings": {}})", "no setting to restore",
         false},
        {L"deep.json",
         R"({"format": "tavro-cli-backup", "version": 1, "settings": {"systemId": )" + std::string(100000, '[') +
             std::string(100000, ']') + "}}",
         "deeper than 16 levels", false},
    };
    for (const auto& c : cases) {
        const std::wstring file = CCliProcess::TempFile(c.name);
        {
            std::ofstream out(Narrow(file));
            out << c.text;
        }
        m_sim.ClearRecords();
        // None of the files names a model, so --force keeps the model check from being the reason
        // for the refusal.
        CliResult r = Cli({L"restore", file, L"--force"});
        EXPECT_EQ(r.exitCode, unsigned(kExitRefused)) << r.Describe();
        EXPECT_TRUE(Contains(r.err, c.mentions)) << r.err.substr(0, 300);
        // The nested file is over 200000 characters long; the message must not quote it.
        EXPECT_LT(r.err.size(), 300u);
        EXPECT_TRUE(CommandFrames().empty()) << Hex(CommandFrames());
        if (c.connects) {
            EXPECT_TRUE(Contains(r.out, "skipped: IP address")) << r.out;
        }
    }
}

TEST_F(CliEndToEnd, UnansweredWriteIsTheLinkLost)
{
    SimFaultOptions faults;
    // Only the write code stays unanswered: the connection works, so the failure is a lost link
    // and not a missing controller.
    faults.silentCodes.set(0x28);
    m_sim.SetFaults(faults);
    CliResult r = Cli({L"set", L"system-id", L"5"});
    EXPECT_EQ(r.exitCode, unsigned(kExitLinkLost)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "stopped answering")) << r.err;
    EXPECT_TRUE(Contains(r.err, "0x48")) << r.err;
    // Sent once: the port is closed at the time-out, so the write is not repeated.
    EXPECT_EQ(m_sim.FramesWithCode(0x28).size(), 1u);
}

// A controller that puts its bus address in byte 2 of every reply is read, written to and
// reset like any other.
TEST_F(CliEndToEnd, ByteTwoOfTheRepliesIsNotExamined)
{
    SimFaultOptions faults;
    faults.replyByte2 = 0x07;
    m_sim.SetFaults(faults);
    m_sim.SetSettings(Bytes{77}.data(), 1, 17);
    m_sim.SetStatus({0x00, 0, 0, 0, 0x01, 0x08}); // channels 4 and 5 on
    CliResult r = Cli({L"show", L"--json"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const Json j = ParseJson(r.out);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["identity"]["model"], "SIM-8CH-FODN");
    EXPECT_EQ(j["settings"]["systemId"], 77);
    EXPECT_EQ(j["status"]["channels"][3]["on"], true);
    EXPECT_EQ(j["status"]["channels"][4]["on"], true);
    ExpectConnectionFrames();

    // Each ends with success only once the controller has acknowledged it.
    const struct {
        std::vector<std::wstring> args;
        Bytes frame;
    } cases[] = {
        {{L"set", L"system-id", L"9"}, WriteFrame(17, {9})},
        {{L"factory-reset", L"--yes"}, {0xF1, 0x41, 0x00, 0x2A, 0x02, 0x6D, 0xF2}},
    };
    for (const auto& c : cases) {
        m_sim.ClearRecords();
        r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 0u) << r.Describe();
        EXPECT_EQ(CommandFrames(), std::vector<Bytes>{c.frame}) << Hex(CommandFrames());
    }
}

TEST_F(CliEndToEnd, HelpForEveryCommandAndUsageErrors)
{
    for (const wchar_t* name : {L"ports", L"find", L"show", L"set", L"switch", L"bypass", L"run", L"factory-reset",
                                L"backup", L"restore", L"upgrade"}) {
        CliResult r = Cli({name, L"--help"});
        ASSERT_EQ(r.exitCode, 0u) << r.Describe();
        // The names are plain ASCII, so each wide character can be copied to a narrow one. rfind
        // with position 0 finds the text only at the start.
        const std::wstring wide(name);
        EXPECT_EQ(r.out.rfind("Usage: tavro-cli " + std::string(wide.begin(), wide.end()), 0), 0u) << r.out;
    }
    // No command at all gives the general help with success, whereas an unknown command or option
    // is a usage error.
    CliResult r = Cli({});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(Contains(r.out, "Exit codes:")) << r.out;
    r = Cli({L"connect"});
    EXPECT_EQ(r.exitCode, unsigned(kExitUsage));
    EXPECT_TRUE(Contains(r.err, "'connect' is not a command")) << r.err;
    r = Cli({L"show", L"--bogus"});
    EXPECT_EQ(r.exitCode, unsigned(kExitUsage));
    // Nothing above was cleared, so help and usage errors all ran without a connection.
    EXPECT_TRUE(m_sim.RawBytes().empty());
}
