// The template of the native host's manifests (extension/native-host.json.in),
// built into the program from its file.
#pragma once

#include <string_view>

extern const std::string_view kNativeHostManifestTemplate;
