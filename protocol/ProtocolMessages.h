#pragma once
// The registered window messages of the frame and command layers. Registered once, on first
// use, like the port's (serial/RegisteredMessages.h).
#include <windows.h>

struct ProtocolMessages {
    UINT commRxData;    // RWM_ZEFOCOMM__RXDATA       (registered, never sent)
    UINT commRxTimeout; // RWM_ZEFOCOMM__RXTIMEOUT    (registered, never sent)
    UINT funcRxData;    // RWM_ZEFOFUNC__RXDATA:      wParam reply code, lParam decoder flag
    UINT funcRxTimeout; // RWM_ZEFOFUNC__RXTIMEOUT    (registered, never sent)

    static const ProtocolMessages& Get();
};
