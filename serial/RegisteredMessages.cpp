#include "serial/RegisteredMessages.h"

const RegisteredMessages& RegisteredMessages::Get()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const RegisteredMessages messages = {
        RegisterWindowMessageW(L"RWM_SERIALPORT__RXDATA"),
        RegisterWindowMessageW(L"RWM_SERIALPORT__RXTIMEOUT"),
        RegisterWindowMessageW(L"RWM_SERIALPORT__OPENED"),
    };
    return messages;
}
