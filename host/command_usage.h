// The usage of the program and of each command, written once: the usage
// line a wrong argument gets, `pagestower help COMMAND` and `pagestower
// COMMAND --help` print it from here, and the tests hold the man page and
// the shell completion to what these print.
#pragma once

#include "host/commands.h"

#include <cstdio>
#include <span>
#include <string_view>

struct OptionUsage {
    const char* names;  // its spellings, short first: "-o, --output"
    const char* value;  // the value that follows it ("FILE"); null when none does
    const char* text;   // what it does; lines after the first begin with "\n"
};

struct CommandUsage {
    const char* name;
    const char* arguments;    // what follows the name on the usage line
    const char* summary;      // its line in the program's list of commands
    const char* description;  // the paragraph of its help, lines joined by "\n"
    std::span<const OptionUsage> options;
};

// Whether `arg` is one of the option's spellings: "-o, --output" has "-o"
// and "--output".
bool IsSpellingOf(const OptionUsage& option, std::string_view arg);

// Every command, in the order the program's usage lists them.
std::span<const CommandUsage> CommandUsages();

// The usage of the command `name`; null when there is no such command.
const CommandUsage* FindCommandUsage(std::string_view name);

// The usage of the command `name`, which must be one of the program's.
const CommandUsage& UsageOf(std::string_view name);

// "usage: pagestower NAME ARGUMENTS", wrapped to the terminal's common width.
void PrintUsageLine(std::FILE* out, const CommandUsage& command);

// The usage line, the description and the options of one command.
void PrintCommandHelp(std::FILE* out, const CommandUsage& command);

// The program's usage: its commands and its own options.
void PrintProgramUsage(std::FILE* out);

// Whether `args` ask for the command's help (-h or --help where an option,
// not an option's value, stands).
bool AsksForHelp(const CommandUsage& command, const CommandArgs& args);
