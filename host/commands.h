// The subcommands of the pagestower program, one function each.
#pragma once

#include <string>
#include <vector>

// Each command gets its own arguments (without the command's name) and
// returns the program's exit status.
using CommandArgs = std::vector<std::string>;

int RunAboutCommand(const CommandArgs& args);
int RunHelpCommand(const CommandArgs& args);
int RunInfoCommand(const CommandArgs& args);
int RunMenuCommand(const CommandArgs& args);
int RunNativeHostCommand(const CommandArgs& args);
int RunRegisterCommand(const CommandArgs& args);
int RunSaveCommand(const CommandArgs& args);
int RunUnregisterCommand(const CommandArgs& args);
