#pragma once
// The registered window messages of an upload's line to its face, registered once, on first
// use: one reply byte of the boot loader (RWM_ATMEGAFW__RXDATA: wParam 0, lParam the byte), and
// the end of a recovery line's opening (RWM_ATMEGAFW__LINEOPENED: wParam 0, lParam
// CSerialPort::Open's result, 1 when open).
#include <windows.h>

struct FirmwareMessages {
    UINT atmegaRxData;
    UINT recoveryLineOpened;

    static const FirmwareMessages& Get();
};
