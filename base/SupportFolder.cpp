#include "base/SupportFolder.h"
#include "base/ProductNames.h"
#include "base/SystemLibrary.h"
#include <windows.h>
#include <shlobj.h>

namespace {
constexpr wchar_t kSubFolder[] = L"\\" TAVRO_COMPANY_NAME L"\\" TAVRO_PRODUCT_KEY_NAME L"\\Logs";

std::wstring LocalAppDataFolder()
{
    // The environment's value comes first: it needs no shell library, which a crash report
    // prepared at start-up would otherwise load into every run.
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return std::wstring(path, length);
    typedef HRESULT(WINAPI * GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPWSTR);
    const auto getFolderPath = SystemLibraryFunction<GetFolderPathFn>(L"shell32.dll", "SHGetFolderPathW");
    if (!getFolderPath || FAILED(getFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}
} // namespace

std::wstring SupportFolder()
{
    std::wstring base = LocalAppDataFolder();
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    return base.empty() ? std::wstring() : base + kSubFolder;
}

bool CreateFolderTree(const std::wstring& folder)
{
    if (folder.empty()) return false;
    // Each folder along the path in turn; the drive ("C:") and those that exist already fail
    // harmlessly.
    for (size_t at = folder.find_first_of(L"\\/", 1); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1))
        if (folder[at - 1] != L':' && folder[at - 1] != L'\\') CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
