#pragma once
// A controller's identity record as its reply carries it, for the tests of what is made of
// it: the model name (19 characters at most), the model code in the last byte of the name
// field and the four components of the firmware version (2.5.6.1 unless given).
#include "protocol/ControllerIdentity.h"
#include <cstdint>
#include <cstring>

inline ControllerIdentity MakeIdentity(const char* name, uint8_t code, uint8_t a = 2, uint8_t b = 5, uint8_t c = 6,
                                       uint8_t d = 1)
{
    ControllerIdentity id{};
    std::strncpy(reinterpret_cast<char*>(id.modelName), name, ControllerIdentity::kNameFieldLength - 1);
    id.modelName[ControllerIdentity::kNameFieldLength - 1] = code;
    id.firmwareVersion[0] = a;
    id.firmwareVersion[1] = b;
    id.firmwareVersion[2] = c;
    id.firmwareVersion[3] = d;
    return id;
}
