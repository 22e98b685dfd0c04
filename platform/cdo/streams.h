// The layer's GMime streams: a body of the download cache read in place,
// so that a part's content is encoded straight from memory or from the
// cache file and never copied whole; and a file written in large blocks.
// Included only from the layer's .cpp files.
#pragma once

#include "platform/cdo/gmime.h"
#include "platform/net/download_cache.h"
#include "platform/shell/file_calls.h"

#include <memory>

namespace cdo {

// A read-only stream over `body`, which it keeps alive; null for a null
// body. A body in a cache file is read ahead in blocks, each let go when
// the stream has been read to its end.
gmime::Ptr<GMimeStream> MakeBodyStream(std::shared_ptr<const net::CachedBody> body);

// A write-only stream into `file` (not owned; it must outlive the stream),
// in blocks of 1 MiB. A failed write makes every later call fail; flush
// before letting go, or the last block is lost.
gmime::Ptr<GMimeStream> MakeFileSink(shell::FileHandle& file);

} // namespace cdo
