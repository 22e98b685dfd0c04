// The plug-in controls a page embeds with <object> and <embed>: the four
// players, which answer their control interfaces and dispatch identifiers,
// and every other embedded object, which answers none of them.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/html/dom_tree.h"

#include <string>

namespace html {

enum class PlayerKind { None, Flash, QuickTime, RealPlayer, MediaPlayer };

// The player an element runs: an <object> by its classid (any letter case,
// "clsid:" prefix and braces optional), an <embed> by its type; None for
// every other element and for objects of other kinds.
PlayerKind PlayerOf(const Node& element);

// The movie address the player takes from its element, as written in the
// page: an <object>'s <param> children (names compared case-insensitively)
// or an <embed>'s attributes, in the player's order of preference; "" when
// none is given.
std::wstring PlayerAddress(const Node& element, PlayerKind kind);

// True for the elements a document embeds as objects: <object> and <embed>.
bool IsEmbedding(const Node& element);

// The running control of a player element; null for other elements.
ComPtr<IDispatch> MakePlayerControl(const Node& element);

// What the document holds for an embedding element: the player control,
// or a plain embedded object answering only IUnknown and IDispatch.
ComPtr<IUnknown> MakeEmbeddedObject(const Node& element);

} // namespace html
