#pragma once
// The registered window messages by which the serial port reports to its window. Each name is
// registered with the window system once, on first use; ids are then compared in the window
// procedures. The layers above declare their own (protocol/ProtocolMessages.h,
// firmware/FirmwareMessages.h).
#include <windows.h>

struct RegisteredMessages {
    UINT serialRxData;    // RWM_SERIALPORT__RXDATA:    wParam port, lParam bytes held
    UINT serialRxTimeout; // RWM_SERIALPORT__RXTIMEOUT: wParam port (0 from timer 1042), lParam awaited code
    UINT serialOpened;    // RWM_SERIALPORT__OPENED:    wParam port, lParam the opening (CompleteOpen)

    static const RegisteredMessages& Get();
};
