// Naming of saved files: a file name from a resource's address, made unique
// against what exists on disk, inside the page's companion folder.
//
// Uniqueness rests on the disk: a name counts as taken when anything exists
// under it (file, folder, link), and a caller creates its file at once
// after choosing the name, so the next choice sees it. A caller that names
// several files before it creates them (the typed saver's batches) counts
// the folder's entries and the names it has given instead (NamesInFolder).
//
// A name made here never leaves the folder: it holds no "/", and a name that
// would be empty or only dots ("", ".", "..") becomes "unnamed". A name
// longer than the file system allows (NAME_MAX bytes) is shortened, keeping
// its extension.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>

// `name` with the characters illegal in file names replaced: ":" and "*" by
// a blank; "\", "?", double quote, "<", ">" and "|" by "_"; "/" by "-"; and,
// with `replaceDots`, "." by "_". Control characters (C0, DEL, C1) and the
// bidirectional formatting characters (U+202E and its kin) become "_" too,
// so that a name shows what it is. Nothing else changes.
std::string MakeValidFileName(const std::string& name, bool replaceDots);

// Sets `path` to `folder` joined with a file name derived from `url`: the
// last component of the URL's path (percent-decoded; query and fragment never
// reach it), "unnamed" when there is none, made valid, and with its
// extension replaced by `extension` (".htm") when that is not empty. Always
// succeeds.
void MakeLocalPathFromUrl(const std::string& url, const std::string& folder, std::string& path,
                          const std::string& extension);

// Keeps `path` when nothing exists under it; otherwise changes it to the
// first free name of the form <base><n><extension> for n = 1...9999
// (logo.gif, logo1.gif, logo2.gif). False, `path` unchanged, when all are
// taken or the path is longer than a path may be.
bool MakeUniquePath(std::string& path);

// Whether a name counts as taken.
using NameTaken = std::function<bool(const std::string& path)>;

// MakeUniquePath with `taken` deciding instead of the disk alone.
bool MakeUniquePath(std::string& path, const NameTaken& taken);

// The names taken in one folder, for a caller that names many files there
// before it creates them: the folder's entries read in one listing (a
// missing folder has none), and the names given since. A path outside the
// folder is asked of the disk. The files are still created exclusively, so
// an entry made by someone else after the listing fails its copy instead of
// being overwritten.
class NamesInFolder {
public:
    explicit NamesInFolder(const std::string& folder);
    bool Taken(const std::string& path) const;
    void Give(const std::string& path);

private:
    bool InFolder(const std::string& path) const;

    std::string prefix_;  // the folder with its trailing "/"
    std::unordered_set<std::string> names_;      // in the folder
    std::unordered_set<std::string> elsewhere_;  // given outside it
};

// Why MakeSavePath failed, for the save's summary.
inline constexpr char kNoFreeNameReason[] = "no free file name left in the folder, or the path is too long";

// MakeLocalPathFromUrl then MakeUniquePath; sets `path` only on success.
bool MakeSavePath(const std::string& url, const std::string& folder, std::string& path,
                  const std::string& extension);
bool MakeSavePath(const std::string& url, const std::string& folder, std::string& path,
                  const std::string& extension, const NameTaken& taken);

// Creates the file, or truncates an existing one, to zero length and closes
// it; false when it cannot be created.
bool CreateEmptyFile(const std::string& path);
