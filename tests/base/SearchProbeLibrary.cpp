// A library that lies beside the tests and that only a load by name can find: it stands for a
// DLL planted beside the program. It does nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
