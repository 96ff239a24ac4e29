#pragma once
// Serialisable array of uint32_t values (stored form in NumberArray.h).
#include "registry/NumberArray.h"

#include <cstdint>

class CDWordArray : public CNumberArray<uint32_t> {
    DECLARE_SERIAL(CDWordArray)
public:
    CDWordArray() = default;
};
