#include "packaging/MsiApi.h"
#include "base/SystemLibrary.h"

const MsiApi* MsiApi::Get()
{
    // A function-local static is made once, thread-safely; the library stays loaded.
    static const MsiApi* const api = []() -> const MsiApi* {
        static MsiApi found{};
        HMODULE module = LoadSystemLibrary(L"msi.dll");
        if (module == nullptr) return nullptr;
        found.getProperty = ModuleFunction<decltype(found.getProperty)>(module, "MsiGetPropertyW");
        found.setProperty = ModuleFunction<decltype(found.setProperty)>(module, "MsiSetPropertyW");
        found.createRecord = ModuleFunction<decltype(found.createRecord)>(module, "MsiCreateRecord");
        found.recordSetString = ModuleFunction<decltype(found.recordSetString)>(module, "MsiRecordSetStringW");
        found.processMessage = ModuleFunction<decltype(found.processMessage)>(module, "MsiProcessMessage");
        found.closeHandle = ModuleFunction<decltype(found.closeHandle)>(module, "MsiCloseHandle");
        if (!found.getProperty || !found.setProperty || !found.createRecord || !found.recordSetString ||
            !found.processMessage || !found.closeHandle) {
            FreeLibrary(module);
            return nullptr;
        }
        return &found;
    }();
    return api;
}
