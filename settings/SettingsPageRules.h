#pragma once
// The decisions of the settings page that need no window: which sections a model shows,
// what a switching button asks for, which field a number edit writes, and how values
// are brought into a spin control's range. Which controllers offer a setting, its range and
// its controls come from kSettingsTable, where the console and the backup files read them
// too. Windows-free.
#include <cstdint>
#include <vector>

#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "protocol/ControllerStatus.h"
#include "protocol/SettingsTable.h"

// ---- Sections ----
// The DC output section: models with "FOD" in their name, or every model while tracing.
bool ShowsDcOutputSection(const ControllerIdentity& identity, bool debugTrace);
// The network section: models with "FON" or "FODN" in their name, or every model while tracing.
bool ShowsNetworkSection(const ControllerIdentity& identity, bool debugTrace);

// ---- Display ----
// A record value as a spin control shows it: below the range the lower bound, above it
// the upper bound. A range given upside down (lower > upper) is taken the right way up.
int ClampToSpinRange(int value, int lower, int upper);

// A channel's manual-control box is offered only by firmware from 2.5.6.1 on, and only
// while the controller does not lock the channel's settings.
bool IsManualControlOffered(const ControllerIdentity& identity, const ControllerStatus& status, int channel);
// A channel's two delays can be edited only while they are not locked and the channel is
// in normal mode (a manual channel, or any mode value other than 0, has them disabled).
bool AreChannelDelaysEditable(bool locked, uint8_t mode);

// The RUN lamp while it blinks: the tick count taken before it was incremented decides;
// odd shows the lamp on, even off.
bool IsBlinkTickOn(unsigned tickTaken);

// ---- Switching buttons ----
struct ChannelSwitch {
    bool send = false; // false: the button does nothing
    uint8_t mask = 0;  // bit i = channel i+1
    uint8_t value = 0; // the masked channel's new state
};
// Channel button k (0..7): switches channel k+1 to the opposite of its shown state; sends
// nothing while RUN, BYPASS or the RUN blink is on, or for an index outside 0..7.
ChannelSwitch ChannelButtonSwitch(int channel, const ControllerStatus& status);
// The BYPASS button asks for on while BYPASS is off, and for off while it is on.
bool BypassButtonTurnsOn(const ControllerStatus& status);
// The RUN button: 1 starts the sequence while RUN is off, 0 stops it while it is on.
uint8_t RunButtonArgument(const ControllerStatus& status);

// ---- Number edits ----
// The number edits, one for each Number setting of kSettingsTable (one per channel for a
// channel setting), each written 500 ms after its last change from the position of the spin
// control created right after it (id + 1).
// The page's names of the settings of its number edits.
namespace NumberField {
constexpr SettingKind SystemId = SettingKind::SystemId;
constexpr SettingKind RunSwitchPushTime = SettingKind::PushTime;
constexpr SettingKind OnDelay = SettingKind::ChannelOnDelay;
constexpr SettingKind OffDelay = SettingKind::ChannelOffDelay;
} // namespace NumberField
struct NumberEdit {
    SettingKind field;
    int channel; // 0..7 for a channel setting, -1 otherwise
};
struct NumberEditControl {
    int editId;
    NumberEdit edit;
    SettingsArea area; // where its byte lies in the record
};
// Every number edit of the page, in table order.
const std::vector<NumberEditControl>& NumberEdits();
// false for an id that is not one of the number edits.
bool FindNumberEdit(int editId, NumberEdit& edit);
// The channel (0..7) of a channel setting's number control: its edit or that edit's spin
// (id + 1); -1 for any other control.
int DelayChannelOfControl(int id);
// Stores value into the edit's field and returns the byte to write (inside area), or null
// for an id that is not a number edit.
uint8_t* StoreNumberEdit(ControllerSettings& settings, int editId, uint8_t value, SettingsArea& area);

// ---- Network ----
// An IP address control's value (first octet in the high byte) and back.
uint32_t PackOctets(const uint8_t octets[4]);
void UnpackOctets(uint32_t address, uint8_t octets[4]);
// 0.0.0.0 is shown as a blank control.
bool AreOctetsBlank(const uint8_t octets[4]);
