/*
 * Plants a device node in the Ports class through SetupAPI and takes it away again. The
 * constructor works in order: device set, node, properties, registration, then the port name in
 * the node's registry key. It returns at the first failed step that the rest depends on, and
 * Remove then releases just what was reached, judged by m_bRegistered and m_hDevInfo.
 */
#include "tests/support/PortDeviceNode.h"
#include <dbt.h>
#include <cstdio>

namespace {
// GUID_DEVCLASS_PORTS
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
} // namespace

namespace {
// The manufacturer and instance id stay empty, so the shorter constructor gets a generated id and
// sets no maker.
PortDeviceDetails Details(const std::wstring& description, const std::wstring& hardwareId)
{
    PortDeviceDetails details;
    details.description = description;
    details.hardwareId = hardwareId;
    return details;
}
} // namespace

CPortDeviceNode::CPortDeviceNode(const std::wstring& portName, const std::wstring& description,
                                 const std::wstring& hardwareId)
    : CPortDeviceNode(portName, Details(description, hardwareId))
{
}

CPortDeviceNode::CPortDeviceNode(const std::wstring& portName, const PortDeviceDetails& details)
{
    m_hDevInfo = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (m_hDevInfo == INVALID_HANDLE_VALUE) return;
    static LONG counter = 0;
    wchar_t instance[128];
    // Process 12345 gives its first node ROOT\PORTS\TAVRO23450001: 12345 % 10000, then the
    // counter. The interlocked counter keeps the ids of one process apart.
    swprintf(instance, 128, L"ROOT\\PORTS\\TAVRO%04lu%04ld", GetCurrentProcessId() % 10000,
             InterlockedIncrement(&counter));
    const std::wstring id = details.instanceId.empty() ? std::wstring(instance) : details.instanceId;
    m_devInfo.cbSize = sizeof m_devInfo;
    if (!SetupDiCreateDeviceInfoW(m_hDevInfo, id.c_str(), &kPortsClass, details.description.c_str(), nullptr, 0,
                                  &m_devInfo)) {
        // A node of a run that was killed before it removed it holds the id: it goes first, and
        // the node is made in a fresh set.
        if (GetLastError() != ERROR_DEVINST_ALREADY_EXISTS ||
            !SetupDiOpenDeviceInfoW(m_hDevInfo, id.c_str(), nullptr, 0, &m_devInfo) ||
            !SetupDiRemoveDevice(m_hDevInfo, &m_devInfo))
            return;
        SetupDiDestroyDeviceInfoList(m_hDevInfo);
        m_hDevInfo = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
        if (m_hDevInfo == INVALID_HANDLE_VALUE) return;
        m_devInfo.cbSize = sizeof m_devInfo;
        if (!SetupDiCreateDeviceInfoW(m_hDevInfo, id.c_str(), &kPortsClass, details.description.c_str(), nullptr, 0,
                                      &m_devInfo))
            return;
    }
    if (!details.hardwareId.empty()) {
        std::wstring ids = details.hardwareId + L'\0'; // a multi-string: the id, then the list's end
        // The size counts both terminators: a 21-character id makes ids 22 long, and with the null
        // that c_str() adds 23 characters are written, 46 bytes.
        SetupDiSetDeviceRegistryPropertyW(m_hDevInfo, &m_devInfo, SPDRP_HARDWAREID,
                                          reinterpret_cast<const BYTE*>(ids.c_str()),
                                          DWORD((ids.size() + 1) * sizeof(wchar_t)));
    }
    if (!details.manufacturer.empty())
        SetupDiSetDeviceRegistryPropertyW(m_hDevInfo, &m_devInfo, SPDRP_MFG,
                                          reinterpret_cast<const BYTE*>(details.manufacturer.c_str()),
                                          DWORD((details.manufacturer.size() + 1) * sizeof(wchar_t)));
    if (!SetupDiRegisterDeviceInfo(m_hDevInfo, &m_devInfo, 0, nullptr, nullptr, nullptr)) return;
    // Set before the port name is written, so that Remove takes the node away even if the registry
    // key cannot be made. The flag speaks for the node, not for its PortName value.
    m_bRegistered = true;
    // The device's hardware key can be created only for a registered device, hence after
    // SetupDiRegisterDeviceInfo.
    HKEY key = SetupDiCreateDevRegKeyW(m_hDevInfo, &m_devInfo, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE) return;
    RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName.c_str()),
                   DWORD((portName.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void CPortDeviceNode::Remove()
{
    // The node goes while the set that m_devInfo belongs to still exists. Both states are reset,
    // so the destructor does nothing more after an explicit Remove.
    if (m_bRegistered) {
        SetupDiRemoveDevice(m_hDevInfo, &m_devInfo);
        m_bRegistered = false;
    }
    if (m_hDevInfo != INVALID_HANDLE_VALUE) {
        SetupDiDestroyDeviceInfoList(m_hDevInfo);
        m_hDevInfo = INVALID_HANDLE_VALUE;
    }
}

CPortDeviceNode::~CPortDeviceNode()
{
    Remove();
}

void CPortDeviceNode::BroadcastDeviceChange()
{
    DWORD_PTR result = 0;
    // Sent, not posted: windows that respond have handled the change on return. The 2000 ms limit
    // applies to each window in turn, and a hung one is passed over.
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG, 2000, &result);
}
