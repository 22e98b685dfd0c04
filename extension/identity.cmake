# Who the extension is to the browsers, and the name of the native
# messaging host it talks to: the host's manifests (pagestower register,
# the Debian package) allow only this extension, the host serves only it,
# and the extension's own manifest and service worker are made from these.
#
# Chromium knows an extension by the key in its manifest (extension/
# manifest.json): the id is the first 128 bits of the SHA-256 of that
# public key, written with the letters a-p (tests/extension checks the two
# agree). Firefox knows it by the id its manifest gives.
set(PAGESTOWER_NATIVE_HOST_NAME com.tarvolen.pagestower)
set(PAGESTOWER_CHROMIUM_EXTENSION_ID hfinaggphnkehbphineaehdpfmnmdodl)
set(PAGESTOWER_FIREFOX_EXTENSION_ID pagestower@tarvolen)
