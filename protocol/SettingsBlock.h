#pragma once
// The settings block (address 0, 127 bytes) inside a block reply, without any window or port:
// its areas stored into ControllerSettings, from a verified reply or from the part of one
// that is still arriving.
#include <cstddef>
#include <cstdint>

#include "protocol/ControllerSettings.h"

// Stores the first `areas` areas (in the order of kSettingsAreas, which is the order of their
// addresses) of the block data at blockData (block address 0 at blockData[0]).
void StoreSettingsAreas(const uint8_t* blockData, int areas, ControllerSettings& settings);

// Whether the count bytes at head begin a block reply of the settings block: F1 41, any byte 2,
// 47, address 0, 127 bytes (its whole header held).
bool BeginsSettingsBlockReply(const uint8_t* head, size_t count);

// The bytes at head are the first count bytes of a reply still arriving. When they begin a
// block reply of the settings block, returns how many of its areas, from the first, are in
// whole, and stores them into preview, with every area still to come zero. 0 for anything
// else. Nothing here is verified: the checksum comes last.
int ArrivedSettingsAreas(const uint8_t* head, size_t count, ControllerSettings& preview);
