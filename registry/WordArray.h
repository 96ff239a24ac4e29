#pragma once
// Serialisable array of uint16_t values (stored form in NumberArray.h).
#include "registry/NumberArray.h"

#include <cstdint>

class CWordArray : public CNumberArray<uint16_t> {
    DECLARE_SERIAL(CWordArray)
public:
    CWordArray() = default;
};
