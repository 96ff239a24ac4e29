#pragma once
// IFrameClient: what a frame asks of the view it holds, as a page asks its form through
// IPageHost: the frame hands the system's word on to the view without knowing what the view is.
#include <windows.h>

class IFrameClient {
public:
    virtual ~IFrameClient() = default;
    // The system menu is about to open: the view fits its own commands in it to its state.
    virtual void OnSystemMenuOpening() {}
    // A system command (low four bits cleared); true when the view took it.
    virtual bool OnSystemCommand(UINT command)
    {
        (void)command;
        return false;
    }
    // Whether the window may close or the session end now.
    virtual bool MayClose() const { return true; }
    // The devices of the machine changed (WM_DEVICECHANGE).
    virtual void OnDeviceChange() {}
};
