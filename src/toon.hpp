// TOON, the line-oriented text form of JSON data that writes a list's keys once in a header
// instead of on every row: the form of the page outline and of the page list when a call asks
// for "toon". Ours writes the published format with 2-space indentation and the comma delimiter.
#pragma once

#include <string>

#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"

namespace quillmap::toon {

/// The value as TOON text, without a final line feed: objects as indented "key: value" lines,
/// arrays of primitives inline ("key[3]: a,b,c"), arrays of objects with the same keys as one
/// table ("key[2]{a,b}:" and a row per object, nested objects of one shape folded into the
/// header as "b{x,y}"), objects of two or more such objects as keyed tables ("key[2:]{a}:"),
/// everything else as "- " list items. Strings are quoted only where they could read as
/// something else. Fails, with the plain message "Failed to encode the result as TOON", on a
/// text that is not well-formed UTF-8 or nesting deeper than the encoder walks.
Result<std::string, errors::ToolError> encode(const json::value& value);

}  // namespace quillmap::toon
