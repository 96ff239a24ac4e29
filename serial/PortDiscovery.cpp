#include "serial/PortDiscovery.h"
#include "serial/PortName.h"
#include "base/ScopedModule.h"
#include "base/ScopedRegKey.h"
#include "base/SystemLibrary.h"
#include <windows.h>
#include <setupapi.h>
#include <algorithm>
#include <mutex>
#include <string>

namespace {

typedef HKEY(WINAPI* OpenDevRegKeyFn)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);
typedef HDEVINFO(WINAPI* GetClassDevsFn)(const GUID*, PCWSTR, HWND, DWORD);
typedef BOOL(WINAPI* GetDeviceRegistryPropertyFn)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
typedef BOOL(WINAPI* DestroyDeviceInfoListFn)(HDEVINFO);
typedef BOOL(WINAPI* EnumDeviceInfoFn)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
typedef BOOL(WINAPI* GetDeviceInstanceIdFn)(HDEVINFO, PSP_DEVINFO_DATA, PWSTR, DWORD, PDWORD);

constexpr int kHighestListedPort = 255; // the list holds one byte per port
constexpr DWORD kPortNameBytes = 512;
// A device instance id is at most MAX_DEVICE_ID_LEN (200) characters.
constexpr DWORD kInstanceIdChars = 201;

// The device information set is destroyed through the library loaded at run time (below),
// so its owner carries that function with it.
class CScopedDeviceInfoList {
public:
    CScopedDeviceInfoList(HDEVINFO set, DestroyDeviceInfoListFn destroy) : m_set(set), m_destroy(destroy) {}
    ~CScopedDeviceInfoList()
    {
        if (IsValid()) m_destroy(m_set);
    }
    CScopedDeviceInfoList(const CScopedDeviceInfoList&) = delete;
    CScopedDeviceInfoList& operator=(const CScopedDeviceInfoList&) = delete;
    bool IsValid() const { return m_set != INVALID_HANDLE_VALUE && m_set != nullptr; }
    HDEVINFO Get() const { return m_set; }
    // Hands the set over to the caller.
    HDEVINFO Release()
    {
        HDEVINFO set = m_set;
        m_set = INVALID_HANDLE_VALUE;
        return set;
    }

private:
    HDEVINFO m_set;
    DestroyDeviceInfoListFn m_destroy;
};

// The library is taken from the system folder only, never by the default search order
// (base/SystemLibrary.h), so that a SETUPAPI.DLL planted beside the program or in the current
// folder is never loaded.
template <typename Fn> bool Lookup(HMODULE module, const char* name, Fn& fn)
{
    fn = ModuleFunction<Fn>(module, name);
    return fn != nullptr;
}

// The device set-up library and the functions the enumeration uses.
struct SetupApi {
    HMODULE module = nullptr;
    OpenDevRegKeyFn openDevRegKey = nullptr;
    GetClassDevsFn getClassDevs = nullptr;
    GetDeviceRegistryPropertyFn getDeviceRegistryProperty = nullptr;
    DestroyDeviceInfoListFn destroyDeviceInfoList = nullptr;
    EnumDeviceInfoFn enumDeviceInfo = nullptr;
    // Only for the details of a port (its serial number, whether it is a Bluetooth port): a
    // library without it still lists the ports.
    GetDeviceInstanceIdFn getDeviceInstanceId = nullptr;
};

// Loaded on first use and kept for the life of the process: the search lists the ports on
// every pass, and under Wine each load and unload of the library keeps about 2 KB for good.
// A load that fails is tried again on the next call. nullptr when it is not available.
const SetupApi* LoadedSetupApi()
{
    static std::mutex lock;
    static SetupApi api;
    std::lock_guard<std::mutex> hold(lock);
    if (api.module != nullptr) return &api;
    SetupApi found;
    CScopedModule module(LoadSystemLibrary(L"SETUPAPI.DLL"));
    if (!module.IsValid()) return nullptr;
    if (!Lookup(module, "SetupDiOpenDevRegKey", found.openDevRegKey) ||
        !Lookup(module, "SetupDiGetClassDevsW", found.getClassDevs) ||
        !Lookup(module, "SetupDiGetDeviceRegistryPropertyW", found.getDeviceRegistryProperty) ||
        !Lookup(module, "SetupDiDestroyDeviceInfoList", found.destroyDeviceInfoList) ||
        !Lookup(module, "SetupDiEnumDeviceInfo", found.enumDeviceInfo))
        return nullptr;
    Lookup(module, "SetupDiGetDeviceInstanceIdW", found.getDeviceInstanceId);
    found.module = module.Release();
    api = found;
    return &api;
}

// The port number named by the device's "PortName" value, 0 when it names none.
int ReadPortNumber(HKEY key)
{
    wchar_t value[kPortNameBytes / sizeof(wchar_t) + 1] = {};
    DWORD type = 0;
    DWORD size = kPortNameBytes;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return 0;
    // A stored string need not end with its terminator; the spare element holds one.
    size_t chars = size / sizeof(wchar_t);
    std::wstring name(value, chars);
    size_t nul = name.find(L'\0');
    if (nul != std::wstring::npos) name.resize(nul);
    return ParseComPortName(name);
}

// A string or multi-string property of the device; empty when it has none.
std::wstring ReadDeviceText(const SetupApi& api, HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t value[kPortNameBytes / sizeof(wchar_t) + 2] = {};
    DWORD type = 0;
    if (!api.getDeviceRegistryProperty(devices, &device, property, &type, reinterpret_cast<BYTE*>(value),
                                       kPortNameBytes, nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return std::wstring();
    // A multi-string keeps its parts, separated by their terminators; the spare elements end it.
    std::wstring text(value, kPortNameBytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// The device's instance id ("USB\\VID_0403&PID_6001\\A12345"); empty when it cannot be read.
std::wstring ReadInstanceId(const SetupApi& api, HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    if (api.getDeviceInstanceId == nullptr) return std::wstring();
    wchar_t id[kInstanceIdChars] = {};
    if (!api.getDeviceInstanceId(devices, &device, id, kInstanceIdChars - 1, nullptr)) return std::wstring();
    return id;
}

// Calls each(part) for every string of a multi-string property as ReadDeviceText returns it.
template <typename Each> void ForEachPart(const std::wstring& parts, Each each)
{
    for (size_t at = 0; at < parts.size();) {
        const size_t end = std::min(parts.find(L'\0', at), parts.size());
        if (end > at) each(parts.substr(at, end - at));
        at = end + 1;
    }
}

// A Bluetooth serial port: enumerated by the Bluetooth bus, or its hardware ids say so.
bool IsBluetoothPort(const std::wstring& instanceId, const std::wstring& hardwareIds)
{
    bool bluetooth = IsBluetoothDeviceId(instanceId);
    ForEachPart(hardwareIds, [&](const std::wstring& id) { bluetooth = bluetooth || IsBluetoothDeviceId(id); });
    return bluetooth;
}

} // namespace

namespace {

// The device set that BuildPortListKeepingDevices kept, and the function that releases it.
std::mutex g_keptLock;
HDEVINFO g_keptDevices = INVALID_HANDLE_VALUE;
DestroyDeviceInfoListFn g_destroyKept = nullptr;

// With keep, the device set is left to ReleaseListedDevices instead of released here. Each
// port's Bluetooth mark is read always (the search's list leaves those ports out); with
// details, its description, maker, USB ids and serial number as well.
int Enumerate(std::vector<ComPortDevice>& found, bool keep, bool details)
{
    found.clear();
    const SetupApi* api = LoadedSetupApi();
    if (api == nullptr) return -1;

    CScopedDeviceInfoList devices(
        api->getClassDevs(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE),
        api->destroyDeviceInfoList);
    if (!devices.IsValid()) return -1;

    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; api->enumDeviceInfo(devices.Get(), index, &device); ++index) {
        CScopedRegKey key(api->openDevRegKey(devices.Get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE));
        if (!key.IsValid()) continue;
        int port = ReadPortNumber(key.Get());
        if (port == 0) continue;
        ComPortDevice d;
        d.port = port;
        const std::wstring instanceId = ReadInstanceId(*api, devices.Get(), device);
        const std::wstring ids = ReadDeviceText(*api, devices.Get(), device, SPDRP_HARDWAREID);
        d.bluetooth = IsBluetoothPort(instanceId, ids);
        if (details) {
            d.description = ReadDeviceText(*api, devices.Get(), device, SPDRP_DEVICEDESC);
            if (d.description.empty()) d.description = ReadDeviceText(*api, devices.Get(), device, SPDRP_FRIENDLYNAME);
            d.manufacturer = ReadDeviceText(*api, devices.Get(), device, SPDRP_MFG);
            bool usb = false;
            ForEachPart(ids,
                        [&](const std::wstring& id) { usb = usb || ParseUsbIds(id, d.usbVendorId, d.usbProductId); });
            if (!usb) ParseUsbIds(instanceId, d.usbVendorId, d.usbProductId);
            d.serialNumber = ParseUsbSerialNumber(instanceId);
        }
        found.push_back(d);
    }
    if (keep) {
        std::lock_guard<std::mutex> hold(g_keptLock);
        g_keptDevices = devices.Release();
        g_destroyKept = api->destroyDeviceInfoList;
    }
    return int(found.size());
}

int BuildList(std::vector<uint8_t>& list, bool keep)
{
    list.clear();
    std::vector<ComPortDevice> devices;
    if (Enumerate(devices, keep, false) < 0) {
        for (int port = 1; port <= kHighestListedPort; ++port) list.push_back(uint8_t(port));
        return int(list.size());
    }
    // Opening a Bluetooth serial port may wait seconds for its radio link; the search leaves
    // such ports out (a named target may still open one).
    std::vector<int> ports;
    for (const ComPortDevice& d : devices)
        if (!d.bluetooth) ports.push_back(d.port);
    std::stable_sort(ports.begin(), ports.end());
    for (int port : ports) {
        // One byte cannot hold a port above 255; such a port is left out of the list
        // rather than stored as a wrong number.
        if (port > kHighestListedPort) continue;
        list.push_back(uint8_t(port));
    }
    return int(list.size());
}

} // namespace

int EnumerateComPorts(std::vector<int>& ports)
{
    ports.clear();
    std::vector<ComPortDevice> devices;
    const int count = Enumerate(devices, false, false);
    for (const ComPortDevice& d : devices) ports.push_back(d.port);
    return count;
}

int EnumerateComPortDevices(std::vector<ComPortDevice>& devices)
{
    return Enumerate(devices, false, true);
}

int BuildPortList(std::vector<uint8_t>& list)
{
    return BuildList(list, false);
}

int BuildPortListKeepingDevices(std::vector<uint8_t>& list)
{
    ReleaseListedDevices();
    return BuildList(list, true);
}

void ReleaseListedDevices()
{
    HDEVINFO devices = INVALID_HANDLE_VALUE;
    DestroyDeviceInfoListFn destroy = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_keptLock);
        std::swap(devices, g_keptDevices);
        std::swap(destroy, g_destroyKept);
    }
    CScopedDeviceInfoList release(devices, destroy);
}
