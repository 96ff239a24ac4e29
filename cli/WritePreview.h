#pragma once
// The writes of planned setting changes (PlanSettingWrites) as they go out: the description
// that set and restore report for each, and for `restore --dry-run` the block address and
// bytes each write would carry, without a port. No windows here.
#include "backup/SettingChange.h"
#include "protocol/ControllerSettings.h"
#include <cstdint>
#include <string>
#include <vector>

// "system id 42 (block address 17)", "network settings (29 bytes at block address 64): IP
// address 10.0.0.5, ..."
std::string WriteDescription(const SettingWrite& write);

struct PreviewWrite {
    int address = 0;           // the block address written
    std::vector<uint8_t> data; // the bytes written there
    std::string description;   // WriteDescription
};

// The writes in order, as IssueSettingWrite would make them from the settings as read: each
// write's changes stored into the record first (the switch lock keeps the other option bits,
// the network area keeps the bytes not given), then its field or the whole network area taken
// from there.
std::vector<PreviewWrite> PreviewWrites(const std::vector<SettingWrite>& writes, ControllerSettings settings);

// "would write: system id 42 (block address 17): 2A"
std::string PreviewLine(const PreviewWrite& write);
