// The arguments of logseq_explore_network and the schema that clients see and the readers apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json.hpp"
#include "output_format.hpp"
#include "page_argument.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::explore_network {

/// One call's arguments, in declaration order (the order of reading and of the schema's
/// properties). Values above the tool's caps are accepted and lowered by the call.
struct Args {
  std::optional<std::string> page;  // required unless cursor is given
  std::optional<std::string> to;    // path mode
  std::uint64_t max_depth = 2;      // counts as 3 above 3
  std::uint64_t max_nodes = 50;     // at least 1; pages of at most 500
  std::uint64_t max_fanout = 15;    // at least 1; counts as 100 above 100
  bool expand_journals = false;
  bool with_snippets = false;
  std::optional<output_format::OutputFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// "name" and "page_name" are read as "page".
  static constexpr auto& kAliases = page_argument::PAGE_ALIASES;
  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::explore_network
