#include "serial/RegisteredMessages.h"

const RegisteredMessages& RegisteredMessages::Get()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const RegisteredMessages messages = {
        RegisterWindowMessageW(L"RWM_SERIALPORT__RXDATA"),
        RegisterWindowMessageW(L"RWM_SERIALPORT__RXTIMEOUT"),
        RegisterWindowMessageW(L"RWM_ZEFOCOMM__RXDATA"),
        RegisterWindowMessageW(L"RWM_ZEFOCOMM__RXTIMEOUT"),
        RegisterWindowMessageW(L"RWM_ZEFOFUNC__RXDATA"),
        RegisterWindowMessageW(L"RWM_ZEFOFUNC__RXTIMEOUT"),
        RegisterWindowMessageW(L"RWM_ATMEGAFW__RXDATA"),
    };
    return messages;
}
