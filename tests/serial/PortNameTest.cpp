#include "serial/PortName.h"
#include <gtest/gtest.h>

struct PortNameCase {
    const wchar_t* name;
    int port;
};

class PortName : public ::testing::TestWithParam<PortNameCase> {};

TEST_P(PortName, NamesAComPortOnlyAsComFollowedByDigits)
{
    EXPECT_EQ(ParseComPortName(GetParam().name), GetParam().port);
}

// COM2147483647 is the largest 32-bit int; one more gives 0 instead of wrapping. Leading zeros are
// accepted, and COM0 gives the same 0 as a name that is no port.
INSTANTIATE_TEST_SUITE_P(
    Table, PortName,
    ::testing::Values(PortNameCase{L"COM7", 7}, PortNameCase{L"COM12", 12}, PortNameCase{L"com5", 5},
                      PortNameCase{L"CoM3", 3}, PortNameCase{L"COM255", 255}, PortNameCase{L"COM256", 256},
                      PortNameCase{L"COM007", 7}, PortNameCase{L"COM", 0}, PortNameCase{L"CO", 0}, PortNameCase{L"", 0},
                      PortNameCase{L"COM3A", 0}, PortNameCase{L"COM 3", 0}, PortNameCase{L"COM-3", 0},
                      PortNameCase{L"COM+3", 0}, PortNameCase{L"LPT1", 0}, PortNameCase{L"XCOM1", 0},
                      PortNameCase{L"COM0", 0}, PortNameCase{L"COM2147483647", 2147483647},
                      PortNameCase{L"COM2147483648", 0}, PortNameCase{L"COM99999999999999999999", 0},
                      PortNameCase{L"COM\x0661", 0} /* an Arabic-Indic digit is not a decimal digit here */));

TEST(PortNameEmbedded, StringWithNulInsideIsNotAPort)
{
    // The explicit length 6 counts C, O, M, 1, NUL and 2; without it the string would stop at COM1
    // and give 1. The literal is split so that the 2 does not join the octal escape.
    EXPECT_EQ(ParseComPortName(std::wstring(L"COM1\0"
                                            L"2",
                                            6)),
              0);
}

struct UsbIdCase {
    const wchar_t* id;
    bool found;
    int vendor;
    int product;
};

class UsbIds : public ::testing::TestWithParam<UsbIdCase> {};

TEST_P(UsbIds, AreReadFromTheHardwareIdOfAUsbAdapter)
{
    // No row expects -1, so it shows that a failed parse leaves both outputs untouched.
    int vendor = -1, product = -1;
    EXPECT_EQ(ParseUsbIds(GetParam().id, vendor, product), GetParam().found)
        << std::string(GetParam().id, GetParam().id + wcslen(GetParam().id));
    EXPECT_EQ(vendor, GetParam().found ? GetParam().vendor : -1);
    EXPECT_EQ(product, GetParam().found ? GetParam().product : -1);
}

INSTANTIATE_TEST_SUITE_P(Table, UsbIds,
                         ::testing::Values(UsbIdCase{L"USB\\VID_0403&PID_6001&REV_0600", true, 0x0403, 0x6001},
                                           UsbIdCase{L"usb\\vid_067b&pid_2303", true, 0x067B, 0x2303},
                                           UsbIdCase{L"FTDIBUS\\VID_0403+PID_6015+DN05ABCD\\0000", true, 0x0403,
                                                     0x6015},
                                           UsbIdCase{L"ACPI\\PNP0501", false, 0, 0}, UsbIdCase{L"", false, 0, 0},
                                           UsbIdCase{L"USB\\VID_04&PID_6001", false, 0, 0},
                                           UsbIdCase{L"USB\\VID_04G3&PID_6001", false, 0, 0},
                                           UsbIdCase{L"USB\\PID_6001&VID_0403", false, 0, 0},
                                           UsbIdCase{L"USB\\VID_0403&PID_60", false, 0, 0}));

struct SerialNumberCase {
    const wchar_t* instanceId;
    const wchar_t* serial;
};

class UsbSerialNumber : public ::testing::TestWithParam<SerialNumberCase> {};

TEST_P(UsbSerialNumber, IsReadFromTheDeviceInstanceIdOfAUsbAdapter)
{
    EXPECT_EQ(ParseUsbSerialNumber(GetParam().instanceId), std::wstring(GetParam().serial))
        << std::string(GetParam().instanceId, GetParam().instanceId + wcslen(GetParam().instanceId));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsbSerialNumber,
    ::testing::Values(SerialNumberCase{L"USB\\VID_0403&PID_6001\\A12345", L"A12345"},
                      SerialNumberCase{L"usb\\vid_067b&pid_2303\\0123-abc_9", L"0123-abc_9"},
                      SerialNumberCase{L"FTDIBUS\\VID_0403+PID_6001+A12345A\\0000", L"A12345A"},
                      SerialNumberCase{L"ftdibus\\vid_0403+pid_6015+DN05ABCDA\\0000", L"DN05ABCDA"},
                      // Parts the system made up for a device without a serial number.
                      SerialNumberCase{L"USB\\VID_0403&PID_6001\\5&2B3C4D&0&2", L""},
                      SerialNumberCase{L"USB\\VID_2341&PID_0043&MI_00\\6&1A2B3C&0&0000", L""},
                      SerialNumberCase{L"USB\\VID_0403&PID_6001", L""},
                      SerialNumberCase{L"USB\\VID_0403&PID_6001\\", L""},
                      SerialNumberCase{L"FTDIBUS\\VID_0403+PID_6001\\0000", L""},
                      SerialNumberCase{L"FTDIBUS\\VID_0403+PID_6001+\\0000", L""},
                      // Not a USB adapter's id.
                      SerialNumberCase{L"ACPI\\PNP0501\\1", L""}, SerialNumberCase{L"ROOT\\PORTS\\0000", L""},
                      SerialNumberCase{L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&1&0&0_0",
                                       L""},
                      SerialNumberCase{L"USB\\PID_6001&VID_0403\\A12345", L""}, SerialNumberCase{L"", L""},
                      SerialNumberCase{L"USB\\VID_0403&PID_6001\\A1 2", L""}));

struct BluetoothCase {
    const wchar_t* id;
    bool bluetooth;
};

class BluetoothId : public ::testing::TestWithParam<BluetoothCase> {};

TEST_P(BluetoothId, NamesABluetoothSerialPortByItsBusOrItsServiceClass)
{
    EXPECT_EQ(IsBluetoothDeviceId(GetParam().id), GetParam().bluetooth)
        << std::string(GetParam().id, GetParam().id + wcslen(GetParam().id));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BluetoothId,
    ::testing::Values(
        BluetoothCase{L"BTHENUM\\{00001101-0000-1000-8000-00805f9b34fb}_LOCALMFG&0002\\7&2F1C3D&0&000000000000_0",
                      true},
        BluetoothCase{L"bthenum\\dev_001122334455", true},
        BluetoothCase{L"{00001101-0000-1000-8000-00805F9B34FB}_VID&0001009e_PID&400a", true},
        BluetoothCase{L"USB\\VID_0403&PID_6001\\A12345", false}, BluetoothCase{L"ROOT\\PORTS\\0000", false},
        BluetoothCase{L"BTHENUMX\\1", false}, BluetoothCase{L"ROOT\\BTHENUM", false}, BluetoothCase{L"", false}));
