// The patch of a written archive: where the page names a movie between
// double quotes by the relative form its player reported, it then names it
// by the full address, the location of the part that holds the movie.
#pragma once

#include "frames/url_extractors.h"

#include <string>

// Replaces, in the whole archive at `archivePath`, every form of every
// movie (other than the full address itself, an empty form, and a form
// found under two addresses) between double quotes by its full address
// between double quotes. Forms
// and addresses are matched and written as quoted-printable text shows
// them ('=' and bytes outside printable ASCII as =XX, soft line breaks
// anywhere inside), since the page's HTML is stored so. The patched archive is written beside the archive
// under a temporary name and replaces it only when complete: a failure
// leaves the archive as it was. Returns false then, and when the archive
// cannot be read; true also when nothing needed patching (the file is then
// not rewritten).
bool ReplaceMovieReferences(const std::string& archivePath,
                            const ZoUrlExtractors::CLinkedFrameURLExtractor::FoundForms& movieMap);
