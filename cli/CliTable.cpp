/*
 * Holds the command line's vocabulary as constant rows and hands it out through accessors and
 * lookups. ParseCommandLine finds an option's row by name and sets a switch through the row's
 * member pointer, then finds the command's row and compares the option bits it has seen with those
 * the row allows. CCliTargetRuns::Run puts each run's exit code into words through ExitCodeText.
 * The rows are built once at program start and are const, so the references and row pointers
 * handed out stay valid while the program runs.
 */
#include "cli/CliTable.h"
#include "cli/ExitCode.h"

namespace {

// A row is either a switch, with no value name and a CliRequest member to set, or an option with a
// value name and no member. ParseCommandLine handles a switch from its row alone, but --port,
// --timeout and --log have branches of their own there; another option with a value would be
// refused as unknown until it gets one. Row order shows in errors: "ports --yes --port COM3" has
// two options that do not fit, and --port is named because its row comes first.
const std::vector<CliOptionInfo> kOptions = {
    {kOptPort, "--port", "TARGET", nullptr,
     "use this target instead of searching: a COM port (COM1 to COM255)\n"
     "or a serial server: host:port or socket://host:port (raw TCP),\n"
     "rfc2217://host:port (RFC 2217)"},
    {kOptTimeout, "--timeout", "S", nullptr,
     "keep searching (or retrying --port) up to S seconds (1 to 3600);\n"
     "without it every present port, or the target, is tried once"},
    {kOptLog, "--log", "FILE", nullptr,
     "write the protocol trace with times to FILE (at most 1 MB, then\n"
     "FILE.1 to FILE.4 for the older lines)"},
    {kOptJson, "--json", nullptr, &CliRequest::json,
     "print one JSON object instead of text (its fields below); an error\n"
     "then goes to the error output as a JSON object as well"},
    {kOptYes, "--yes", nullptr, &CliRequest::yes,
     "confirms factory-reset; with upgrade --recover: confirms the model\n"
     "code the file is made for"},
    {kOptForce, "--force", nullptr, &CliRequest::force, "write a file of another model, or one that names no model"},
    {kOptNoWait, "--no-wait", nullptr, &CliRequest::noWait, "end as soon as the upload is complete"},
    {kOptRecover, "--recover", nullptr, &CliRequest::recover,
     "for a power sequencer that answers no search (left in its boot\n"
     "loader by a failed upgrade): speak to the boot loader on --port\n"
     "directly. The entry request is repeated every 250 ms for about\n"
     "10 s; switch the power sequencer off and on if it does not answer.\n"
     "Only the acknowledge 0x11 starts the upload; anything else ends\n"
     "it with nothing but entry requests sent (exit code 3)."},
    {kOptDryRun, "--dry-run", nullptr, &CliRequest::dryRun,
     "read the power sequencer as usual and print the writes the file\n"
     "would send, without sending any (with --json as JSON)"},
};

// ParseCommandLine refuses an option whose bit is missing from the command's mask; for find the
// mask is 1 + 2 + 256 + 4 = 263. A bit only admits the option: restore and upgrade have further
// conditions on --json, --yes and --timeout there. Help and Version have no row, so a lookup of
// either gives null. The summary is null for set and must be tested before use. The commands with
// severalTargets are also named in an error text of ParseCommandLine, which has to change with the
// flag.
const std::vector<CliCommandInfo> kCommandTable = {
    {CliCommand::Ports,
     "ports",
     "ports",
     "list the COM ports the search tries",
     "ports [--json] [--log FILE]",
     "Lists the COM ports present with their description, maker and, for a USB adapter,\n"
     "its ids and serial number. Bluetooth ports are marked: the search leaves them out.\n"
     "When the system's device list is not available the search tries COM1 to COM255;\n"
     "this is said on the error output.\n",
     kOptJson | kOptLog,
     false,
     {{"ports", "the COM port numbers the search tries, in its order"},
      {"enumerated", "false when the system's device list is not available"},
      {"devices", "every port present: port, name, description, usbVendorId,\n"
                  "usbProductId, manufacturer, serialNumber, bluetooth"}}},
    {CliCommand::Find,
     "find",
     "find",
     "find the power sequencer and print its identity",
     "find [--port TARGET] [--timeout S] [--json] [--log FILE]",
     "Searches the COM ports as the Connect button does (identity request on each port,\n"
     "1 s for an answer) and prints the port, model name, model code and firmware version\n"
     "of the power sequencer that answers first.\n",
     kOptLink | kOptJson,
     false,
     {{"port", "the target's name: \"COM3\", \"10.0.0.5:4001\""},
      {"portNumber", "the COM port's number; null for a serial server"},
      {"model", "the model name"},
      {"modelCode", "the model code"},
      {"firmware", "the firmware version: \"2.5.6.1\""},
      {"dcOutput", "whether the model has the DC output"},
      {"network", "whether the model has the network port"},
      {"manualControl", "whether the firmware offers manual control"}}},
    {CliCommand::Show,
     "show",
     "show",
     "print identity, live state and settings",
     "show [--port TARGET]... [--timeout S] [--json] [--log FILE]",
     "Prints the power sequencer's identity, its live state (RUN, BYPASS, the channels) and every\n"
     "setting the settings page shows.\n",
     kOptLink | kOptJson,
     true,
     {{"port", "the target's name"},
      {"identity", "model, modelCode, firmware, dcOutput, network, manualControl"},
      {"status", "run, bypass, runLampBlinking, channels"},
      {"settings", "every setting the settings page shows"}}},
    {CliCommand::Set,
     "set",
     "set SETTING VALUE ...",
     nullptr, // made from the settings table's words (cli/HelpText.cpp)
     "set SETTING VALUE [SETTING VALUE ...] [--port TARGET] [--timeout S] [--log FILE]",
     "Writes settings as the settings page does, each with the page's own write. Every value\n"
     "is checked first; if one is refused nothing at all is sent.\n",
     kOptLink,
     false,
     {}},
    {CliCommand::Switch,
     "switch",
     "switch N on|off",
     "switch channel N",
     "switch N on|off [--port TARGET] [--timeout S] [--log FILE]",
     "Switches channel N (1 to 8) on or off and prints the channels as the power sequencer then\n"
     "reports them. Refused while RUN or BYPASS is on or the RUN lamp blinks, as on the\n"
     "settings page.\n",
     kOptLink,
     false,
     {}},
    {CliCommand::Bypass,
     "bypass",
     "bypass on|off",
     "switch BYPASS",
     "bypass on|off [--port TARGET] [--timeout S] [--log FILE]",
     "Switches BYPASS on or off and prints the state the power sequencer then reports.\n",
     kOptLink,
     false,
     {}},
    {CliCommand::Run,
     "run",
     "run start|stop",
     "start or stop the RUN sequence",
     "run start|stop [--port TARGET] [--timeout S] [--log FILE]",
     "Starts or stops the RUN sequence and prints the state the power sequencer then reports.\n"
     "Ends with exit code 4 when that state does not follow: after start the sequence must be\n"
     "under way (RUN on, or the RUN lamp blinking), after stop neither.\n",
     kOptLink,
     false,
     {}},
    {CliCommand::FactoryReset,
     "factory-reset",
     "factory-reset --yes",
     "back to the factory settings",
     "factory-reset --yes [--port TARGET] [--timeout S] [--log FILE]",
     "Sets every setting of the power sequencer back to its factory values. --yes is required;\n"
     "take a backup first to keep the current settings.\n",
     kOptLink | kOptYes,
     false,
     {}},
    {CliCommand::Backup,
     "backup",
     "backup FILE",
     "save every writable setting to a JSON file",
     "backup FILE [--port TARGET]... [--timeout S] [--log FILE]",
     "Writes the power sequencer's model, model code, firmware version and every setting that can\n"
     "be written on it to FILE as JSON (replaced when it exists). docs/CLI.md describes the\n"
     "file. With several targets each gets a file of its own, the target's name before\n"
     "the extension (site.tavro: site-COM3.tavro, site-10.0.0.5_4001.tavro).\n",
     kOptLink,
     true,
     {}},
    {CliCommand::Restore,
     "restore",
     "restore FILE [--force]",
     "write the settings of a backup file (--dry-run:\n"
     "only show the writes)",
     "restore FILE [--force] [--port TARGET]... [--timeout S]\n"
     "restore FILE --dry-run [--json] [--force] [--port TARGET]... [--timeout S] [--log FILE]",
     "Writes exactly the settings held in FILE (a backup, or a file of the same form with\n"
     "fewer settings) and reports each write. The whole file is checked before anything is\n"
     "sent. A file of another model is refused unless --force is given; settings this\n"
     "power sequencer does not offer are then skipped and reported.\n",
     kOptLink | kOptForce | kOptDryRun | kOptJson,
     true,
     // --json is taken with --dry-run only.
     {{"port", "the target's name"},
      {"model", "the model name of the power sequencer"},
      {"file", "the file as given"},
      {"writes", "each write in the order it would be sent: address (its block\n"
                 "address), data (its bytes), description"},
      {"skipped", "each setting the power sequencer does not offer: setting, reason"}}},
    {CliCommand::Upgrade,
     "upgrade",
     "upgrade FILE.bin",
     "upload a firmware image (--recover: to a boot\n"
     "loader that answers no search)",
     "upgrade FILE.bin [--port TARGET]... [--timeout S] [--no-wait]\n"
     "upgrade FILE.bin --recover --port COMn [--yes] [--no-wait] [--log FILE]",
     "Uploads a firmware image through the power sequencer's boot loader, with a progress bar\n"
     "(percent, bytes, time left). The image must end with the power sequencer's model code and\n"
     "its blocks must fill the file exactly. A block is sent at most five times in a row; the\n"
     "upload stops when one is refused five times or the power sequencer stays silent for more than\n"
     "10 seconds. Ctrl+C or Ctrl+Break stops it after the block in flight.\n"
     "After a complete upload the power sequencer restarts with the new firmware; the program waits\n"
     "up to 30 seconds for it to answer on the same port and shows the firmware version before\n"
     "and after.\n",
     kOptLink | kOptNoWait | kOptRecover | kOptYes,
     true,
     {}},
};

// The first text is the short form for a target's result line, the second the longer one for the
// help. CCliTargetRuns::Run returns the highest code of its runs and replaces a code above
// kExitNotBack by kExitFailure, so the numeric values matter as well: a new code above
// kExitNotBack would be lost there unless that limit moves too.
const std::vector<CliExitInfo> kExitCodes = {
    {kExitOk, "done", "done"},
    {kExitFailure, "the program could not run", "program could not run"},
    {kExitUsage, "usage error", "usage error"},
    {kExitNoController, "no power sequencer found", "no power sequencer found"},
    {kExitRefused, "refused", "refused (value, file or state); nothing was sent for it"},
    {kExitLinkLost, "link lost", "link lost: the power sequencer stopped answering"},
    {kExitUploadFailed, "firmware upload failed", "firmware upload failed"},
    {kExitFileError, "file error", "a file could not be read or written"},
    {kExitInterrupted, "stopped by Ctrl+C", "firmware upload stopped by Ctrl+C or Ctrl+Break"},
    {kExitNotBack, "not back after the upload", "upload complete, but the power sequencer did not answer within 30 s"},
};

// These rows only describe the object, so a renamed field has to be changed where the object is
// written as well. The array printed for several targets uses the same two names in its elements,
// with "error" only where a run's code is not kExitOk.
const std::vector<CliJsonField> kErrorFields = {
    {"exitCode", "the exit code the program ends with"},
    {"error", "what went wrong and what to do"},
};

} // namespace

// Returns the shared vector, not a copy. It is filled during static initialization, so the
// initializer of a global in another source file must not rely on it: the order between source
// files is not fixed.
const std::vector<CliOptionInfo>& CliOptions()
{
    return kOptions;
}

const std::vector<CliCommandInfo>& CliCommandTable()
{
    return kCommandTable;
}

const std::vector<CliExitInfo>& CliExitCodes()
{
    return kExitCodes;
}

const std::vector<CliJsonField>& CliErrorFields()
{
    return kErrorFields;
}

// Returns a pointer into the table, which the caller must not delete. A caller that may hold Help
// or Version has to test for null; ParseCommandLine goes without the test only because FindCommand
// has matched a row just before.
const CliCommandInfo* FindCommandInfo(CliCommand command)
{
    for (const CliCommandInfo& c : kCommandTable)
        if (c.command == command) return &c;
    return nullptr;
}

// The match is exact and includes the dashes: "--PORT" and "port" both give null. An argument such
// as "--port=COM3" has to be cut at the equals sign first, as ParseCommandLine does, or no row
// matches.
const CliOptionInfo* FindOptionInfo(const std::string& name)
{
    for (const CliOptionInfo& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

const char* ExitCodeText(int code)
{
    for (const CliExitInfo& e : kExitCodes)
        if (e.code == code) return e.word;
    // A code without a row still gets a word, so a caller can build its result line without a null
    // test.
    return "failed";
}
