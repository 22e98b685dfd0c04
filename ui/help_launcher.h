// The help: topics written as HTML pages in a folder of their own (in place
// of a compiled help file), opened with the desktop's viewer.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// The folder holding the help topics, process-wide. The browser object sets
// it to ModuleHelpFilePath() (module/module_path.h) when it is made; until
// then it is that too.
void SetHelpFilePath(const std::string& path);
std::string HelpFilePath();

// The help's own topic about saving pages.
inline constexpr char kSavedTopic[] = "saved.htm";

// Opens `topic` of the help in `helpFilePath` with the desktop's viewer
// (started with an argument vector, never a shell, so blanks in the folder
// need no quoting) and does not wait for it. Where there is no viewer, a
// message tells where the topic is; a missing topic is named as missing.
void LaunchHelp(const std::string& helpFilePath, const std::string& topic);

// LaunchHelp(HelpFilePath(), "saved.htm"). Returns 0.
LRESULT OpenHelpTopic();
