// Reads arbitrary bytes as a backup file, as `tavro-cli restore` reads one, and checks what
// comes back. An input that starts with a zero byte (never the start of a JSON text) is read
// instead as a controller's identity and settings: whatever they hold, the backup made of them
// must read back.
#include "backup/BackupResult.h"
#include "backup/SettingsJson.h"
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition) abort();
}

// The longest error message a refusal may give: a sentence with a few short quotes.
constexpr size_t kMaxErrorLength = 400;

void ReadAsBackupFile(const uint8_t* data, size_t size)
{
    BackupFile file;
    std::string error;
    const int result = BackupFromJson(std::string(reinterpret_cast<const char*>(data), size), file, error);
    if (result == kBackupRefused) {
        Check(!error.empty() && error.size() <= kMaxErrorLength);
        Check(file.changes.empty());
        return;
    }
    Check(result == kBackupOk);
    Check(!file.changes.empty());
    Check(file.model.size() <= kMaxModelNameChars);
    int lastAddress = 0;
    for (const SettingChange& change : file.changes) {
        Check(CheckSettingRange(change).empty());
        Check(SettingBlockAddress(change) >= lastAddress);
        lastAddress = SettingBlockAddress(change);
    }
    // Planning it for some controller never fails for a reason other than those it gives.
    ControllerIdentity identity{};
    const char name[] = "ZE-8CH-FODN";
    memcpy(identity.modelName, name, sizeof name);
    identity.modelName[ControllerIdentity::kNameFieldLength - 1] = 0x38;
    const uint8_t version[4] = {2, 5, 6, 1};
    memcpy(identity.firmwareVersion, version, sizeof version);
    const ControllerStatus status{};
    RestorePlan plan;
    error.clear();
    const int planned = PlanRestore(file, identity, status, true, plan, error);
    Check(planned == kBackupOk || (planned == kBackupRefused && error.size() <= kMaxErrorLength));
    if (planned == kBackupOk) Check(plan.writes.size() + plan.skipped.size() == file.changes.size());
}

// The bytes as a controller's identity and settings: whatever it holds, its backup reads back.
void BackupReadsBack(const uint8_t* data, size_t size)
{
    ControllerIdentity identity{};
    ControllerSettings settings{};
    if (size < sizeof identity + sizeof settings) return;
    memcpy(&identity, data, sizeof identity);
    memcpy(&settings, data + sizeof identity, sizeof settings);
    std::vector<SettingChange> leftOut;
    const Json backup = BackupToJson(identity, settings, &leftOut);
    BackupFile file;
    std::string error;
    Check(BackupFromJson(DumpJson(backup), file, error) == kBackupOk);
    for (const SettingChange& change : leftOut) Check(!CheckSettingRange(change).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 0)
        BackupReadsBack(data + 1, size - 1);
    else
        ReadAsBackupFile(data, size);
    return 0;
}
