#pragma once
// CAtmegaFw: the one process-wide holder of the firmware image and its block cursor.
// The firmware page loads the file the user chose (checked against the model code of the
// connected controller) and the upload asks it for one block per reply byte of the boot
// loader. User-interface thread only; not locked.
#include <cstdint>
#include <memory>

class CAtmegaFw {
public:
    CAtmegaFw() = default;
    virtual ~CAtmegaFw() = default;
    CAtmegaFw(const CAtmegaFw&) = delete;
    CAtmegaFw& operator=(const CAtmegaFw&) = delete;

    // Frees the image; every member back to zero.
    void Reset();
    // Reads the whole file and checks it against modelCode: 1 valid, 0 otherwise (missing,
    // unreadable, empty, larger than 16 MiB, read short, wrong trailer, blocks not ending
    // exactly at the trailer). Always starts with Reset; a failure leaves it reset.
    int Load(const wchar_t* path, uint8_t modelCode);
    // As Load, for the model the file's own trailer names: a recovery has no controller to ask.
    int LoadForItsModel(const wchar_t* path);
    // After the controller's answer to what was sent last: the offset of the block to send
    // next (its m_nBlockLength bytes at m_nOffset), a value >= m_nLength when every block has
    // been accepted, or -1 when the current block has been refused five times in a row.
    int32_t NextBlock(int refused);
    // The cursor back before the first block, the image kept.
    void Rewind()
    {
        m_nOffset = 0;
        m_nBlockLength = 0;
        m_nRetries = 0;
    }

    // The current block's bytes, valid after NextBlock returned an offset below m_nLength.
    const uint8_t* CurrentBlock() const { return m_pData.get() + m_nOffset; }

    std::unique_ptr<uint8_t[]> m_pData; // the whole file, trailer included; null when empty
    uint32_t m_nLength = 0;             // block-stream length: file size - 1
    uint32_t m_nOffset = 0;             // offset of the current block in the stream
    uint32_t m_nBlockLength = 0;        // current block with its 2-byte prefix; 0 before the first
    uint32_t m_nRetries = 0;            // refusals in a row of the current block

private:
    // modelCode -1: the file's trailer.
    int LoadFile(const wchar_t* path, int modelCode);
};

extern CAtmegaFw g_AtmegaFw;
