#include "firmware/AtmegaFw.h"
#include "firmware/FirmwareImage.h"
#include "base/ScopedHandle.h"
#include <windows.h>
#include <new>

CAtmegaFw g_AtmegaFw;

void CAtmegaFw::Reset()
{
    m_pData.reset();
    m_nLength = 0;
    m_nOffset = 0;
    m_nBlockLength = 0;
    m_nRetries = 0;
}

int CAtmegaFw::Load(const wchar_t* path, uint8_t modelCode)
{
    return LoadFile(path, modelCode);
}

int CAtmegaFw::LoadForItsModel(const wchar_t* path)
{
    return LoadFile(path, -1);
}

int CAtmegaFw::LoadFile(const wchar_t* path, int modelCode)
{
    Reset();
    if (!path) return 0;
    CScopedHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return 0;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    // Checked before allocating: a huge file is refused like any other invalid one.
    if (size == 0 || sizeHigh != 0 || size > kMaxFirmwareFileSize) return 0;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) return 0;
    // A read that fails or comes back short (the file shrank since its size was taken)
    // would leave part of the buffer unset; such a file is refused.
    DWORD read = 0;
    if (!ReadFile(file, data.get(), size, &read, nullptr) || read != size) return 0;
    file.Close();
    if (!IsValidFirmwareImage(data.get(), size, modelCode < 0 ? data[size - 1] : uint8_t(modelCode))) return 0;
    m_pData = std::move(data);
    m_nLength = size - 1;
    return 1;
}

int32_t CAtmegaFw::NextBlock(int refused)
{
    FirmwareCursor cursor;
    cursor.offset = m_nOffset;
    cursor.blockLength = m_nBlockLength;
    cursor.retries = m_nRetries;
    const int32_t result = StepFirmwareCursor(m_pData.get(), m_nLength, cursor, refused != 0);
    m_nOffset = cursor.offset;
    m_nBlockLength = cursor.blockLength;
    m_nRetries = cursor.retries;
    return result;
}
