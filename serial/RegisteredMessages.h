#pragma once
// The registered window messages by which the lower layers report upward. Each name is
// registered with the window system once, on first use; ids are then compared in the
// window procedures. Call RegisteredMessages::Get() once at start-up.
#include <windows.h>

struct RegisteredMessages {
    UINT serialRxData;     // RWM_SERIALPORT__RXDATA:    wParam port, lParam bytes held
    UINT serialRxTimeout;  // RWM_SERIALPORT__RXTIMEOUT: wParam port (0 from timer 1042), lParam awaited code
    UINT commRxData;       // RWM_ZEFOCOMM__RXDATA       (registered, never sent)
    UINT commRxTimeout;    // RWM_ZEFOCOMM__RXTIMEOUT    (registered, never sent)
    UINT funcRxData;       // RWM_ZEFOFUNC__RXDATA:      wParam reply code, lParam decoder flag
    UINT funcRxTimeout;    // RWM_ZEFOFUNC__RXTIMEOUT    (registered, never sent)
    UINT atmegaRxData;     // RWM_ATMEGAFW__RXDATA:      wParam 0, lParam the byte received

    static const RegisteredMessages& Get();
};
