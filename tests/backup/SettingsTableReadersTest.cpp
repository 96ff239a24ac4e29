// Every row of the settings table reaches the console and the backup files by itself: its word
// parses and is listed in the help, and a backup of a controller that offers it holds it and
// reads back the same.
#include "backup/SettingsJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/IdentityRecord.h"

namespace {

// A value word of the row's form inside its range.
std::string SomeValue(const SettingRow& row)
{
    switch (row.form) {
    case SettingForm::Number:
    case SettingForm::Mode:
        return std::to_string(row.high);
    case SettingForm::OnOff:
        return "on";
    case SettingForm::Octets:
        return "10.1.2.3";
    case SettingForm::Mac:
        return "02:1A:2B:3C:4D:5E";
    }
    return std::string();
}

// The one change that `set` makes of the row's words with channel (1..8) and SomeValue.
SettingChange ParsedChange(const SettingRow& row, const char* channel)
{
    std::vector<std::string> words;
    if (IsChannelRow(row)) words = {"channel", channel};
    words.push_back(row.word);
    words.push_back(SomeValue(row));
    std::vector<SettingChange> changes;
    std::string error;
    EXPECT_EQ(ParseSettingChanges(words, changes, error), 0) << row.word << ": " << error;
    EXPECT_EQ(changes.size(), 1u) << row.word;
    return changes.empty() ? SettingChange{} : changes[0];
}

} // namespace

TEST(SettingsTableReaders, EveryRowIsAConsoleWordListedInTheHelp)
{
    const std::string help = SettingWordsHelp();
    for (const SettingRow& row : kSettingsTable) {
        const SettingChange change = ParsedChange(row, "8");
        EXPECT_EQ(change.kind, row.kind);
        EXPECT_EQ(SettingBlockAddress(change), row.write == SettingWriteUnit::NetworkArea ? 64 : SettingAddress(row, 7))
            << row.word;
        const std::string usage = std::string(IsChannelRow(row) ? "  channel N " : "  ") + row.word + " ";
        EXPECT_NE(help.find(usage), std::string::npos) << row.word;
    }
}

TEST(SettingsTableReaders, EveryRowOfferedIsKeptInABackupAndReadBack)
{
    // A controller that offers every setting, with every setting set from the console.
    const ControllerIdentity identity = MakeIdentity("ZE-8CH-FODN", 0x38, 2, 5, 6, 1);
    ControllerSettings settings{};
    for (const SettingRow& row : kSettingsTable) {
        // Channel 3 stays in normal mode, so that its delays are there to be kept.
        if (row.kind != SettingKind::ChannelManual) ApplySettingChange(ParsedChange(row, "3"), settings);
    }
    BackupFile file;
    std::string error;
    ASSERT_EQ(BackupFromJson(BackupFileText(identity, settings), file, error), 0) << error;
    for (const SettingRow& row : kSettingsTable) {
        size_t held = 0;
        for (const SettingChange& c : file.changes) held += c.kind == row.kind;
        EXPECT_EQ(held, static_cast<size_t>(SettingInstances(row))) << row.word;
    }
    ControllerSettings back{};
    for (const SettingChange& c : file.changes) ApplySettingChange(c, back);
    EXPECT_EQ(0, memcmp(&back, &settings, sizeof settings));
}
