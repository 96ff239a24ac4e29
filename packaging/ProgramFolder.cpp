#include "packaging/ProgramFolder.h"
#include "base/ScopedHandle.h"
#include "base/ScopedLocalMem.h"
#include "packaging/AdministratorsOwner.h"
#include "packaging/ListedPath.h"

#include <aclapi.h>
#include <sddl.h>

// FA full control; FRFX read and execute; OICI passed on to files and folders below; P: not
// inherited from the parent.
const wchar_t CProgramFolder::kProtectedDescriptor[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)";

namespace {

DWORD FinalPathOf(HANDLE item, std::wstring& finalPath)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(item, &buffer[0], static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return GetLastError();
        if (length < buffer.size()) {
            finalPath.assign(buffer.data(), length);
            return ERROR_SUCCESS;
        }
        buffer.resize(length); // the size it needs, with its terminating zero
    }
}

// Opened for reading its path only, folders included; links and junctions are followed.
HANDLE OpenToResolve(const wchar_t* path, DWORD access)
{
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The Program Files folders as Windows records them, resolved; a missing one is left out.
void ProgramFilesFolders(std::wstring (&folders)[2])
{
    const wchar_t* const names[2] = {L"ProgramFilesDir", L"ProgramFilesDir (x86)"};
    for (int i = 0; i < 2; ++i) {
        wchar_t path[MAX_PATH] = L"";
        DWORD size = sizeof path;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", names[i],
                         RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, path, &size) != ERROR_SUCCESS ||
            CProgramFolder::FinalPath(path, folders[i]) != ERROR_SUCCESS)
            folders[i].clear();
    }
}

bool IsInProgramFiles(const std::wstring& finalPath)
{
    std::wstring programFiles[2];
    ProgramFilesFolders(programFiles);
    for (const std::wstring& folder : programFiles)
        if (!folder.empty() && IsFolderOrBelow(folder, finalPath)) return true;
    return false;
}

// Deletes what path resolves to when that lies below root: a file (folder false), or an
// empty folder (folder true). The same handle is checked and deleted.
DWORD DeleteBelow(const std::wstring& root, const std::wstring& path, bool folder)
{
    CScopedFileHandle item(OpenToResolve(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    if (!item.IsValid()) return GetLastError();
    std::wstring finalPath;
    DWORD error = FinalPathOf(item, finalPath);
    if (error != ERROR_SUCCESS) return error;
    if (!IsBelowFolder(root, finalPath)) return ERROR_NOT_SAME_DEVICE;
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(item, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
    if (((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return ERROR_DIRECTORY;
    // A read-only file refuses deletion; the earlier setup program's Delete cleared the flag too.
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO writable = {}; // zero times stay as they are
        writable.FileAttributes = (basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(item, FileBasicInfo, &writable, sizeof writable)) return GetLastError();
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(item, FileDispositionInfo, &disposition, sizeof disposition)) return GetLastError();
    return ERROR_SUCCESS;
}

std::wstring WithoutTrailingBackslash(const wchar_t* path)
{
    std::wstring text = path;
    while (text.size() > 1 && text.back() == L'\\') text.pop_back();
    return text;
}

} // namespace

DWORD CProgramFolder::FinalPath(const wchar_t* path, std::wstring& finalPath)
{
    CScopedFileHandle item(OpenToResolve(path, FILE_READ_ATTRIBUTES));
    if (!item.IsValid()) return GetLastError();
    return FinalPathOf(item, finalPath);
}

DWORD CProgramFolder::Protect(const wchar_t* folder)
{
    const std::wstring path = WithoutTrailingBackslash(folder);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;

    // Where it lies: the folder itself, or its parent while it is still to be made.
    std::wstring judged = path;
    if (!exists) {
        const size_t cut = path.rfind(L'\\');
        if (cut == std::wstring::npos) return ERROR_BAD_PATHNAME;
        judged = path.substr(0, cut + (cut > 0 && path[cut - 1] == L':' ? 1 : 0));
    }
    std::wstring finalPath;
    DWORD error = FinalPath(judged.c_str(), finalPath);
    if (error != ERROR_SUCCESS) return error;
    if (IsInProgramFiles(finalPath))
        return exists || CreateDirectoryW(path.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();

    CScopedLocalMem<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedDescriptor, SDDL_REVISION_1,
                                                              descriptor.Receive(), nullptr))
        return GetLastError();
    if (!exists) {
        SECURITY_ATTRIBUTES security = {sizeof security, descriptor.Get(), FALSE};
        return CreateDirectoryW(path.c_str(), &security) ? ERROR_SUCCESS : GetLastError();
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_REPARSE_ATTRIBUTE_CONFLICT;

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr; // inside descriptor
    if (!GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted)) return GetLastError();
    error = MakeAdministratorsOwner(path.c_str(), SE_FILE_OBJECT);
    if (error != ERROR_SUCCESS) return error;
    std::wstring name = path; // SetNamedSecurityInfoW takes a writable name
    return SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 dacl, nullptr);
}

DWORD CProgramFolder::RemoveListedFile(const wchar_t* folder, const wchar_t* name)
{
    if (!folder || !name || !IsPlainListedName(name)) return ERROR_INVALID_NAME;
    const std::wstring base = WithoutTrailingBackslash(folder);
    std::wstring root;
    DWORD error = FinalPath(base.c_str(), root);
    if (error != ERROR_SUCCESS) return error;

    const std::wstring path = base + L"\\" + name;
    error = DeleteBelow(root, path, false);
    if (error != ERROR_SUCCESS) return error;
    // Then the folders of the name, deepest first, as long as each is left empty.
    for (size_t cut = path.rfind(L'\\'); cut > base.size(); cut = path.rfind(L'\\', cut - 1))
        if (DeleteBelow(root, path.substr(0, cut), true) != ERROR_SUCCESS) break;
    return ERROR_SUCCESS;
}
