// What logseq_get_current returns, built from the answers once they are read: the open page,
// the focused block and the selection in their slim forms, each block with its page's name,
// and the cut of the selection to the result budget. Pure: values in, values out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "json.hpp"
#include "meta.hpp"

namespace quillmap::tools::get_current {

/// One call's answer, members written in this order, each left out when absent ("page" is
/// written as null then).
struct CurrentContext {
  std::optional<bool> has_more;  // set together with warnings
  std::optional<std::vector<meta::Warning>> warnings;
  std::optional<std::string> message;
  std::optional<json::object> page;
  std::optional<json::object> focused_block;
  std::optional<std::vector<json::value>> selected_blocks;

  /// {"hasMore","warnings","message","page","focusedBlock","selectedBlocks"}.
  json::object into_value() const;
};

/// What the three editor reads gave, once read.
struct Current {
  std::optional<json::value> page;                    // a page record, or a block in view
  std::optional<json::value> block;                   // the block being edited
  std::optional<std::vector<json::value>> selection;  // the selected blocks
};

/// The answers told apart: the open page's record, the focused block and the selected objects.
/// The pointers point into the `Current` they were read from.
struct Classified {
  const json::value* page_record = nullptr;
  const json::value* focused = nullptr;
  std::vector<const json::value*> selected;
};

/// Page entity id to display name, for one call.
using PageNames = std::unordered_map<std::int64_t, std::string>;

/// The names the open page gives, and the page ids of the blocks that it does not name, each
/// once, in the order of the blocks (the focused block, then the selection).
struct NameLookup {
  PageNames names;
  std::vector<std::int64_t> missing;
};

/// Whether the value is a block that getCurrentPage gives in place of a page: an object without
/// "name", with a "uuid" text and a "page" member.
bool is_block_entity(const json::value& value);

/// The entity id of the block's "page" member ("id", else "db/id").
std::optional<std::int64_t> block_page_id(const json::value& block);

/// The page record (an object with "name"), the focused block (the block being edited when it is
/// an object, else the block in view) and the selected objects.
Classified classify(const Current& current);

/// The page-name map seeded with the page record's own id and name, and the ids left to ask for.
NameLookup names_to_look_up(const Classified& classified);

/// A copy of the block whose "children", when an array, keeps only the objects with a "content"
/// text, each treated the same way; uuid pairs of children Logseq did not send are dropped.
json::object with_fetched_children(const json::object& block);

/// The slim block with the name of its page, when the map holds it.
json::object slim_with_page(const PageNames& names, const json::value& block);

/// The warning of a page-name query that got no answer; `no_page` when the open page could not
/// be told either.
meta::Warning page_names_unavailable(bool no_page);

/// The context of the classified answers with the page names found (`names_available` false
/// when the page-name query got no answer).
CurrentContext build_context(const Classified& classified, const PageNames& names,
                             bool names_available);

/// The context cut to the result budget by dropping selected blocks from the end; a single
/// selected block is never cut.
CurrentContext fit_to_budget(CurrentContext context);

/// The characters of the result with the first `n` selected blocks.
std::uint64_t rendered_size(const CurrentContext& context, std::uint64_t n);

/// The context with the first `kept` selected blocks and the size warning.
CurrentContext cut_selection(const CurrentContext& context, std::uint64_t kept, std::uint64_t total,
                             bool over_budget);

}  // namespace quillmap::tools::get_current
