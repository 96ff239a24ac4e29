#pragma once
// The registered window message that carries one reply byte of the boot loader to the
// upload's face (RWM_ATMEGAFW__RXDATA: wParam 0, lParam the byte). Registered once, on first
// use.
#include <windows.h>

struct FirmwareMessages {
    UINT atmegaRxData;

    static const FirmwareMessages& Get();
};
