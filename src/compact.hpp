// The compact form of a topic context: pages shrink to their id and names, blocks to their uuid
// and a one-line snippet, everything else is carried through unchanged. Pure; never fails.
#pragma once

#include "json.hpp"

namespace quillmap::compact {

/// {"id","name","originalName"}, each only when the page has it; {} for anything but an object.
json::object compact_page(const json::value& page);

/// {"uuid" when the block has one, "snippet" of its content}.
json::object compact_block(const json::value& block);

/// A copy of the context with "mainPage", "directBlocks", "relatedPages" (each element's "page")
/// and "references" (each reduced to "block" and "sourcePage") in compact form; a replaced
/// member keeps its place, a missing one is appended.
json::object compact_topic_context(const json::value& context);

}  // namespace quillmap::compact
