// The stream a message is written through (_Stream): what GetStream gives.
#pragma once

#include "platform/cdo/cdo_interfaces.h"
#include "platform/cdo/mhtml_writer.h"

#include <vector>

namespace cdo {

// A stream holding the message of `headers` and `parts` (the bodies are
// shared, not copied); its first reference is the caller's.
ComPtr<_Stream> MakeMessageStream(MhtmlHeaders headers, std::vector<MhtmlPart> parts);

// A stream that holds nothing, as one made by class id: SaveToFile gives
// ADO_E_STREAM_CLOSED.
ComPtr<_Stream> MakeEmptyStream();

} // namespace cdo
