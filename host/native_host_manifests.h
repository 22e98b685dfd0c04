// The browsers' manifests of the native host: the file by which a browser
// learns which program serves kNativeHostName and which extension may
// start it. Every one is made from the one template the Debian package's
// are made from (extension/native-host.json.in).
#pragma once

#include <string>

enum class Browser { Chromium, Firefox };

// The manifest's file name in a browser's folder of manifests.
std::string NativeHostManifestName();

// The folder of the user's own manifests for `browser`:
// $XDG_CONFIG_HOME/chromium/NativeMessagingHosts (~/.config by default),
// ~/.mozilla/native-messaging-hosts.
std::string UserManifestFolder(Browser browser);

// The manifest for `browser` that names `program` (an absolute path).
std::string NativeHostManifest(Browser browser, const std::string& program);

// The host program the manifests name: the link pagestower-native-host
// beside this program.
std::string NativeHostProgram();
