#include "cli/HelpText.h"
#include "backup/SettingChange.h"
#include "cli/CommandLine.h"

namespace {

const char kLinkOptions[] = "  --port TARGET  use this target instead of searching: a COM port (COM1 to COM255)\n"
                            "                 or a serial server: host:port or socket://host:port (raw TCP),\n"
                            "                 rfc2217://host:port (RFC 2217)\n"
                            "  --timeout S    keep searching (or retrying --port) up to S seconds (1 to 3600);\n"
                            "                 without it every present port, or the target, is tried once\n";

// For the commands that take several targets.
const char kSeveralTargets[] = "Several --port values run the command on each target side by side: every line\n"
                               "is headed by its target, one result line per target follows, and the exit\n"
                               "code is the highest of theirs.\n";

const char kExitCodes[] = "Exit codes:\n"
                          "  0 done                     4 refused (value, file or state); nothing was sent for it\n"
                          "  1 program could not run    5 link lost: the power sequencer stopped answering\n"
                          "  2 usage error              6 firmware upload failed\n"
                          "  3 no power sequencer found 7 a file could not be read or written\n";

const char kSetExample[] = "Example: tavro-cli set system-id 7 channel 1 on-delay 2 ip 10.0.0.20 mask 255.255.255.0\n";

struct Topic {
    const char* name;
    const char* text;
};

const Topic kTopics[] = {
    {"ports", "Usage: tavro-cli ports [--json]\n"
              "\n"
              "Lists the COM ports present with their description, maker and, for a USB adapter,\n"
              "its ids and serial number. Bluetooth ports are marked: the search leaves them out.\n"
              "When the system's device list is not available the search tries COM1 to COM255;\n"
              "this is said on the error output.\n"
              "  --json         print {\"ports\": [3, 7], \"enumerated\": true, \"devices\": [...]}\n"},
    {"find", "Usage: tavro-cli find [--port TARGET] [--timeout S] [--json]\n"
             "\n"
             "Searches the COM ports as the Connect button does (identity request on each port,\n"
             "1 s for an answer) and prints the port, model name, model code and firmware version\n"
             "of the power sequencer that answers first.\n"
             "  --json         print {\"port\": \"COM3\", \"portNumber\": 3, \"model\": ..., \"modelCode\": ...,\n"
             "                 \"firmware\": ...}\n"},
    {"show", "Usage: tavro-cli show [--port TARGET]... [--timeout S] [--json]\n"
             "\n"
             "Prints the power sequencer's identity, its live state (RUN, BYPASS, the channels) and every\n"
             "setting the settings page shows.\n"
             "  --json         print one JSON object: port, identity, status, settings (with several\n"
             "                 targets an array: one such object per target, with target and exitCode)\n"},
    {"set", "Usage: tavro-cli set SETTING VALUE [SETTING VALUE ...] [--port TARGET] [--timeout S]\n"
            "\n"
            "Writes settings as the settings page does, each with the page's own write. Every value\n"
            "is checked first; if one is refused nothing at all is sent.\n"},
    {"switch", "Usage: tavro-cli switch N on|off [--port TARGET] [--timeout S]\n"
               "\n"
               "Switches channel N (1 to 8) on or off and prints the channels as the power sequencer then\n"
               "reports them. Refused while RUN or BYPASS is on or the RUN lamp blinks, as on the\n"
               "settings page.\n"},
    {"bypass", "Usage: tavro-cli bypass on|off [--port TARGET] [--timeout S]\n"
               "\n"
               "Switches BYPASS on or off and prints the state the power sequencer then reports.\n"},
    {"run", "Usage: tavro-cli run start|stop [--port TARGET] [--timeout S]\n"
            "\n"
            "Starts or stops the RUN sequence and prints the state the power sequencer then reports.\n"
            "Ends with exit code 4 when that state does not follow: after start the sequence must be\n"
            "under way (RUN on, or the RUN lamp blinking), after stop neither.\n"},
    {"factory-reset", "Usage: tavro-cli factory-reset --yes [--port TARGET] [--timeout S]\n"
                      "\n"
                      "Sets every setting of the power sequencer back to its factory values. --yes is required;\n"
                      "take a backup first to keep the current settings.\n"},
    {"backup", "Usage: tavro-cli backup FILE [--port TARGET]... [--timeout S]\n"
               "\n"
               "Writes the power sequencer's model, model code, firmware version and every setting that can\n"
               "be written on it to FILE as JSON (replaced when it exists). docs/CLI.md describes the\n"
               "file. With several targets each gets a file of its own, the target's name before\n"
               "the extension (site.tavro: site-COM3.tavro, site-10.0.0.5_4001.tavro).\n"},
    {"restore", "Usage: tavro-cli restore FILE [--force] [--port TARGET]... [--timeout S]\n"
                "\n"
                "Writes exactly the settings held in FILE (a backup, or a file of the same form with\n"
                "fewer settings) and reports each write. The whole file is checked before anything is\n"
                "sent. A file of another model is refused unless --force is given; settings this\n"
                "power sequencer does not offer are then skipped and reported.\n"
                "  --force        write a file of another model, or one that names no model\n"},
    {"upgrade", "Usage: tavro-cli upgrade FILE.bin [--port TARGET]... [--timeout S] [--no-wait]\n"
                "       tavro-cli upgrade FILE.bin --recover --port COMn [--yes] [--no-wait]\n"
                "\n"
                "Uploads a firmware image through the power sequencer's boot loader, with a progress bar\n"
                "(percent, bytes, time left). The image must end with the power sequencer's model code and\n"
                "its blocks must fill the file exactly. A block is sent at most five times in a row; the\n"
                "upload stops when one is refused five times or the power sequencer stays silent for more than\n"
                "10 seconds. Ctrl+C or Ctrl+Break stops it after the block in flight.\n"
                "After a complete upload the power sequencer restarts with the new firmware; the program waits\n"
                "up to 30 seconds for it to answer on the same port and shows the firmware version before\n"
                "and after.\n"
                "  --no-wait      end as soon as the upload is complete\n"
                "  --recover      for a power sequencer that answers no search (left in its boot\n"
                "                 loader by a failed upgrade): speak to the boot loader on --port\n"
                "                 directly. The entry request is repeated every 250 ms for about\n"
                "                 10 s; switch the power sequencer off and on if it does not answer.\n"
                "                 Only the acknowledge 0x11 starts the upload; anything else ends\n"
                "                 it with nothing but entry requests sent (exit code 3).\n"
                "  --yes          with --recover: confirms the model code the file is made for\n"},
};

} // namespace

std::string HelpText(const std::string& topic)
{
    if (topic.empty()) {
        return std::string("tavro-cli - console companion of the Tavro utility for the power sequencer\n"
                           "\n"
                           "Usage: tavro-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
                           "\n"
                           "Commands:\n"
                           "  ports                       list the COM ports the search tries\n"
                           "  find                        find the power sequencer and print its identity\n"
                           "  show                        print identity, live state and settings\n"
                           "  set SETTING VALUE ...       write settings (system-id, push-time, switch-lock,\n"
                           "                              dc-output, channel N ..., ip, gateway, mask, mac)\n"
                           "  switch N on|off             switch channel N\n"
                           "  bypass on|off               switch BYPASS\n"
                           "  run start|stop              start or stop the RUN sequence\n"
                           "  factory-reset --yes         back to the factory settings\n"
                           "  backup FILE                 save every writable setting to a JSON file\n"
                           "  restore FILE [--force]      write the settings of a backup file\n"
                           "  upgrade FILE.bin            upload a firmware image (--recover: to a boot\n"
                           "                              loader that answers no search)\n"
                           "  help [COMMAND]              this text, or the help of one command\n"
                           "\n"
                           "Options of the commands that talk to the power sequencer:\n") +
               kLinkOptions +
               "Each command has its own help: tavro-cli COMMAND --help\n"
               "\n" +
               kExitCodes;
    }
    for (const Topic& t : kTopics)
        if (topic == t.name) {
            std::string text = t.text;
            // The settings and their values come from the settings table.
            if (topic == "set") text += SettingWordsHelp() + kSetExample;
            if (topic != "ports") text += std::string("Options:\n") + kLinkOptions;
            CliCommand command;
            if (FindCommand(topic, command) && TakesSeveralTargets(command)) text += kSeveralTargets;
            return text + "\n" + kExitCodes;
        }
    return std::string();
}
