#pragma once
// The number of handles this process holds. GetProcessHandleCount reports 0 under Wine 8,
// so the count comes from the system's handle list there (NtQuerySystemInformation with
// SystemHandleInformation), which Wine's server fills in.
unsigned CountOwnHandles();
