/*
 * Asks Windows for the four message numbers once, in a function-local static whose initializers
 * follow the struct's field order.
 */
#include "protocol/ProtocolMessages.h"

const ProtocolMessages& ProtocolMessages::Get()
{
    static const ProtocolMessages messages = {
        RegisterWindowMessageW(L"RWM_ZEFOCOMM__RXDATA"),
        RegisterWindowMessageW(L"RWM_ZEFOCOMM__RXTIMEOUT"),
        RegisterWindowMessageW(L"RWM_ZEFOFUNC__RXDATA"),
        RegisterWindowMessageW(L"RWM_ZEFOFUNC__RXTIMEOUT"),
    };
    return messages;
}
