// The real tavro-cli.exe on named targets: one COM port beside others that must get no byte,
// several targets side by side with one process each, serial servers that refuse or stay
// silent, and the ports listing that tells two adapters of one make apart.
#include "cli/ExitCode.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/PortDeviceNode.h"
#include "tests/support/TestText.h"
#include <winsock2.h>

#include "sim/SimSocket.h"
#include <nlohmann/json.hpp>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using Json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// Another device on a COM pair of its own: a second controller, or (silent) a foreign device
// that only records what reaches it.
std::unique_ptr<CEndToEndRig> OtherDevice(int port, bool silent)
{
    auto rig = std::make_unique<CEndToEndRig>(port, port + 1);
    EXPECT_TRUE(rig->Open(true, silent)) << rig->Error();
    return rig;
}

const wchar_t kSppInstance[] =
    L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&2F1C3D&0&000000000000_00000084";

// A listening TCP socket on the loopback that never accepts: the system completes the
// connection, and nothing ever answers on it. Closed, its port refuses connections.
class CSilentListener {
public:
    CSilentListener() : m_socket(SimLoopbackSocket(0, 4)), m_port(SimLocalPort(m_socket)) {}
    void Close() { m_socket.Close(); }
    uint16_t Port() const { return m_port; }

private:
    CSimSocket m_socket;
    uint16_t m_port = 0;
};

} // namespace

// COM84 holds a foreign device with a lower number than the controller's port, so a search
// would write to it first; a named port is the only one opened.
TEST_F(CliEndToEnd, NamedComPortIsTheOnlyPortThatGetsAByte)
{
    auto foreign = OtherDevice(84, true);
    CliResult r = Cli({L"show", L"--port", L"COM90"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "Power sequencer on COM90\n")) << r.out;
    ExpectConnectionFrames();
    EXPECT_TRUE(foreign->Sim().RawBytes().empty()) << CSimulatorPort::Hex(foreign->Sim().RawBytes());

    // A named port that is not there is told by its name and why, and nothing else is tried.
    r = Cli({L"backup", CCliProcess::TempFile(L"never.tavro"), L"--port", L"COM98"});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "COM98 could not be opened: it is not present")) << r.err;
    EXPECT_TRUE(foreign->Sim().RawBytes().empty());
}

// A Bluetooth port is left out of the search (its opening may take seconds) but can be named.
TEST_F(CliEndToEnd, SearchLeavesBluetoothPortsAloneAndANamedOneConnects)
{
    auto bluetooth = OtherDevice(84, false);
    bluetooth->RemoveNode();
    PortDeviceDetails spp;
    spp.description = L"Standard Serial over Bluetooth link";
    spp.instanceId = kSppInstance;
    CPortDeviceNode node(L"COM84", spp);
    ASSERT_TRUE(node.IsRegistered());

    CliResult r = Cli({L"find"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(r.out.rfind("COM90  ", 0), 0u) << r.out;
    EXPECT_TRUE(bluetooth->Sim().RawBytes().empty()) << CSimulatorPort::Hex(bluetooth->Sim().RawBytes());

    r = Cli({L"find", L"--port", L"COM84"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_EQ(r.out.rfind("COM84  ", 0), 0u) << r.out;
    EXPECT_FALSE(bluetooth->Sim().FramesWithCode(0x26).empty());
}

TEST_F(CliEndToEnd, SeveralTargetsRunSideBySideWithOneResultLinePerTarget)
{
    auto second = OtherDevice(86, false);
    second->Sim().SetModelName("SIM-8CH-FOD");
    CliResult r = Cli({L"show", L"--port", L"COM90", L"--port", L"COM86"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    EXPECT_TRUE(Contains(r.out, "COM90: Power sequencer on COM90\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "COM86: Power sequencer on COM86\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "COM90: done (exit code 0)\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "COM86: done (exit code 0)\n")) << r.out;
    // Every line is its target's.
    for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        EXPECT_TRUE(line.rfind("COM90: ", 0) == 0 || line.rfind("COM86: ", 0) == 0) << line;
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    ExpectConnectionFrames();
    EXPECT_FALSE(second->Sim().FramesWithCode(0x27).empty());

    // With --json: one array, an element per target; a missing target gives the worst exit code.
    r = Cli({L"show", L"--json", L"--port", L"COM86", L"--port", L"COM98", L"--port", L"COM90"});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    const Json j = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_array()) << r.out;
    ASSERT_EQ(j.size(), 3u) << r.out;
    EXPECT_EQ(j[0]["target"], "COM86");
    EXPECT_EQ(j[0]["exitCode"], 0);
    EXPECT_EQ(j[0]["identity"]["model"], "SIM-8CH-FOD");
    EXPECT_EQ(j[1]["target"], "COM98");
    EXPECT_EQ(j[1]["exitCode"], int(kExitNoController));
    EXPECT_TRUE(Contains(j[1]["error"].get<std::string>(), "COM98 could not be opened")) << r.out;
    EXPECT_EQ(j[2]["target"], "COM90");
    EXPECT_EQ(j[2]["port"], "COM90");
    EXPECT_EQ(j[2]["identity"]["model"], "SIM-8CH-FODN");
    // With --json the run's error is passed on as a JSON object, with its target in front.
    std::istringstream lines(r.err);
    bool passedOn = false;
    for (std::string line; std::getline(lines, line);) {
        const Json error = Json::parse(line, nullptr, false);
        passedOn = passedOn ||
                   (error.is_object() && error["target"] == "COM98" && error["exitCode"] == int(kExitNoController) &&
                    Contains(error.value("error", ""), "COM98 could not be opened"));
    }
    EXPECT_TRUE(passedOn) << r.err;
}

TEST_F(CliEndToEnd, BackupOfSeveralTargetsWritesOneFileNamedAfterEachTarget)
{
    auto second = OtherDevice(86, false);
    second->Sim().SetModelName("SIM-8CH-FOD");
    // A blank in the name: each run gets it as one argument.
    const std::wstring file = CCliProcess::TempFile(L"-site plan.tavro");
    const std::wstring stem = file.substr(0, file.size() - 6);
    const std::wstring files[] = {stem + L"-COM90.tavro", stem + L"-COM86.tavro", stem + L"-COM98.tavro"};
    for (const std::wstring& f : files) DeleteFileW(f.c_str());

    CliResult r = Cli({L"backup", L"--port", L"COM90", L"--port", L"COM86", L"--port", L"COM98", L"--", file});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    const char* models[] = {"SIM-8CH-FODN", "SIM-8CH-FOD"};
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(Narrow(files[i]));
        ASSERT_TRUE(in.good()) << Narrow(files[i]);
        const Json j = Json::parse(in, nullptr, false);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j["model"], models[i]);
        EXPECT_TRUE(Contains(r.out, "backup of " + std::string(models[i]))) << r.out;
    }
    EXPECT_EQ(GetFileAttributesW(files[2].c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Contains(r.out, "COM90: backup of SIM-8CH-FODN (COM90) written to " + Narrow(files[0]))) << r.out;
    EXPECT_TRUE(Contains(r.out, "COM98: no power sequencer found (exit code 3)\n")) << r.out;
    EXPECT_EQ(Count(r.out, "(exit code "), 3u) << r.out;
    EXPECT_TRUE(Contains(r.err, "tavro-cli: COM98: COM98 could not be opened")) << r.err;
    for (const std::wstring& f : files) DeleteFileW(f.c_str());
}

// A serial server that refuses the connection, and one that takes it but never answers, are
// told with the target's name and the reason; neither is tried again without --timeout.
TEST_F(CliEndToEnd, SerialServerThatRefusesOrStaysSilentIsToldByNameAndReason)
{
    CSilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(silent.Port());
    CliResult r = Cli({L"show", L"--port", address});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "the serial server " + Narrow(address) +
                                    " took the connection, but no power sequencer answered through it"))
        << r.err;

    CSilentListener closed;
    const uint16_t port = closed.Port();
    closed.Close();
    r = Cli({L"find", L"--port", L"socket://127.0.0.1:" + std::to_wstring(port)});
    EXPECT_EQ(r.exitCode, unsigned(kExitNoController)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "127.0.0.1:" + std::to_string(port) +
                                    " could not be reached: the serial server refused the connection"))
        << r.err;

    // A bare address connects nowhere.
    r = Cli({L"show", L"--port", L"127.0.0.1"});
    EXPECT_EQ(r.exitCode, unsigned(kExitUsage)) << r.Describe();
    EXPECT_TRUE(Contains(r.err, "needs the serial server's TCP port number")) << r.err;
    EXPECT_TRUE(m_sim.RawBytes().empty());
}

TEST_F(CliEndToEnd, PortsTellTwoAdaptersOfOneMakeApartAndMarkBluetooth)
{
    const struct {
        const wchar_t* port;
        PortDeviceDetails details;
        const char* line;
    } planted[] = {
        {L"COM93",
         {L"USB Serial Port", L"USB\\VID_0403&PID_6001&REV_0600", L"FTDI", L"USB\\VID_0403&PID_6001\\A12345"},
         "COM93  USB Serial Port  FTDI  (USB 0403:6001, serial number A12345)\n"},
        {L"COM94",
         {L"USB Serial Port", L"USB\\VID_0403&PID_6001&REV_0600", L"FTDI", L"USB\\VID_0403&PID_6001\\B67890"},
         "COM94  USB Serial Port  FTDI  (USB 0403:6001, serial number B67890)\n"},
        {L"COM95",
         {L"Standard Serial over Bluetooth link", L"", L"Microsoft", kSppInstance},
         "COM95  Standard Serial over Bluetooth link  Microsoft  (Bluetooth, not searched)\n"},
    };
    std::vector<std::unique_ptr<CPortDeviceNode>> nodes;
    for (const auto& p : planted) {
        nodes.push_back(std::make_unique<CPortDeviceNode>(p.port, p.details));
        ASSERT_TRUE(nodes.back()->IsRegistered());
    }
    CliResult r = Cli({L"ports"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    for (const auto& p : planted) EXPECT_TRUE(Contains(r.out, p.line)) << r.out;
    EXPECT_TRUE(Contains(r.out, "COM90  Virtual serial port\n")) << r.out;

    r = Cli({L"ports", L"--json"});
    ASSERT_EQ(r.exitCode, 0u) << r.Describe();
    const Json j = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    for (const Json& p : j["ports"]) EXPECT_NE(p, 95) << "a Bluetooth port is not searched";
    int described = 0;
    for (const Json& d : j["devices"]) {
        if (d["port"] == 93 || d["port"] == 94) {
            EXPECT_EQ(d["manufacturer"], "FTDI");
            EXPECT_EQ(d["serialNumber"], d["port"] == 93 ? "A12345" : "B67890");
            EXPECT_EQ(d["bluetooth"], false);
            ++described;
        } else if (d["port"] == 95) {
            EXPECT_EQ(d["manufacturer"], "Microsoft");
            EXPECT_TRUE(d["serialNumber"].is_null());
            EXPECT_EQ(d["bluetooth"], true);
            ++described;
        } else if (d["port"] == 90) {
            EXPECT_TRUE(d["manufacturer"].is_null());
            EXPECT_TRUE(d["serialNumber"].is_null());
        }
    }
    EXPECT_EQ(described, 3) << r.out;
    EXPECT_TRUE(AllFrames().empty()); // listing opens nothing
}

// The simulator as a serial server on the loopback, its serial side paced at 9600 baud: the
// same frames go over each network form as over a COM port.
TEST_F(CliEndToEnd, ShowAndBackupOverEachNetworkForm)
{
    const struct {
        SimNetMode mode;
        const wchar_t* scheme; // before the address
        const char* named;     // the target's name, before the TCP port
    } forms[] = {
        {SimNetMode::Raw, L"", "127.0.0.1:"},
        {SimNetMode::Raw, L"socket://", "127.0.0.1:"},
        {SimNetMode::Rfc2217, L"rfc2217://", "rfc2217://127.0.0.1:"},
    };
    for (const auto& form : forms) {
        CSimulatorPort server;
        server.SetModelName("SIM-8CH-FON");
        ASSERT_EQ(server.StartTcp(0, form.mode, true), 1);
        const std::wstring target = form.scheme + std::wstring(L"127.0.0.1:") + std::to_wstring(server.TcpPort());
        const std::string name = form.named + std::to_string(server.TcpPort());
        SCOPED_TRACE(name);

        CliResult r = Cli({L"show", L"--json", L"--port", target});
        ASSERT_EQ(r.exitCode, 0u) << r.Describe();
        const Json j = Json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["port"], name);
        EXPECT_EQ(j["identity"]["model"], "SIM-8CH-FON");
        const std::vector<SimFrame> frames = server.Frames();
        ASSERT_GE(frames.size(), 3u);
        EXPECT_EQ(frames[0].bytes, (Bytes{0xF1, 0x41, 0x00, 0x26, 0x67, 0xF2}));
        EXPECT_EQ(frames[1].bytes, (Bytes{0xF1, 0x41, 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x67, 0xF2}));
        EXPECT_EQ(frames[2].code, 0x21);

        // Beside a COM target: one file each, the network one named after its address.
        const std::wstring file = CCliProcess::TempFile(L"net.tavro");
        const std::wstring stem = file.substr(0, file.size() - 6);
        std::wstring safe;
        for (char c : name) safe += c == ':' || c == '/' ? L'_' : wchar_t(c);
        const std::wstring files[] = {stem + L"-COM90.tavro", stem + L"-" + safe + L".tavro"};
        r = Cli({L"backup", file, L"--port", L"COM90", L"--port", target});
        ASSERT_EQ(r.exitCode, 0u) << r.Describe();
        const char* models[] = {"SIM-8CH-FODN", "SIM-8CH-FON"};
        for (int i = 0; i < 2; ++i) {
            std::ifstream in(Narrow(files[i]));
            ASSERT_TRUE(in.good()) << Narrow(files[i]);
            const Json backup = Json::parse(in, nullptr, false);
            ASSERT_TRUE(backup.is_object());
            EXPECT_EQ(backup["model"], models[i]);
            in.close();
            DeleteFileW(files[i].c_str());
        }
        EXPECT_TRUE(Contains(r.out, name + ": done (exit code 0)\n")) << r.out;
        server.Stop();
    }
}
