#pragma once
// The end-to-end rig for runs of the real tavro-cli.exe: COM90 is the program's end (with a
// Ports device node, so that its search finds it), COM91 the simulated controller's.
#include "tests/cli/CliProcess.h"
#include "tests/support/EndToEndRig.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CliEndToEnd : public ::testing::Test, protected CEndToEndRig {
protected:
    static constexpr int kCliPort = 90;
    static constexpr int kSimPort = 91;
    using Bytes = std::vector<uint8_t>;

    CliEndToEnd() : CEndToEndRig(kCliPort, kSimPort) {}

    void SetUp() override;
    void TearDown() override;

    CliResult Cli(const std::vector<std::wstring>& args, DWORD timeoutMs = 60000);

    // Every frame the controller received, whole.
    std::vector<Bytes> AllFrames() const;
    // The frames after the connection's identity request, settings read and status request,
    // without keep-alives: what the command itself sent.
    std::vector<Bytes> CommandFrames() const;
    // The three frames every connection begins with, checked byte for byte.
    void ExpectConnectionFrames() const;

    static Bytes Frame(uint8_t code, const Bytes& payload) { return CControllerModel::MakeFrame(code, payload); }
    static Bytes WriteFrame(uint32_t address, const Bytes& data);
    static std::string Hex(const std::vector<Bytes>& frames);
};
