// The browser extension the native host serves, and the host's own name,
// as the build sets them once (extension/identity.cmake).
#pragma once

// The name the extension connects to and the host's manifests carry.
constexpr char kNativeHostName[] = PAGESTOWER_NATIVE_HOST_NAME;
// The extension as Chromium names its caller: the origin it passes the host.
constexpr char kChromiumExtensionOrigin[] = "chrome-extension://" PAGESTOWER_CHROMIUM_EXTENSION_ID "/";
// The extension's id in Firefox, which passes it to the host.
constexpr char kFirefoxExtensionId[] = PAGESTOWER_FIREFOX_EXTENSION_ID;
// The name the browsers start the host by: a link to the program beside
// it, which then serves as `pagestower native-host` (the browsers pass the
// caller's identity as the only arguments, with no command before them).
constexpr char kNativeHostProgram[] = "pagestower-native-host";
