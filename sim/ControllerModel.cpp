/*
 * Models the controller at the far end of a serial line as a state machine fed with received
 * bytes. Receive collects them in m_pending and repeats one step function until it needs more
 * input; power state and boot flag are looked at before each step, so one chunk may hold an entry
 * request and the block behind it. A valid frame passes through Answer, which changes state and
 * builds the reply, then through ApplyFaults, which may delay, damage, split or withhold it. Boot
 * loader answers come from the script instead. Nothing runs on a clock of its own: time limits
 * take effect at the next non-empty Receive.
 */
#include "sim/ControllerModel.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kStart = 0xF1;
constexpr uint8_t kAddress = 0x41;
constexpr uint8_t kEnd = 0xF2;
// The first byte differs from kStart, so StepFrames can tell from one byte whether to look for a
// frame or for this request.
constexpr uint8_t kBootEntry[4] = {0xFE, 0xC0, 0x40, 0xFD};

// Reply codes.
constexpr uint8_t kRspStatus = 0x41;
constexpr uint8_t kRspIdentity = 0x46;
constexpr uint8_t kRspBlock = 0x47;
constexpr uint8_t kRspWriteAck = 0x48;
constexpr uint8_t kRspSystemAck = 0x4A;

// Payload byte of the write acknowledge: the program does not read it; the controller says
// whether it took the write.
constexpr uint8_t kWriteTaken = 0x00;
constexpr uint8_t kWriteRefused = 0x01;

// Status byte 0.
constexpr uint8_t kFlagRun = 0x01;
constexpr uint8_t kFlagBypass = 0x04;
constexpr uint8_t kFlagRunBlink = 0x40;

// Settings block addresses the controller itself acts on.
constexpr size_t kChannelBase = 32;
constexpr uint8_t kModeManual = 2;

uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

unsigned Le16(const uint8_t* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// Whether the held bytes are the boot loader entry request, or could still become it.
enum class EntryMatch {
    No,
    Partial,
    Full
};

// Only the first four bytes count, so data behind a full request does not disturb the match. FE C0
// gives Partial and FE C1 gives No. An empty buffer gives No as well, so callers test for
// emptiness themselves.
EntryMatch MatchEntry(const std::vector<uint8_t>& held)
{
    size_t k = std::min<size_t>(held.size(), 4);
    if (k == 0 || memcmp(held.data(), kBootEntry, k) != 0) return EntryMatch::No;
    return k == 4 ? EntryMatch::Full : EntryMatch::Partial;
}

std::string Lower(std::string s)
{
    // The cast is needed because tolower is undefined for negative values, which a signed char
    // yields for bytes above 0x7F.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

const char* const CControllerModel::kDefaultModelName = "SIM-8CH-FODN";

CControllerModel::CControllerModel()
{
    SetModelName(kDefaultModelName);
    SetModelCode(kDefaultModelCode);
    SetFirmwareVersion(kDefaultFirmware[0], kDefaultFirmware[1], kDefaultFirmware[2], kDefaultFirmware[3]);
    m_factory = DefaultSettings();
    // The live block starts as a copy of the factory one, so a new controller is in the same
    // settings state as after a factory reset.
    m_block = m_factory;
}

CControllerModel::Block CControllerModel::DefaultSettings()
{
    // Value initialisation zeroes the block, so addresses not assigned below read as 0.
    Block b{};
    b[17] = 1; // system id
    b[18] = 3; // front RUN switch push time, s
    b[19] = 0; // DC output not controlled
    // A sequence controller switches on 1..8 and off 8..1.
    for (size_t i = 0; i < 8; ++i) {
        // Three bytes per channel: mode, on delay, off delay. For channel 3 (i = 2), addresses 38,
        // 39 and 40 get 0, 3 and 6. The last channel ends at address 55, clear of the network
        // bytes from 64 on.
        b[kChannelBase + 3 * i + 0] = 0;
        b[kChannelBase + 3 * i + 1] = uint8_t(i + 1);
        b[kChannelBase + 3 * i + 2] = uint8_t(8 - i);
    }
    const uint8_t net[] = {
        0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, // 64..69 MAC (locally administered)
        0xA5,                               // 70
        192,  168,  0,    100,              // 71..74 IP address
        192,  168,  0,    1,                // 75..78 gateway
        255,  255,  255,  0,                // 79..82 subnet mask
        0x88, 0x13,                         // 83, 84
    };
    memcpy(&b[64], net, sizeof net);
    b[112] = 0; // option flags
    return b;
}

const std::vector<CControllerModel::SettingField>& CControllerModel::SettingFields()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<SettingField> fields = {
        {"system id", 17, 1, 0xFF, 1, 250, 0},
        {"front RUN switch push time, s", 18, 1, 0xFF, 0, 10, 0},
        {"DC output mode", 19, 1, 0xFF, 0, 2, 0},
        {"channel mode: 0 normal, 2 manual", kChannelBase, 1, 0xFF, 0, 2, 3},
        {"channel on delay, s", kChannelBase + 1, 1, 0xFF, 0, 240, 3},
        {"channel off delay, s", kChannelBase + 2, 1, 0xFF, 0, 240, 3},
        {"MAC address", 64, 6, 0xFF, 0, 255, 0},
        {"IP address", 71, 4, 0xFF, 0, 255, 0},
        {"gateway", 75, 4, 0xFF, 0, 255, 0},
        {"subnet mask", 79, 4, 0xFF, 0, 255, 0},
        {"channel switch lock, bit 0 of the option flags", 112, 1, 0x01, 0, 1, 0},
    };
    return fields;
}

void CControllerModel::SetModelName(const std::string& name)
{
    // Runs over all 19 name bytes, writing zeros past the end of a short name so that no tail of a
    // longer earlier one remains. Byte 19, the model code, is left alone.
    for (size_t i = 0; i < kModelNameField - 1; ++i) m_identity[i] = i < name.size() ? uint8_t(name[i]) : 0;
}

void CControllerModel::SetModelCode(uint8_t code)
{
    m_identity[kModelNameField - 1] = code;
}

void CControllerModel::SetFirmwareVersion(uint8_t major, uint8_t minor, uint8_t third, uint8_t fourth)
{
    m_identity[20] = major;
    m_identity[21] = minor;
    m_identity[22] = third;
    m_identity[23] = fourth;
}

std::string CControllerModel::ModelName() const
{
    std::string s;
    // A name of 19 characters has no NUL behind it, so the index limit is what keeps the model
    // code out of the result.
    for (size_t i = 0; i < kModelNameField - 1 && m_identity[i]; ++i) s += char(m_identity[i]);
    return s;
}

void CControllerModel::SetSettings(const uint8_t* data, size_t n, size_t address)
{
    // The limit is tested for each byte, so a copy that runs over the end is cut, not refused: 4
    // bytes at address 125 change only 125 and 126.
    for (size_t i = 0; i < n && address + i < kBlockSize; ++i) m_block[address + i] = data[i];
}

uint8_t CControllerModel::ChannelStates() const
{
    // Byte 4 supplies the high nibble and byte 5 the low one. With 0x01 in byte 4 and 0x08 in byte
    // 5 the result is 0x18: channels 5 and 4 are on.
    return uint8_t((m_status[4] & 0x0F) << 4 | (m_status[5] & 0x0F));
}

void CControllerModel::SetChannelStates(uint8_t states)
{
    // The upper nibbles of both status bytes are kept, so whatever SetStatus put there survives a
    // channel change.
    m_status[4] = uint8_t((m_status[4] & 0xF0) | (states >> 4));
    m_status[5] = uint8_t((m_status[5] & 0xF0) | (states & 0x0F));
}

void CControllerModel::SetFaults(const SimFaultOptions& faults)
{
    m_faults = faults;
    // A seed of 0 is replaced because xorshift never gets away from a zero state and would return
    // 0 for ever.
    m_nRandomState = faults.randomSeed ? faults.randomSeed : 1;
}

void CControllerModel::SetBootScript(const std::vector<SimBootReply>& script)
{
    m_bootScript = script;
    m_nBootScriptPos = 0;
}

void CControllerModel::EnterBootLoader(double nowMs)
{
    m_bBoot = true;
    // With no acknowledge on record, the idle exit in Receive goes by m_nBootStuckExitMs, which by
    // default means never. No script step is used and no entry is counted here.
    m_bLastBootAck = false;
    m_bBootBlockAccepted = false;
    m_pending.clear();
    m_tLastByte = nowMs;
}

void CControllerModel::LeaveBootLoader()
{
    m_bBoot = false;
    // Part of a boot block must not be left over, or the application would try to read it as
    // frames.
    m_pending.clear();
}

void CControllerModel::PowerOff()
{
    // Settings, identity, status and script position outlast the power cut. So does m_bAppWhole,
    // which decides what PowerOn starts.
    m_power = Power::Off;
    m_bBoot = false;
    m_pending.clear();
}

void CControllerModel::PowerOn(double nowMs)
{
    m_pending.clear();
    m_bLastBootAck = false;
    m_tLastByte = nowMs;
    m_bBoot = false;
    if (m_nListenMs != 0) {
        m_power = Power::Listening;
        // Receive tests this deadline when bytes arrive. Powered on at 1000 with 500 ms of
        // listening, a byte at 1499 still goes to StepListening, while one at 1500 finds the
        // listening over.
        m_tListenEnd = nowMs + m_nListenMs;
        return;
    }
    m_power = Power::On;
    // With no listening time, an application that is not whole leaves the controller in its boot
    // loader without an entry request, so no script step is used and no answer is sent.
    m_bBoot = !m_bAppWhole;
}

void CControllerModel::ClearRecords()
{
    // Only the records go. Bytes in m_pending stay, so a frame half received before this call is
    // still completed and recorded after it.
    m_frames.clear();
    m_raw.clear();
    m_bootBlocks.clear();
    m_nBootEntries = 0;
    m_nDropped = 0;
}

std::vector<uint8_t> CControllerModel::RawBytes() const
{
    std::vector<uint8_t> all;
    for (const auto& c : m_raw) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}

std::vector<std::vector<uint8_t>> CControllerModel::AcceptedBootBlocks() const
{
    std::vector<std::vector<uint8_t>> accepted;
    for (const auto& b : m_bootBlocks)
        if (!b.silent && b.reply == kBootAck) accepted.push_back(b.bytes);
    return accepted;
}

uint8_t CControllerModel::Checksum(const uint8_t* frame, size_t n)
{
    // Short lengths are caught first because n - 3 is unsigned and would wrap to a huge loop
    // limit.
    if (n <= 3) return 0;
    uint8_t sum = 0;
    // Leaves out the start byte, the checksum itself and the end byte. For F1 41 00 4A cs F2 the
    // sum is 0x41 + 0x4A = 0x8B, and the mask makes it 0x0B. Seven bits also mean that a checksum
    // never equals a start or end byte.
    for (size_t i = 1; i <= n - 3; ++i) sum = uint8_t(sum + frame[i]);
    return uint8_t(sum & 0x7F);
}

std::vector<uint8_t> CControllerModel::MakeFrame(uint8_t code, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f = {kStart, kAddress, 0x00, code};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0);
    f.push_back(kEnd);
    // Filled in last, because Checksum takes the length of the complete frame to know where to
    // stop.
    f[f.size() - 2] = Checksum(f.data(), f.size());
    return f;
}

// Zero tells StepFrames to drop a byte, SIZE_MAX to wait for more. A code added to Answer needs
// its length here too, or its frames are dropped byte by byte.
size_t CControllerModel::RequestLength(const uint8_t* frame, size_t held)
{
    if (held < 4) return SIZE_MAX;
    switch (frame[3]) {
    case 0x21:
    case 0x22:
    case 0x2A:
    case 0x32:
        return 7;
    case 0x23:
        return 10;
    case 0x26:
        return 6;
    case 0x27:
        return 12;
    case 0x28: {
        // The length field takes up bytes 8 and 9, so ten bytes must be held before it can be
        // read.
        if (held < 10) return SIZE_MAX;
        // The fixed 12 bytes are four of header, four of address, two of length, the checksum and
        // the end byte; 16 data bytes make a frame of 28. The upper limit also keeps a false start
        // from waiting for more than 516 bytes.
        size_t n = Le16(frame + 8);
        // No controller takes more than the program can send; a longer one is a false start.
        return n > kMaxWriteData ? 0 : 12 + n;
    }
    default:
        return 0;
    }
}

std::vector<SimOutput> CControllerModel::Receive(const uint8_t* data, size_t n, double nowMs)
{
    std::vector<SimOutput> out;
    if (n == 0) return out;
    // Recorded before the power state is looked at, so bytes sent to a controller that is off show
    // up here too.
    m_raw.push_back(SimRawChunk{nowMs, std::vector<uint8_t>(data, data + n)});
    if (m_power == Power::Listening && nowMs >= m_tListenEnd) {
        // No entry request in time: the application starts, or - broken - runs into silence.
        m_power = m_bAppWhole ? Power::On : Power::Off;
        // An incomplete entry request from the listening time is forgotten and is not completed by
        // the new bytes.
        m_pending.clear();
    }
    if (m_power == Power::Off) return out;
    // After a quiet line the boot loader has started the application again (as after a
    // completed upload); after a refusal or a silence it waits for the next block. An
    // application that is not whole is never started.
    if (m_bBoot) {
        unsigned idle = m_bLastBootAck ? m_nBootIdleExitMs : m_nBootStuckExitMs;
        // The gap must exceed the limit. With the default 2000 ms and an acknowledged block at
        // 1000, a chunk at 3000 still goes to the boot loader, while one at 3001 is read as frames
        // by the application.
        if (idle && m_bAppWhole && nowMs - m_tLastByte > idle) {
            // Needs at least one accepted block as well as an acknowledge as the last answer, so
            // an entry request followed by nothing, or an exit after a refusal, keeps the old
            // version.
            const bool upgraded = m_bLastBootAck && m_bBootBlockAccepted && m_bUpgradeFirmware;
            LeaveBootLoader();
            if (upgraded) std::copy(m_upgradeFirmware.begin(), m_upgradeFirmware.end(), m_identity.begin() + 20);
        } else if (m_nBootReadTimeoutMs && nowMs - m_tLastByte > m_nBootReadTimeoutMs)
            m_pending.clear();
    }
    // Set only after the idle checks, which need the time of the previous chunk. The new bytes are
    // likewise appended after any clearing, so they are not lost with the old ones.
    m_tLastByte = nowMs;
    m_pending.insert(m_pending.end(), data, data + n);
    for (;;) {
        // The choice is made afresh on each pass because a step can switch modes. The loop ends
        // because a step that returns true has consumed at least one byte.
        bool progressed = m_power == Power::Listening ? StepListening(out)
                          : m_bBoot                   ? StepBoot(nowMs, out)
                                                      : StepFrames(nowMs, out);
        if (!progressed) break;
    }
    return out;
}

bool CControllerModel::StepFrames(double nowMs, std::vector<SimOutput>& out)
{
    std::vector<uint8_t>& p = m_pending;
    if (p.empty()) return false;
    auto drop = [&] {
        // Only one byte goes, since a real frame may begin inside the rejected bytes. In F1 F1 41
        // 00 26 67 F2 the first F1 is dropped and the rest is a valid identity request.
        p.erase(p.begin());
        ++m_nDropped;
        return true;
    };
    if (p[0] != kStart) {
        // The boot loader entry request comes between frames, never inside one.
        switch (MatchEntry(p)) {
        case EntryMatch::Full:
            OnEntryRequest(out);
            return true;
        case EntryMatch::Partial:
            return false;
        case EntryMatch::No:
            return drop();
        }
    }
    // Header bytes are tested as soon as they are held, so a false start is given up without
    // waiting for a full frame.
    if (p.size() >= 2 && p[1] != kAddress) return drop();
    if (p.size() >= 3 && p[2] != 0x00) return drop();
    size_t len = RequestLength(p.data(), p.size());
    if (len == 0) return drop();
    if (len == SIZE_MAX || p.size() < len) return false;
    if (p[len - 1] != kEnd) return drop();
    if (p[len - 2] != Checksum(p.data(), len)) return drop();

    std::vector<uint8_t> frame(p.begin(), p.begin() + len);
    p.erase(p.begin(), p.begin() + len);
    m_frames.push_back(SimFrame{nowMs, frame[3], frame});
    // Runs before any silencing, so a request that gets no reply has still changed the settings or
    // status.
    std::vector<uint8_t> reply = Answer(frame);
    const auto& silenced = m_faults.silentRequests;
    // Compares the whole frame, checksum included; an empty reply makes ApplyFaults send nothing.
    if (std::find(silenced.begin(), silenced.end(), frame) != silenced.end()) reply.clear();
    ApplyFaults(std::move(reply), frame[3], out);
    return true;
}

bool CControllerModel::StepBoot(double nowMs, std::vector<SimOutput>& out)
{
    std::vector<uint8_t>& p = m_pending;
    // A second entry request (the user pressed Upgrade again after an aborted upload) starts
    // the conversation afresh; a block of 0xFEC0 bytes is no real block.
    switch (MatchEntry(p)) {
    case EntryMatch::Full:
        OnEntryRequest(out);
        return true;
    case EntryMatch::Partial:
        return false;
    case EntryMatch::No:
        break;
    }
    // MatchEntry returns No for an empty buffer or a lone first byte, but the length needs two.
    if (p.size() < 2) return false;
    // The prefix counts as part of the block: 00 80 means 128 + 2 = 130 bytes. A zero length gives
    // a block of two bytes, which is consumed and answered like the others.
    size_t len = (size_t(p[0]) << 8 | p[1]) + 2;
    if (p.size() < len) return false;
    SimBootBlock block;
    block.timeMs = nowMs;
    block.bytes.assign(p.begin(), p.begin() + len);
    p.erase(p.begin(), p.begin() + len);
    // A script step is used only once the block is complete, so a partial block dropped by the
    // read timeout costs none.
    SimBootReply r = NextBootReply();
    block.silent = r.kind == SimBootReply::Silent;
    block.reply = block.silent ? 0 : r.byte;
    if (!block.silent && block.reply == kBootAck) m_bBootBlockAccepted = true;
    if (m_nImageBytes != 0) {
        // The flash is being written: the application is whole again only with every block.
        if (!block.silent && block.reply == kBootAck) m_nAcceptedBytes += uint32_t(len);
        // Worked out after each block, refused ones too. With an image of 300 and accepted blocks
        // of 130, 130 and 40 bytes, the total goes 130, 260, 300 and the application is whole
        // after the third.
        m_bAppWhole = m_nAcceptedBytes >= m_nImageBytes;
    }
    m_bootBlocks.push_back(std::move(block));
    AppendBootReply(r, out);
    return true;
}

bool CControllerModel::StepListening(std::vector<SimOutput>& out)
{
    std::vector<uint8_t>& p = m_pending;
    switch (MatchEntry(p)) {
    case EntryMatch::Full:
        // Must leave Listening here, because Receive tests that state before m_bBoot and would
        // otherwise keep calling StepListening on the blocks that follow.
        m_power = Power::On;
        OnEntryRequest(out);
        return true;
    case EntryMatch::Partial:
        return false;
    case EntryMatch::No:
        break;
    }
    // An empty buffer also gives No, and erasing from it would be undefined.
    if (p.empty()) return false;
    // Anything else is no entry request; no application runs yet to read it.
    p.erase(p.begin());
    ++m_nDropped;
    return true;
}

void CControllerModel::OnEntryRequest(std::vector<SimOutput>& out)
{
    // Just the request is removed; bytes behind it stay and are read next as the first block.
    m_pending.erase(m_pending.begin(), m_pending.begin() + 4);
    m_bBoot = true;
    ++m_nBootEntries;
    // The count starts again, but m_bAppWhole keeps its value until a block is read, so an entry
    // request alone does not spoil the application.
    m_nAcceptedBytes = 0;
    m_bBootBlockAccepted = false;
    AppendBootReply(NextBootReply(), out);
}

SimBootReply CControllerModel::NextBootReply()
{
    if (m_nBootScriptPos < m_bootScript.size()) return m_bootScript[m_nBootScriptPos++];
    return SimBootReply::Acknowledge();
}

void CControllerModel::AppendBootReply(const SimBootReply& r, std::vector<SimOutput>& out)
{
    // Kept for the idle exit in Receive, which picks its waiting time by this flag. A silence
    // counts as no acknowledge and, though it sends nothing, has used its script step.
    m_bLastBootAck = r.kind != SimBootReply::Silent && r.byte == kBootAck;
    if (r.kind == SimBootReply::Silent) return;
    out.push_back(SimOutput{r.delayMs, {r.byte}});
}

std::vector<uint8_t> CControllerModel::Answer(const std::vector<uint8_t>& f)
{
    // A lambda, so that the reply is built when called and shows the status after the request has
    // been carried out.
    auto status = [&] { return MakeFrame(kRspStatus, std::vector<uint8_t>(m_status.begin(), m_status.end())); };
    switch (f[3]) {
    case 0x26:
        return MakeFrame(kRspIdentity, std::vector<uint8_t>(m_identity.begin(), m_identity.end()));

    case 0x21: // the payload (a settings byte the program echoes) does not matter
        return status();

    case 0x22: { // RUN: the sequence ends with every channel in sequence on (or off)
        if (m_faults.runKept) return status();
        uint8_t states = ChannelStates();
        uint8_t sequenced = 0;
        for (size_t i = 0; i < 8; ++i)
            if (m_block[kChannelBase + 3 * i] != kModeManual) sequenced |= uint8_t(1u << i);
        // Values other than 1 and 0 change nothing and are answered with the current status.
        if (f[4] == 1) {
            m_status[0] |= kFlagRun;
            SetChannelStates(uint8_t(states | sequenced));
        } else if (f[4] == 0) {
            m_status[0] &= uint8_t(~(kFlagRun | kFlagRunBlink));
            SetChannelStates(uint8_t(states & ~sequenced));
        }
        return status();
    }

    case 0x32: // BYPASS: 0x44 on, 0x40 off, anything else changes nothing
        if (f[4] == 0x44) m_status[0] |= kFlagBypass;
        if (f[4] == 0x40) m_status[0] &= uint8_t(~kFlagBypass);
        return status();

    case 0x23: { // mask and value, each as high nibble then low nibble
        uint8_t mask = uint8_t((f[4] & 0x0F) << 4 | (f[5] & 0x0F));
        uint8_t value = uint8_t((f[6] & 0x0F) << 4 | (f[7] & 0x0F));
        // Only channels in the mask take the new value. Payload 01 08 01 00 gives mask 0x18 and
        // value 0x10: channel 5 goes on, channel 4 off, the others stay.
        SetChannelStates(uint8_t((ChannelStates() & ~mask) | (value & mask)));
        return status();
    }

    case 0x27: { // block read: only ranges inside the block are answered
        uint32_t address = Le32(&f[4]);
        unsigned length = Le16(&f[8]);
        // The address is tested first so that the subtraction cannot go below zero, and no sum is
        // formed that could wrap. At address 120, 7 bytes are answered and 8 are not.
        if (address > kBlockSize || length > kBlockSize - address) return {};
        // Address and length are echoed ahead of the data, so the reply says which range it
        // carries.
        std::vector<uint8_t> payload(f.begin() + 4, f.begin() + 10);
        payload.insert(payload.end(), m_block.begin() + address, m_block.begin() + address + length);
        return MakeFrame(kRspBlock, payload);
    }

    case 0x28: { // block write: applied when it lies inside the block
        uint32_t address = Le32(&f[4]);
        unsigned length = Le16(&f[8]);
        // A write that does not fit is refused whole, with no byte changed, yet it is still
        // acknowledged with kWriteRefused. The data itself lies within f, because StepFrames cut
        // the frame by this same length.
        bool inside = address <= kBlockSize && length <= kBlockSize - address;
        if (inside) std::copy(f.begin() + 10, f.begin() + 10 + length, m_block.begin() + address);
        return MakeFrame(kRspWriteAck, {inside ? kWriteTaken : kWriteRefused});
    }

    case 0x2A: // system: 0x00 keep-alive, 0x02 factory reset; every sub-code is acknowledged
        // Only the settings block is restored; identity, status and channel states stay as they
        // are.
        if (f[4] == 0x02) m_block = m_factory;
        return MakeFrame(kRspSystemAck, {});

    default:
        return {};
    }
}

uint32_t CControllerModel::NextRandom()
{
    // xorshift32: reproducible and good enough for line noise.
    uint32_t x = m_nRandomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_nRandomState = x;
    return x;
}

void CControllerModel::ApplyFaults(std::vector<uint8_t> reply, uint8_t code, std::vector<SimOutput>& out)
{
    // Comes first and returns at once, so a write swallowed here does not count towards
    // writesBeforeSilence.
    if (m_faults.silentNext > 0) {
        --m_faults.silentNext;
        return;
    }
    // Tested before the countdown, so the last permitted write is still answered. Starting from 2,
    // two writes get replies and the next frame of whatever code sets silent, which then stays set
    // until SetFaults. A value of -1 passes both tests untouched.
    if (m_faults.writesBeforeSilence == 0) m_faults.silent = true;
    if (code == 0x28 && m_faults.writesBeforeSilence > 0) --m_faults.writesBeforeSilence;
    if (reply.empty() || m_faults.silent || m_faults.silentCodes.test(code)) return;
    if (m_faults.replyByte2 != 0x00) {
        reply[2] = m_faults.replyByte2;
        // Byte 2 is part of the sum, so the checksum is renewed. The deliberate damage has to come
        // after this, or it would be overwritten.
        reply[reply.size() - 2] = Checksum(reply.data(), reply.size());
    }
    if (m_faults.corruptChecksum || m_faults.corruptCodes.test(code))
        reply[reply.size() - 2] = uint8_t((reply[reply.size() - 2] + 1) & 0x7F);

    std::vector<uint8_t> bytes = m_faults.garbageBefore;
    for (unsigned i = 0; i < m_faults.randomBytesBefore; ++i) bytes.push_back(uint8_t(NextRandom() >> 24));
    bytes.insert(bytes.end(), reply.begin(), reply.end());

    // The reply is not empty here, so the step is at least 1 and the loop ends. Pieces of 5 bytes
    // cut a plain 12-byte status reply into 5, 5 and 2.
    size_t piece = m_faults.splitPieceBytes ? m_faults.splitPieceBytes : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece) {
        SimOutput o;
        o.delayMs = at == 0 ? m_faults.replyDelayMs : m_faults.splitPauseMs;
        o.bytes.assign(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + piece));
        out.push_back(std::move(o));
    }
}

bool CControllerModel::ParseBootScript(const std::string& text, std::vector<SimBootReply>& out)
{
    std::vector<SimBootReply> script;
    std::string token;
    // Turns the collected token into script steps and empties it. An empty token is fine, so
    // repeated separators such as a comma and a space do no harm.
    auto flush = [&]() -> bool {
        if (token.empty()) return true;
        std::string t = Lower(token);
        token.clear();
        unsigned long repeat = 1;
        size_t star = t.find('*');
        if (star != std::string::npos) {
            char* end = nullptr;
            std::string count = t.substr(0, star);
            repeat = strtoul(count.c_str(), &end, 10);
            // strtoul stops at the first character it cannot use, so anything but the end of the
            // text there means a malformed count.
            if (count.empty() || *end || repeat == 0 || repeat > 1000000) return false;
            t = t.substr(star + 1);
        }
        SimBootReply r;
        unsigned long delay = 0;
        const size_t at = t.find('@'); // "ack@5000": acknowledged after 5000 ms
        if (at != std::string::npos) {
            char* end = nullptr;
            const std::string ms = t.substr(at + 1);
            delay = strtoul(ms.c_str(), &end, 10);
            if (ms.empty() || *end || delay > 600000) return false;
            // The count was cut off before this, so "3*ack@5000" gives three acknowledges, each
            // with a delay of 5000 ms.
            t = t.substr(0, at);
        }
        if (t == "ack" || t == "a") {
            r = SimBootReply::Acknowledge();
        } else if (t == "refuse" || t == "r" || t == "nak") {
            r = SimBootReply::Refusal();
        } else if (t == "silent" || t == "s") {
            r = SimBootReply::Silence();
        } else {
            char* end = nullptr;
            // Base 0 lets the prefix decide, so 0x22 and 34 give the same byte.
            unsigned long v = strtoul(t.c_str(), &end, 0);
            if (t.empty() || *end || v > 0xFF) return false;
            r = v == kBootAck ? SimBootReply::Acknowledge() : SimBootReply::Refusal(uint8_t(v));
        }
        // Set after the answer has been chosen, because the factory functions return a step with a
        // delay of 0.
        r.delayMs = unsigned(delay);
        script.insert(script.end(), repeat, r);
        return true;
    };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == ';' || c == '\t') {
            if (!flush()) return false;
        } else {
            token += c;
        }
    }
    // The last token has no separator behind it and would otherwise be lost.
    if (!flush()) return false;
    out = script;
    return true;
}
