#pragma once
// Serialisable array of uint8_t values (stored form in NumberArray.h).
#include "registry/NumberArray.h"

#include <cstdint>

class CByteArray : public CNumberArray<uint8_t> {
    DECLARE_SERIAL(CByteArray)
public:
    CByteArray() = default;
};
