#pragma once
// The settings block (address 0, 127 bytes) inside a block reply, without any window or port:
// the check of the reply's header and its areas stored into ControllerSettings.
#include <cstddef>
#include <cstdint>

#include "protocol/ControllerSettings.h"

// Stores the first `areas` areas (in the order of kSettingsAreas, which is the order of their
// addresses) of the block data at blockData (block address 0 at blockData[0]).
void StoreSettingsAreas(const uint8_t* blockData, int areas, ControllerSettings& settings);

// Whether the count bytes at head begin a block reply of the settings block: F1 41, any byte 2,
// 47, address 0, 127 bytes (its whole header held).
bool BeginsSettingsBlockReply(const uint8_t* head, size_t count);
