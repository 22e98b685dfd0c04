// Certificates trusted by a browser that reads NSS's database, as Chromium
// on Linux reads $HOME/.pki/nssdb: those of a file of PEM certificates and
// of a folder hashed as OpenSSL reads one (c_rehash: the files named
// HHHHHHHH.N), made the trust anchors of a new database by certutil
// (libnss3-tools). The database holds certificates only, nothing secret.
#pragma once

#include <string>

namespace html {

// Makes the database in `folder` (created; it must hold none) from the
// certificates of `file` and of `hashedFolder` (either may be empty; a
// folder that is not there adds none); makes none when they give no
// certificate. It is made in the empty folder `scratch` and then copied:
// NSS syncs each certificate it writes, seconds for a system's bundle on a
// disk and nothing on a memory file system. Raises DevToolsError when
// `file` cannot be read or holds no certificate, or certutil is missing or
// fails; DevToolsCancelled on a cancel of the thread's transfers.
void MakeNssTrust(const std::string& folder, const std::string& file, const std::string& hashedFolder,
                  const std::string& scratch);

} // namespace html
