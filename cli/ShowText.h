#pragma once
// The console text of `find` and `show`: the identity, the live state and every setting the
// settings page shows, in the page's order. No windows here.
#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "protocol/ControllerStatus.h"
#include <string>

// "COM90  SIM-8CH-FODN  model code 0x38  firmware 2.5.6.1"
std::string FindLineText(const std::string& target, const ControllerIdentity& identity);
// Several lines, each ending in "\n".
std::string ShowText(const std::string& target, const ControllerIdentity& identity, const ControllerStatus& status,
                     const ControllerSettings& settings);
// "1:on 2:off ..." for the eight channels as the lamps show them.
std::string ChannelStatesText(const ControllerStatus& status);
