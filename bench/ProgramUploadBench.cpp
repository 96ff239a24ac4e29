#include "bench/ProgramUploadBench.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchTools.h"
#include "bench/ProcessRest.h"
#include "bench/UnixProcess.h"
#include "base/ScopedHandle.h"
#include "resources/Resource.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/FirmwareImageBuilder.h"

namespace {

constexpr size_t kUploadBlocks = 128;
constexpr size_t kUploadPayload = 256;
constexpr uint32_t kUploadSeed = 0x9E3779B9u;

std::wstring WriteTempFile(const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + name;
    CScopedFileHandle h(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.IsValid()) return std::wstring();
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    return ok && written == bytes.size() ? path : std::wstring();
}

} // namespace

bool CProgramUploadBench::Run()
{
    CSimulatorPort& sim = m_sim;
    const auto image =
        FirmwareImageBuilder::Make(kUploadBlocks, kUploadPayload, CControllerModel::kDefaultModelCode, kUploadSeed);
    const std::wstring path = WriteTempFile(L"tavro-bench-32k.bin", image);
    if (path.empty()) return Failed("upload: no image file");
    sim.SetBootScript({});
    if (!m_driver.Connect()) return Failed("upload: connect");
    if (!m_driver.ShowFirmwarePage()) return Failed("upload: firmware page");
    if (!m_driver.ChooseFirmware(path)) return Failed("upload: file choice");
    // Upgrade is pressed right after a keep-alive exchange: a keep-alive still waiting for
    // its reply when the boot loader takes the line would time out and close the port.
    sim.ClearRecords();
    if (!sim.WaitForFrame(0x2A, 5000)) {
        // The link was lost while the open-file dialog held the window (a keep-alive reply
        // that waits longer than 1 s for the window counts as missing): connect again.
        std::printf("[bench] upload: the link was lost while the file was chosen; connecting again\n");
        if (!m_driver.Disconnect() || !m_driver.Connect()) return Failed("upload: reconnect");
        if (!m_driver.ShowFirmwarePage()) return Failed("upload: firmware page");
        if (!m_driver.App().IsEnabled(IDC_FIRMWARE_BUTTON_START) && !m_driver.ChooseFirmware(path))
            return Failed("upload: file choice");
        sim.ClearRecords();
        if (!sim.WaitForFrame(0x2A, 8000)) return Failed("upload: no keep-alive");
    }
    Sleep(100);
    sim.ClearRecords();
    const double pressed = sim.NowMs();
    if (!m_driver.PressUpgrade()) return Failed("upload: Upgrade");
    if (!sim.WaitForBootBlocks(kUploadBlocks, 120000))
        return Failed("upload: " + std::to_string(sim.BootBlocks().size()) + " of " + std::to_string(kUploadBlocks) +
                      " blocks came" + (m_driver.Uploading() ? " (still uploading)" : " (the upload ended)"));
    HWND box = m_driver.App().FindMessageBox(15000);
    const double boxShown = sim.NowMs() - pressed;
    const auto blocks = sim.BootBlocks();
    // As bench/UploadBench.cpp measures it: from the entry request reaching the line to the
    // last acknowledge leaving it, on the simulator's clock (a chunk's time is when a real
    // line would have delivered its last byte).
    double entered = pressed;
    for (const auto& c : sim.RawChunks())
        if (!c.bytes.empty() && c.bytes[0] == 0xFE) {
            entered = c.timeMs - double(c.bytes.size()) * CSimulatorPort::kByteTimeMs;
            break;
        }
    const double done = blocks.back().timeMs + CSimulatorPort::kByteTimeMs - entered;
    const double wireBytes = 4.0 + double(image.size() - 1) + double(kUploadBlocks + 1);
    const double limit = wireBytes * CSimulatorPort::kByteTimeMs;
    char note[200];
    snprintf(note, sizeof note,
             "%zu blocks of %zu bytes + entry request + %zu reply bytes = %.0f bytes; efficiency %.3f, aim 0.98, %s",
             kUploadBlocks, kUploadPayload + 2, kUploadBlocks + 1, wireBytes, limit / done,
             limit / done >= 0.98 ? "met" : "not met");
    Figure("firmware upload", done, "ms", limit, note);
    std::printf("[bench] firmware upload  Upgrade pressed to the completion box: %.0f ms (with the 1000 ms wait of the "
                "disconnect after the upload)\n",
                boxShown);
    size_t accepted = sim.AcceptedBootBlocks().size();
    if (accepted != kUploadBlocks) return Failed("upload: " + std::to_string(accepted) + " blocks accepted");
    if (box)
        CAppUnderTest::AnswerMessageBox(box, IDOK);
    else
        std::printf("[bench] upload: no completion box\n");
    CAppUnderTest::WaitFor([&] { return m_driver.UploadEnded() && m_driver.IdleLook(); }, 10000);
    // The simulated controller restarts its application 2 s after the last block.
    CAppUnderTest::WaitFor([&] { return !sim.InBootLoader(); }, 10000);
    DeleteFileW(path.c_str());
    CUnixProcess::Sample memory{};
    const CUnixProcess program(CUnixProcess::FindProgram("TavroUtility.exe"));
    program.Read(memory);
    std::printf(
        "[bench] %-16s program %.1f MiB resident (anonymous %.1f, files %.1f, shared %.1f), %u threads   (after "
        "the upload: the open-file dialog's libraries and threads stay)\n",
        "memory", memory.rssKiB / 1024.0, memory.anonKiB / 1024.0, memory.fileKiB / 1024.0, memory.shmemKiB / 1024.0,
        memory.threads);
    PrintMappings("after upload", program, 8);
    return true;
}
