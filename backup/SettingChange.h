#pragma once
// One change of a controller setting as the command line or a backup file asks for it,
// with the checks the settings page makes before such a change can be written:
//  - the ranges of its controls (the settings table's, e.g. system id 1 to 250);
//  - what the page offers on the connected controller: the DC output only on models whose
//    name holds "FOD", the network settings only on "FON"/"FODN" models, manual control
//    only from firmware 2.5.6.1 on, a channel's manual box and delays not while the
//    controller locks that channel, and a channel's delays only while it is not under
//    manual control.
// Each change is then written as the page writes it: one byte at its block address, or the
// whole 29-byte network area (the bytes the program gives no meaning to as read).
// Every setting's facts (its words, range, address, who offers it) come from kSettingsTable;
// the code here is per form of value (number, on/off, mode, address), not per setting.
// No windows here, so all of it is tested directly.
#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "protocol/ControllerStatus.h"
#include "protocol/SettingsTable.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SettingChange {
    SettingKind kind = SettingKind::SystemId;
    int channel = 0;                // 1 to 8 for the channel settings, else 0
    int value = 0;                  // the number; 1/0 for on/off
    std::array<uint8_t, 6> bytes{}; // the octets of an address (4) or the MAC (6)

    bool operator==(const SettingChange& o) const
    {
        return kind == o.kind && channel == o.channel && value == o.value && bytes == o.bytes;
    }
};

bool IsNetworkSetting(SettingKind kind);
bool IsChannelSetting(SettingKind kind);

// "system id", "channel 3 on delay", "IP address", ...
std::string SettingName(const SettingChange& change);
// "7", "3 s", "on", "always on (1)", "192.168.0.100", "02:1A:2B:3C:4D:5E"
std::string SettingValueText(const SettingChange& change);
// Block address of the write that carries the change (64 for every network setting).
int SettingBlockAddress(const SettingChange& change);

// The lines of the console help that list the settings: each word with the form of its value
// and what it takes ("  system-id N              1 to 250\n", ...).
std::string SettingWordsHelp();

// The DC output modes by name: "not-controlled" 0, "always-on" 1, "linked-to-power" 2.
const char* DcOutputModeName(int mode);                     // null outside 0..2
bool ParseDcOutputMode(const std::string& text, int& mode); // a name or 0, 1, 2

// The range check of the window's control. Empty when the value is fine, else why not.
std::string CheckSettingRange(const SettingChange& change);

// Parses the words after `set`: pairs of a setting name and its value, where a channel
// setting is "channel N manual|on-delay|off-delay VALUE". Returns 0, or kBackupUsage for words
// that name no setting or lack a value, or kBackupRefused for a value that is not valid or
// out of range (error says which and what the controller takes). A setting given twice is
// a usage error.
int ParseSettingChanges(const std::vector<std::string>& words, std::vector<SettingChange>& out, std::string& error);

// Whether the settings page offers this change on the connected controller (see the file
// comment), judged on `working`: the settings as they are after the changes before it.
// checkDelaysUnderManual: refuse a delay of a channel that is under manual control.
// Empty when it is offered, else why not and what to do.
enum class OfferProblem {
    None,
    NoDcOutput,
    NoNetwork,
    NoManualControl,
    ChannelLocked,
    ChannelManual
};
OfferProblem CheckSettingOffered(const SettingChange& change, const ControllerIdentity& identity,
                                 const ControllerStatus& status, const ControllerSettings& working,
                                 bool checkDelaysUnderManual);
std::string OfferProblemText(OfferProblem problem, const SettingChange& change, const ControllerIdentity& identity);

// The change that would set the setting of channel index 0..7 (ignored for a setting of the
// controller) to what the record holds: the record's value as the console and files tell it.
SettingChange RecordedSetting(const ControllerSettings& settings, SettingKind kind, int channelIndex);

// Stores the change in the record as the page does (the switch lock changes only bit 0;
// manual control stores 2 or 0).
void ApplySettingChange(const SettingChange& change, ControllerSettings& settings);

// The writes for a list of changes, in order: every change is one write, except that all
// network changes go together into one write of the network area, at the place of the
// first of them (as one press of the network apply button).
struct SettingWrite {
    std::vector<SettingChange> changes;
    bool IsNetwork() const { return !changes.empty() && IsNetworkSetting(changes.front().kind); }
};
std::vector<SettingWrite> PlanSettingWrites(const std::vector<SettingChange>& changes);

// The firmware version as "2.5.6.1".
std::string FirmwareVersionText(const ControllerIdentity& identity);
// The model name with every byte outside printable ASCII shown as '?', so that a name from
// the line can never put control characters on the console or break a JSON file.
std::string PrintableModelName(const ControllerIdentity& identity);
