#pragma once
// The --help texts of tavro-cli: the overview and one text per command. No windows here.
#include <string>

// The overview for an empty topic, else the help of that command ("set", "upgrade", ...);
// empty for a name that is no command.
std::string HelpText(const std::string& topic);
