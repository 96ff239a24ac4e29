/*
 * Registers both messages on the first call of Get; later calls return the same struct.
 */
#include "firmware/FirmwareMessages.h"

const FirmwareMessages& FirmwareMessages::Get()
{
    static const FirmwareMessages messages = {RegisterWindowMessageW(L"RWM_ATMEGAFW__RXDATA"),
                                              RegisterWindowMessageW(L"RWM_ATMEGAFW__LINEOPENED")};
    return messages;
}
