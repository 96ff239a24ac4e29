#include "backup/TextConvert.h"
#include "base/Win32Error.h"

// Call this right after the failure, since another Win32 call may overwrite the error.
std::string LastErrorUtf8()
{
    return Utf8FromWide(LastErrorText());
}
