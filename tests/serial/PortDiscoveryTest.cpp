#include "serial/PortDiscovery.h"
#include "base/ScopedHandle.h"
#include "base/ScopedRegKey.h"
#include "base/Win32Error.h"
#include "tests/support/PortDeviceNode.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <memory>
#include <string>

namespace {

// The ports of device nodes that exist in the prefix before a test adds its own.
std::vector<int> PresentPorts()
{
    std::vector<int> ports;
    EXPECT_GE(EnumerateComPorts(ports), 0) << "the device set-up library is not available";
    return ports;
}

std::vector<uint8_t> Expected(std::vector<int> ports)
{
    std::stable_sort(ports.begin(), ports.end());
    std::vector<uint8_t> list;
    for (int p : ports)
        if (p <= 255) list.push_back(uint8_t(p));
    return list;
}

struct DiscoveryCase {
    std::vector<std::wstring> portNames; // one device node each
    std::vector<int> added;              // ports they add to what is present
};

class PortDiscovery : public ::testing::TestWithParam<DiscoveryCase> {};

} // namespace

TEST_P(PortDiscovery, ListsThePortsOfPresentDevicesInAscendingOrder)
{
    const std::vector<int> before = PresentPorts();
    {
        std::vector<std::unique_ptr<CPortDeviceNode>> nodes;
        for (const std::wstring& name : GetParam().portNames) {
            nodes.push_back(std::make_unique<CPortDeviceNode>(name));
            ASSERT_TRUE(nodes.back()->IsRegistered());
        }
        std::vector<int> expected = before;
        expected.insert(expected.end(), GetParam().added.begin(), GetParam().added.end());

        std::vector<int> found;
        EXPECT_EQ(EnumerateComPorts(found), int(expected.size()));
        std::vector<uint8_t> list;
        EXPECT_EQ(BuildPortList(list), int(Expected(expected).size()));
        EXPECT_EQ(list, Expected(expected));
    }
    // Removed nodes are no longer listed.
    std::vector<uint8_t> after;
    BuildPortList(after);
    EXPECT_EQ(after, Expected(before));
}

INSTANTIATE_TEST_SUITE_P(Table, PortDiscovery,
                         ::testing::Values(DiscoveryCase{{L"COM7", L"COM3", L"COM12"}, {3, 7, 12}},
                                           DiscoveryCase{{L"COM", L"COM3A", L"LPT1"}, {}},
                                           DiscoveryCase{{L"com5"}, {5}}, DiscoveryCase{{L"COM4", L"COM4"}, {4, 4}},
                                           // One byte cannot hold port 300: it is found but left out of the list.
                                           DiscoveryCase{{L"COM300", L"COM9"}, {300, 9}}));

namespace {

struct PlantedPort {
    int port;
    PortDeviceDetails details;
    const wchar_t* manufacturer; // as listed
    const wchar_t* serialNumber;
    bool bluetooth;
};

const ComPortDevice* Listed(const std::vector<ComPortDevice>& devices, int port)
{
    for (const ComPortDevice& d : devices)
        if (d.port == port) return &d;
    return nullptr;
}

} // namespace

// Two identical adapters are told apart by their serial numbers; Bluetooth ports are listed
// and marked, but the search's list leaves them out.
TEST(PortDiscoveryDetails, MakerSerialNumberAndBluetoothMarkOfEachPort)
{
    const std::wstring spp = L"{00001101-0000-1000-8000-00805F9B34FB}";
    const PlantedPort planted[] = {
        {71,
         {L"USB Serial Port", L"USB\\VID_0403&PID_6001&REV_0600", L"FTDI", L"USB\\VID_0403&PID_6001\\A12345"},
         L"FTDI",
         L"A12345",
         false},
        {72,
         {L"USB Serial Port", L"USB\\VID_0403&PID_6001&REV_0600", L"FTDI", L"USB\\VID_0403&PID_6001\\B67890"},
         L"FTDI",
         L"B67890",
         false},
        {73,
         {L"USB Serial Port", L"FTDIBUS\\COMPORT&VID_0403&PID_6015", L"FTDI",
          L"FTDIBUS\\VID_0403+PID_6015+DN05ABCDA\\0000"},
         L"FTDI",
         L"DN05ABCDA",
         false},
        {74,
         {L"Prolific USB-to-Serial", L"USB\\VID_067B&PID_2303", L"Prolific", L"USB\\VID_067B&PID_2303\\5&2B3C4D&0&2"},
         L"Prolific",
         L"",
         false},
        {75,
         {L"Standard Serial over Bluetooth link", L"", L"Microsoft",
          L"BTHENUM\\" + spp + L"_LOCALMFG&0000\\7&2F1C3D&0&000000000000_00000000"},
         L"Microsoft",
         L"",
         true},
        {76, {L"Standard Serial over Bluetooth link", spp + L"_VID&0001009e_PID&400a", L"", L""}, L"", L"", true},
        {77, {L"Communications Port", L"ACPI\\PNP0501", L"", L""}, L"", L"", false},
    };
    const std::vector<int> before = PresentPorts();
    std::vector<std::unique_ptr<CPortDeviceNode>> nodes;
    for (const PlantedPort& p : planted) {
        nodes.push_back(std::make_unique<CPortDeviceNode>(L"COM" + std::to_wstring(p.port), p.details));
        ASSERT_TRUE(nodes.back()->IsRegistered()) << p.port;
    }

    std::vector<ComPortDevice> devices;
    ASSERT_GE(EnumerateComPortDevices(devices), 0);
    for (const PlantedPort& p : planted) {
        SCOPED_TRACE("COM" + std::to_string(p.port));
        const ComPortDevice* d = Listed(devices, p.port);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->description, p.details.description);
        EXPECT_EQ(d->manufacturer, std::wstring(p.manufacturer));
        EXPECT_EQ(d->serialNumber, std::wstring(p.serialNumber));
        EXPECT_EQ(d->bluetooth, p.bluetooth);
    }
    EXPECT_EQ(Listed(devices, 71)->usbVendorId, 0x0403);
    EXPECT_EQ(Listed(devices, 73)->usbProductId, 0x6015);

    // Every port is present; the search's list holds all but the Bluetooth ones.
    std::vector<int> all;
    EnumerateComPorts(all);
    std::vector<int> expected = before;
    for (const PlantedPort& p : planted) expected.push_back(p.port);
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    std::vector<int> searched = before;
    for (const PlantedPort& p : planted)
        if (!p.bluetooth) searched.push_back(p.port);
    std::vector<uint8_t> list;
    EXPECT_EQ(BuildPortList(list), int(Expected(searched).size()));
    EXPECT_EQ(list, Expected(searched));
    EXPECT_EQ(BuildPortListKeepingDevices(list), int(Expected(searched).size()));
    EXPECT_EQ(list, Expected(searched));
    ReleaseListedDevices();
}

// A planted node that a killed test left holds its instance id; the next node with that id
// takes its place.
TEST(PortDiscoveryDetails, ANodeLeftBehindGivesWayToTheNextWithItsId)
{
    PortDeviceDetails details;
    details.instanceId = L"USB\\VID_0403&PID_6001\\LEFTBEHIND";
    CPortDeviceNode left(L"COM78", details);
    ASSERT_TRUE(left.IsRegistered());
    CPortDeviceNode next(L"COM79", details);
    ASSERT_TRUE(next.IsRegistered());
    std::vector<int> ports;
    EnumerateComPorts(ports);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 78), 0);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 79), 1);
}

TEST(PortDiscoveryEmpty, NoPortPresentGivesAnEmptyListAndZero)
{
    if (!PresentPorts().empty()) GTEST_SKIP() << "this prefix has COM port devices of its own";
    std::vector<uint8_t> list{1, 2, 3};
    EXPECT_EQ(BuildPortList(list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(PortDiscoveryEmpty, EnumerationEmptiesTheListFirst)
{
    std::vector<int> ports{99, 98};
    int n = EnumerateComPorts(ports);
    EXPECT_EQ(int(ports.size()), n);
    EXPECT_TRUE(std::find(ports.begin(), ports.end(), 99) == ports.end());
}

// Wine takes its own built-in library even for a same-named file beside the program;
// load order "n,b" for the probe makes it load such a file as Windows would, so the
// planting is real. "" makes the library unavailable. A child process reads its load order
// from the registry (its environment comes from the Unix side), so it is set there, for the
// probe only.
const wchar_t kHonourNativeDlls[] = L"n,b";
const wchar_t kDisabled[] = L"";
const wchar_t kProbeDefaults[] = L"Software\\Wine\\AppDefaults\\serial_planted_probe.exe";
const wchar_t kProbeOverrides[] = L"Software\\Wine\\AppDefaults\\serial_planted_probe.exe\\DllOverrides";

// The probe and a planted SETUPAPI.DLL live in the folder "planted" beside this test.
class PlantedSetupApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t self[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH);
        std::wstring folder(self, n);
        folder.resize(folder.find_last_of(L'\\'));
        m_probe = folder + L"\\planted\\serial_planted_probe.exe";
        ASSERT_NE(GetFileAttributesW(m_probe.c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_NE(GetFileAttributesW((folder + L"\\planted\\SETUPAPI.dll").c_str()), INVALID_FILE_ATTRIBUTES);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_marker = std::wstring(temp) + L"tavro-planted-" + std::to_wstring(GetCurrentProcessId()) + L".mark";
        DeleteFileW(m_marker.c_str());
    }
    void TearDown() override { DeleteFileW(m_marker.c_str()); }

    // Runs the probe with the given argument and extra environment; its exit code.
    DWORD RunProbe(const std::wstring& argument, const wchar_t* loadOrder = nullptr)
    {
        SetEnvironmentVariableW(L"TAVRO_PLANTED_MARKER", m_marker.c_str());
        if (loadOrder != nullptr) {
            CScopedRegKey key;
            EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProbeOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                      key.Receive(), nullptr),
                      ERROR_SUCCESS);
            if (key.IsValid())
                RegSetValueExW(key, L"setupapi", 0, REG_SZ, reinterpret_cast<const BYTE*>(loadOrder),
                               DWORD((wcslen(loadOrder) + 1) * sizeof(wchar_t)));
        }
        std::wstring cmd = L"\"" + m_probe + L"\" " + argument;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // Started from this folder: the current folder is searched as well by the default order.
        BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        const std::wstring error = started ? L"" : LastErrorText();
        SetEnvironmentVariableW(L"TAVRO_PLANTED_MARKER", nullptr);
        DWORD code = DWORD(-1);
        if (started) {
            CScopedHandle process(pi.hProcess), thread(pi.hThread);
            // Generous: the test command runs this beside suites that keep every core busy.
            const bool ended = WaitForSingleObject(pi.hProcess, 180000) == WAIT_OBJECT_0;
            EXPECT_TRUE(ended) << "the probe did not end within 180 s";
            if (ended)
                GetExitCodeProcess(pi.hProcess, &code);
            else
                TerminateProcess(pi.hProcess, 1);
        }
        if (loadOrder != nullptr) {
            RegDeleteKeyW(HKEY_CURRENT_USER, kProbeOverrides);
            RegDeleteKeyW(HKEY_CURRENT_USER, kProbeDefaults);
        }
        EXPECT_TRUE(started) << "the probe did not start: " << std::string(error.begin(), error.end());
        return code;
    }
    bool PlantedLoaded() const { return GetFileAttributesW(m_marker.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::wstring m_probe;
    std::wstring m_marker;
};

TEST_F(PlantedSetupApi, DefaultSearchOrderWouldLoadThePlantedDll)
{
    // The control: without the safe form the planted library is what gets loaded.
    EXPECT_EQ(RunProbe(L"unsafe", kHonourNativeDlls), 1u);
    EXPECT_TRUE(PlantedLoaded());
}

TEST_F(PlantedSetupApi, DiscoveryNeverLoadsAPlantedDll)
{
    DWORD code = RunProbe(L"list", kHonourNativeDlls);
    EXPECT_NE(code, 900u) << "SETUPAPI.DLL was loaded before the discovery ran";
    EXPECT_NE(code, 255u) << "the discovery fell back to 1..255: the planted library was taken";
    EXPECT_FALSE(PlantedLoaded());
}

TEST_F(PlantedSetupApi, WithoutTheSetUpLibraryTheListIsOneTo255)
{
    EXPECT_EQ(RunProbe(L"list", kDisabled), 255u);
    EXPECT_FALSE(PlantedLoaded());
}

// The search lists the ports on every pass, for hours if need be, in a process that has not
// loaded the device set-up library otherwise. Under Wine, loading and unloading the library
// for each listing kept about 2 KB every time (600 KB over these 300 listings).
TEST_F(PlantedSetupApi, ListingThePortsOverAndOverKeepsNoMemory)
{
    const DWORD grownKb = RunProbe(L"repeat");
    EXPECT_NE(grownKb, 900u) << "SETUPAPI.DLL was loaded before the discovery ran";
    // A few of the heap's 64 KB steps at most.
    EXPECT_LE(grownKb, 256u) << "KB kept by 300 listings";
}
