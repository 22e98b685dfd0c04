// A GMime stream that reads a body of the download cache in place, so that
// a part's content is encoded straight from memory or from the cache file
// and never copied whole. Included only from the layer's .cpp files.
#pragma once

#include "platform/cdo/gmime.h"
#include "platform/net/download_cache.h"

#include <memory>

namespace cdo {

// A read-only stream over `body`, which it keeps alive; null for a null body.
gmime::Ptr<GMimeStream> MakeBodyStream(std::shared_ptr<const net::CachedBody> body);

} // namespace cdo
