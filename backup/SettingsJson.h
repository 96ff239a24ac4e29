#pragma once
// The controller's records as JSON, for `show --json`, `find --json` and the backup files that
// tavro-cli and the window's system menu save and load, and the reading of a backup file back
// into setting changes. No windows here.
//
// Backup file (UTF-8 JSON; docs/CLI.md documents it):
//   { "format": "tavro-cli-backup", "version": 1,
//     "model": "SIM-8CH-FODN", "modelCode": 56, "firmware": "2.5.6.1",
//     "settings": { "systemId": 1, "pushTime": 3, "dcOutput": "not-controlled",
//                   "channels": [ { "channel": 1, "manual": false, "onDelay": 1, "offDelay": 8 }, ... ],
//                   "network": { "ip": "192.168.0.100", "gateway": "192.168.0.1",
//                                "mask": "255.255.255.0", "mac": "02:1A:2B:3C:4D:5E" },
//                   "channelSwitchLock": false } }
// A backup holds every setting the settings page can write on that controller: "dcOutput"
// only on models with the DC output, "network" only on models with the network port, and
// "manual" only with firmware that offers manual control. A value the controller holds
// outside the range the page writes is left out (and named to the caller), so that every
// backup is a file that restore accepts. A file may hold fewer settings (a hand-made
// template): a restore writes exactly those that are there.
//
// Backup files come from outside: the reading bounds their nesting before it parses, and its
// error messages quote at most a short piece of any value or name, never a whole value.
#include "backup/SettingChange.h"
#include "protocol/ControllerIdentity.h"
#include "protocol/ControllerSettings.h"
#include "protocol/ControllerStatus.h"
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

// Objects keep their keys in the order written, so files and output read like the page.
using Json = nlohmann::ordered_json;

constexpr const char* kBackupFormat = "tavro-cli-backup";
constexpr int kBackupVersion = 1;
// Backup files larger than this are not read: a real one is about 2 KB.
constexpr size_t kMaxBackupFileSize = 1024 * 1024;
// Deepest nesting of objects and lists a backup file may have; a real one has 4.
constexpr int kMaxBackupNesting = 16;
// Longest piece of a value or a name that an error message quotes.
constexpr size_t kMaxQuotedChars = 40;
// Longest model name a file may give: the controller's name field has 19 characters.
constexpr size_t kMaxModelNameChars = 19;

Json IdentityToJson(const ControllerIdentity& identity);
Json StatusToJson(const ControllerStatus& status);
// The settings as the page shows them (forBackup false: every channel's manual flag, and the
// DC output and network only where the model has them), or as a backup keeps them
// (forBackup true: only what the page can write on this controller, and only values inside
// the page's ranges; each value left out for its range is appended to leftOut).
Json SettingsToJson(const ControllerIdentity& identity, const ControllerSettings& settings, bool forBackup,
                    std::vector<SettingChange>* leftOut = nullptr);
Json BackupToJson(const ControllerIdentity& identity, const ControllerSettings& settings,
                  std::vector<SettingChange>* leftOut = nullptr);
// The whole text of a backup file as tavro-cli backup and the window's save write it.
std::string BackupFileText(const ControllerIdentity& identity, const ControllerSettings& settings,
                           std::vector<SettingChange>* leftOut = nullptr);

// Text of a JSON value; bytes that are not UTF-8 are replaced, never thrown about.
std::string DumpJson(const Json& value, int indent = 2);
// A short description of a value for an error message: a number, boolean or null as written,
// a text quoted and cut at kMaxQuotedChars characters, a list or object by its kind and size.
std::string BriefJson(const Json& value);
// The text cut at kMaxQuotedChars characters (whole UTF-8 characters), "..." marking a cut.
std::string BriefText(const std::string& text);
// The deepest nesting of objects and lists in JSON text, counted without parsing it (brackets
// inside strings do not count); stops counting once it passes limit.
int JsonNestingDepth(const std::string& text, int limit);

struct BackupFile {
    bool hasModel = false; // "model" and "modelCode" are both there
    std::string model;
    int modelCode = -1;
    std::string firmware;               // informative only
    std::vector<SettingChange> changes; // in block address order
};

// Reads a backup file's text. 0, or kBackupRefused with error naming what is wrong (nested
// deeper than kMaxBackupNesting, not JSON, another format, a setting of the wrong type or out
// of range, an unknown setting name, no setting at all).
int BackupFromJson(const std::string& text, BackupFile& out, std::string& error);

// What a restore writes to the connected controller and what it leaves out.
struct RestorePlan {
    std::vector<SettingChange> writes;
    std::vector<std::pair<SettingChange, std::string>> skipped; // the change and why
};
// Refuses (kBackupRefused, error) a file for another model unless force, and a file with
// settings of a channel that the controller keeps locked at the moment. Settings the
// connected controller does not offer (no DC output, no network port, no manual control)
// are skipped with the reason. A channel's delays are restored even while it is under
// manual control, so that it has them again when it goes back to normal.
int PlanRestore(const BackupFile& file, const ControllerIdentity& identity, const ControllerStatus& status, bool force,
                RestorePlan& plan, std::string& error);
