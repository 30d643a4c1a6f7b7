// The blocks that link to a topic page, grouped by the page they sit on and ranked so that the
// pages that link most come first. Groups come from Logseq's own linked references of a lone
// page, or are made here from the flat rows of the Datalog query used for a page with aliases.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "resolve/alias.hpp"
#include "result.hpp"

namespace quillmap::tools::explore_context::references {

/// One page that links to the topic, with the linking blocks on it.
struct SourceGroup {
  std::vector<json::value> blocks;  // block objects as the answer held them
  json::value page;                 // the source page, or null when the answer gave none
};

/// A block or page as a context keeps it: as compact JSON, since a context can keep thousands of
/// which a call shows a window, and its "id", else "db/id", that cursors anchor to. The text lives
/// in the store of written texts it was kept in.
struct Kept {
  std::string_view text;  // json::write of the value
  std::optional<std::int64_t> id;
};
Kept keep(const json::value& value, json::WrittenTexts& texts);

/// A linking block with the page it sits on, both kept.
struct KeptReference {
  Kept block;
  std::string_view source_page;  // json::write of the page
};

/// A source group as the sections are made from it, once its answer is read: what it is ranked
/// by, a row for each block that has a page, and the pages that can be related pages.
struct KeptGroup {
  std::string name;        // the page's "name" (as `value_text`), else its first block's page's
  std::int64_t id = 0;     // the "id" of the same page, when a whole number
  std::size_t blocks = 0;  // with a page or not
  std::vector<KeptReference> references;  // in block order
  std::vector<Kept> pages;                // each object page with an id, once, in block order
};

/// The group of `blocks` on `page` (null when the answer gave none), kept in `texts`. The blocks
/// that sit on the group's own page share one text of it.
KeptGroup keep_group(std::span<const json::value> blocks, const json::value& page,
                     json::WrittenTexts& texts);

/// What a group reads of its own page, which names and ranks it unless its first block's page
/// must.
struct GroupPage {
  bool given = false;               // false when the answer gave null
  bool has_members = false;         // an object with at least one member
  std::optional<std::string> name;  // "name" as `value_text` gives it, when there and not null
  std::optional<std::int64_t> id;   // "id" when there and not null: its whole number, else 0
  std::optional<std::int64_t> entity_id;  // "id", else "db/id", when a whole number
  std::string_view text;                  // json::write of the page, kept, when given
};

/// A block of a group as it was read, kept, with its "page" member (null when it has none, or
/// when the group's page names the group).
struct BlockOnPage {
  Kept block;
  json::value page;
};

/// `keep_group` of blocks read as they came, on the group's own page as it was read: the same
/// group.
KeptGroup keep_group(std::span<const BlockOnPage> blocks, const GroupPage& page,
                     json::WrittenTexts& texts);

/// Kept groups with the store of their texts.
struct KeptGroups {
  json::WrittenTexts texts;
  std::vector<KeptGroup> groups;
};

/// The linking blocks grouped by the id of their page ("id" only), in the order the pages are
/// first met. Blocks are camelCased, carry their group's page object, replace an earlier block
/// of the same id in its place, and end up in ascending id order. Null entries and blocks
/// without a usable page id are dropped.
std::vector<SourceGroup> group_by_source_page(std::vector<json::value> blocks);

/// Page name by the one name order, then page id, smaller first.
std::strong_ordering by_page_name_then_id(const SourceGroup& a, const SourceGroup& b);

/// The groups with most blocks first; ties by page name, then page id (a page missing from the
/// group is taken from its first block). Stable.
std::vector<KeptGroup> rank_backlinks(std::vector<KeptGroup> groups);

/// A string's own characters, else the value's compact JSON ("null" for null).
std::string value_text(const json::value& value);

/// The source groups of the page whose lower-case name is `page_name` and whose alias group is
/// `group`, kept: by Datalog over every page of a group of two or more (sorted by name then id),
/// else Logseq's linked references of the name. Nothing when Logseq gave no answer.
boost::asio::awaitable<Result<std::optional<KeptGroups>, errors::ToolError>> backlinks(
    std::string page_name, resolve::alias::AliasSet group, const client::LogseqClient& client);

}  // namespace quillmap::tools::explore_context::references
