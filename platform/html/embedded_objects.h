// The enumerator over a document's embedded objects.
#pragma once

#include "platform/html/html_document.h"
#include "platform/html/ole_container.h"

namespace html {

// With OLECONTF_EMBEDDINGS in `flags`: an enumerator over the objects
// embedded by `document`'s <object> and <embed> elements, in document
// order (the player controls, and plain embedded objects for the other
// kinds). Without it, an empty enumerator: a document holds no links or
// other kinds of object.
ComPtr<IEnumUnknown> EnumEmbeddedObjects(const HtmlDocument& document, std::uint32_t flags);

} // namespace html
