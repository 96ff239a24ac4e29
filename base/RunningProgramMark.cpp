#include "base/RunningProgramMark.h"

const wchar_t* const CRunningProgramMark::kName = L"Global\\TavroUtility.Running";

CRunningProgramMark::CRunningProgramMark() : m_mutex(CreateMutexW(nullptr, FALSE, kName)) {}

bool CRunningProgramMark::IsAnyHeld()
{
    CScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, kName));
    return mutex.IsValid() || GetLastError() == ERROR_ACCESS_DENIED;
}
