#pragma once
// The settings the program writes, one row each: where the setting lies in the controller's
// settings block, the write it goes out in, its values, which controllers offer it, its
// controls and label on the settings page, its key in a backup file, its word on the console
// and its name in messages. The settings page, the backup files, the console companion and the
// benchmark read a setting here, never from a copy of their own; a new setting is a row here,
// its control in the dialog, its texts and the simulator's row. No windows here.
//
// The rows are in the order the console lists them (SettingKind order); where a setting lies in
// ControllerSettings follows from its block address and kSettingsAreas.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "resources/PageDefIds.h"

enum class SettingKind {
    SystemId,
    PushTime,
    SwitchLock,
    DcOutput,
    ChannelManual,
    ChannelOnDelay,
    ChannelOffDelay,
    IpAddress,
    Gateway,
    SubnetMask,
    MacAddress,
};

// The form of a value: how it lies in the block and how it is written and read as text.
enum class SettingForm {
    Number, // one byte, low to high
    OnOff,  // one byte: on is onBits under mask, off is 0 under mask; the other bits are kept
    Mode,   // one byte, low to high, each value with a name
    Octets, // four bytes, first octet first: an IP address
    Mac,    // six bytes, first byte first
};

// The write a change goes out in: its own byte, or the whole network area with the bytes the
// program gives no meaning to as they were read (as the page's network apply button does).
enum class SettingWriteUnit {
    OneByte,
    NetworkArea,
};

// Which controllers the settings page offers the setting on.
enum class SettingOffer {
    AllModels,
    DcOutputModels,       // "FOD" in the model name
    NetworkModels,        // "FON" or "FODN" in the model name
    ManualControlFirmware // firmware from 2.5.6.1 on
};

// Where the setting sits in a backup file's "settings" object: at its top, in each entry of
// "channels", or in "network".
enum class SettingGroup {
    Root,
    Channel,
    Network,
};

struct SettingRow {
    SettingKind kind;
    int address;       // block address; a channel setting gives channel 1's
    int width;         // bytes
    int channelStride; // block bytes from one channel to the next; 0 for a setting of the controller
    SettingWriteUnit write;
    SettingForm form;
    int low; // the values the page's control and the console take
    int high;
    const char* unit;             // "s", or "" for a bare number
    const char* unitName;         // "seconds", or ""
    uint8_t mask;                 // OnOff: the bits the setting owns
    uint8_t onBits;               // OnOff: those bits when on
    const char* const* modeNames; // Mode: the name of each value from low to high
    bool onlyInNormalMode;        // offered only while its channel is not under manual control
    SettingOffer offer;
    int control;            // page control: number edit (its spin follows at +1), check box, first radio
                            // button (one per value), IP address control or first MAC edit (one per byte)
    int controlStride;      // control ids from one channel to the next
    int label;              // the page's label of the setting
    const wchar_t* textKey; // the language-file key of that label
    SettingGroup group;
    const char* backupKey;
    const char* word; // on the console: `set WORD VALUE`, or `set channel N WORD VALUE`
    const char* name; // in messages; a channel setting's is preceded by "channel N "
    // The console help's text after the word and its value; "{range}" stands for "low to high",
    // "{modes}" for the values with their names, and a line break continues the text below.
    const char* help;
};

// The names of the DC output modes 0, 1, 2.
inline constexpr const char* kDcOutputModeNames[] = {"not-controlled", "always-on", "linked-to-power"};

// The backup file's names of the groups, and of a channel entry's number.
inline constexpr const char* kBackupChannelsKey = "channels";
inline constexpr const char* kBackupNetworkKey = "network";
inline constexpr const char* kBackupChannelNumberKey = "channel";

// clang-format off
inline constexpr SettingRow kSettingsTable[] = {
    {SettingKind::SystemId, 17, 1, 0, SettingWriteUnit::OneByte, SettingForm::Number,
     ControllerSettings::kMinSystemId, ControllerSettings::kMaxSystemId, "", "", 0, 0, nullptr, false,
     SettingOffer::AllModels, IDC_EDIT_SYSTEMID, 0, IDC_STATIC_SYSTEMID, L"IDC_STATIC_SYSTEMID",
     SettingGroup::Root, "systemId", "system-id", "system id", "{range}"},
    {SettingKind::PushTime, 18, 1, 0, SettingWriteUnit::OneByte, SettingForm::Number,
     0, ControllerSettings::kMaxPushTime, "s", "seconds", 0, 0, nullptr, false,
     SettingOffer::AllModels, IDC_EDIT_RUNSW_PUSHTIME, 0, IDC_STATIC_RUNSW_PUSHTIME, L"IDC_STATIC_RUNSW_PUSHTIME",
     SettingGroup::Root, "pushTime", "push-time", "RUN push time",
     "RUN push time: how long the front RUN switch is held, {range} s"},
    {SettingKind::SwitchLock, 112, 1, 0, SettingWriteUnit::OneByte, SettingForm::OnOff,
     0, 1, "", "", ControllerSettings::kChannelSwitchLock, ControllerSettings::kChannelSwitchLock, nullptr, false,
     SettingOffer::AllModels, IDC_CHECK_CHSW_LOCK, 0, IDC_CHECK_CHSW_LOCK, L"IDC_CHECK_CHSW_LOCK",
     SettingGroup::Root, "channelSwitchLock", "switch-lock", "channel switch lock",
     "channel switch lock: its own channel switches do not operate"},
    {SettingKind::DcOutput, 19, 1, 0, SettingWriteUnit::OneByte, SettingForm::Mode,
     ControllerSettings::kDcNotControlled, ControllerSettings::kDcLinkedToPower, "", "", 0, 0, kDcOutputModeNames, false,
     SettingOffer::DcOutputModels, IDC_RADIO_DC0, 0, IDC_STATIC_DC, L"IDC_STATIC_DC",
     SettingGroup::Root, "dcOutput", "dc-output", "DC output mode",
     "{modes}\n(models with DC output, \"FOD\" in the name)"},
    {SettingKind::ChannelManual, 32, 1, 3, SettingWriteUnit::OneByte, SettingForm::OnOff,
     0, 1, "", "", 0xFF, ChannelSettings::kModeManual, nullptr, false,
     SettingOffer::ManualControlFirmware, IDC_CHECK_CH1_UNCONTROL, 1, IDC_STATIC_CH_UNCONTROL, L"IDC_STATIC_CH_UNCONTROL",
     SettingGroup::Channel, "manual", "manual", "manual control",
     "manual control of channel N (1 to 8); firmware 2.5.6.1 on"},
    {SettingKind::ChannelOnDelay, 33, 1, 3, SettingWriteUnit::OneByte, SettingForm::Number,
     0, ChannelSettings::kMaxDelay, "s", "seconds", 0, 0, nullptr, true,
     SettingOffer::AllModels, IDC_EDIT_CH1_ONDELAY, 2, IDC_STATIC_CH_ONDELAY, L"IDC_STATIC_CH_ONDELAY",
     SettingGroup::Channel, "onDelay", "on-delay", "on delay",
     "{range} seconds; not while channel N is under manual control"},
    {SettingKind::ChannelOffDelay, 34, 1, 3, SettingWriteUnit::OneByte, SettingForm::Number,
     0, ChannelSettings::kMaxDelay, "s", "seconds", 0, 0, nullptr, true,
     SettingOffer::AllModels, IDC_EDIT_CH1_OFFDELAY, 2, IDC_STATIC_CH_OFFDELAY, L"IDC_STATIC_CH_OFFDELAY",
     SettingGroup::Channel, "offDelay", "off-delay", "off delay", "{range} seconds; likewise"},
    // The four network lines of the console help read as one sentence.
    {SettingKind::IpAddress, 71, 4, 0, SettingWriteUnit::NetworkArea, SettingForm::Octets,
     0, 0, "", "", 0, 0, nullptr, false,
     SettingOffer::NetworkModels, IDC_IPADDR_IP, 0, IDC_STATIC_IPADDR, L"IDC_STATIC_IPADDR",
     SettingGroup::Network, "ip", "ip", "IP address",
     "network models (\"FON\"/\"FODN\"): the network settings are"},
    {SettingKind::Gateway, 75, 4, 0, SettingWriteUnit::NetworkArea, SettingForm::Octets,
     0, 0, "", "", 0, 0, nullptr, false,
     SettingOffer::NetworkModels, IDC_IPADDR_GATEWAY, 0, IDC_STATIC_GATEWAY, L"IDC_STATIC_GATEWAY",
     SettingGroup::Network, "gateway", "gateway", "gateway", "written together in one write of the network area, the"},
    {SettingKind::SubnetMask, 79, 4, 0, SettingWriteUnit::NetworkArea, SettingForm::Octets,
     0, 0, "", "", 0, 0, nullptr, false,
     SettingOffer::NetworkModels, IDC_IPADDR_SUBNET, 0, IDC_STATIC_SUBNET, L"IDC_STATIC_SUBNET",
     SettingGroup::Network, "mask", "mask", "subnet mask", "values not given as read from the power sequencer"},
    {SettingKind::MacAddress, 64, 6, 0, SettingWriteUnit::NetworkArea, SettingForm::Mac,
     0, 0, "", "", 0, 0, nullptr, false,
     SettingOffer::NetworkModels, IDC_EDIT_MAC1, 0, IDC_STATIC_MAC, L"IDC_STATIC_MAC",
     SettingGroup::Network, "mac", "mac", "MAC address", ""},
};
// clang-format on

inline constexpr size_t kSettingRowCount = sizeof kSettingsTable / sizeof kSettingsTable[0];

// A row is found by its kind at the kind's place.
constexpr bool RowsFollowTheKinds()
{
    for (size_t i = 0; i < kSettingRowCount; ++i)
        if (static_cast<size_t>(kSettingsTable[i].kind) != i) return false;
    return true;
}
static_assert(RowsFollowTheKinds(), "kSettingsTable holds one row per SettingKind, in the order of the kinds");

inline const SettingRow& SettingRowOf(SettingKind kind)
{
    return kSettingsTable[static_cast<size_t>(kind)];
}

inline bool IsChannelRow(const SettingRow& row)
{
    return row.channelStride != 0;
}
// How many times the setting is there: once per channel for a channel setting, else once.
inline int SettingInstances(const SettingRow& row)
{
    return IsChannelRow(row) ? ControllerSettings::kChannels : 1;
}
// Block address of the setting of channel index 0..7 (ignored for a setting of the controller).
inline int SettingAddress(const SettingRow& row, int channelIndex)
{
    return row.address + (IsChannelRow(row) ? row.channelStride * channelIndex : 0);
}
// The page control of the setting of channel index 0..7 (ignored for a setting of the controller).
inline int SettingControl(const SettingRow& row, int channelIndex)
{
    return row.control + (IsChannelRow(row) ? row.controlStride * channelIndex : 0);
}

// How many page controls one instance of the setting has from SettingControl on: a radio button
// per mode, an edit per MAC byte, else one (a number edit's spin is not counted).
inline int SettingControlCount(const SettingRow& row)
{
    if (row.form == SettingForm::Mode) return row.high - row.low + 1;
    return row.form == SettingForm::Mac ? row.width : 1;
}

// The rows in the order of their block addresses (the order in which a backup file is read).
const std::vector<const SettingRow*>& SettingRowsByAddress();
// The row of a console word: among the channel settings (`set channel N WORD`) or the others.
const SettingRow* FindSettingWord(const std::string& word, bool channelSetting);
// The console words of the channel settings or of the others, in table order.
std::vector<std::string> SettingWords(bool channelSettings);

// The kept area that holds count bytes from block address on; false when none holds them all.
bool FindSettingsArea(int address, int count, SettingsArea& area);
// The first byte of the setting of channel index 0..7 inside the record, and its area; null for
// a channel index outside 0..7 of a channel setting, or an address outside the kept areas.
uint8_t* SettingBytes(ControllerSettings& settings, const SettingRow& row, int channelIndex, SettingsArea& area);
const uint8_t* SettingBytes(const ControllerSettings& settings, const SettingRow& row, int channelIndex);
// The bytes that the write of a change of this setting sends: its own byte, or the whole
// network area. False for a channel index outside 0..7 of a channel setting.
bool SettingWriteSpan(const SettingRow& row, int channelIndex, int& address, int& count);

// A Number, OnOff (0/1) or Mode setting's value as the record holds it; 0 when it is not there.
int SettingValue(const ControllerSettings& settings, const SettingRow& row, int channelIndex);
// Stores a Number, OnOff (non-zero is on; only the setting's bits change) or Mode value.
void StoreSettingValue(ControllerSettings& settings, const SettingRow& row, int channelIndex, int value);

// The name of a Mode value; null for a value without one.
const char* SettingModeName(const SettingRow& row, int value);
// A Mode value by its name or its number.
bool ParseSettingMode(const SettingRow& row, const std::string& text, int& value);

// Whether the model shows the setting's section at all (the DC output and network sections);
// firmware does not hide a control, it only disables it.
bool IsSettingShown(const SettingRow& row, const ControllerIdentity& identity);
// Whether the controller offers the setting: its model shows it and its firmware has it.
bool IsSettingOffered(const SettingRow& row, const ControllerIdentity& identity);
// Whether a channel's setting can be changed now: never while the controller locks the
// channel, and a setting offered only in normal mode not while the channel's mode is another.
bool IsChannelSettingEditable(const SettingRow& row, bool locked, uint8_t mode);
