#include "tree_paging.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "block_budget.hpp"
#include "meta.hpp"

namespace quillmap::tree_paging {
namespace {

using paging::Cut;

cursor::Anchor anchor_of(const json::value& block) {
  if (const json::object* object = block.if_object()) {
    const json::value* uuid = object->if_contains("uuid");
    if (uuid && uuid->is_string()) return {std::string(uuid->get_string())};
    const json::value* id = object->if_contains("id");
    if (id && id->is_int64()) return {id->get_int64()};
    if (id && id->is_uint64() &&
        id->get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      return {static_cast<std::int64_t>(id->get_uint64())};
    }
  }
  return {std::string()};
}

const json::array* children_of(const json::object& block) {
  const json::value* children = block.if_contains("children");
  return children && children->is_array() ? &children->get_array() : nullptr;
}

// Recursion follows the nesting of the tree, which Logseq's answers bound (the client refuses
// JSON nested deeper than 127 levels).
void add_nodes(const json::array& blocks, std::vector<cursor::Anchor>& nodes) {
  for (const json::value& block : blocks) {
    nodes.push_back(anchor_of(block));
    if (const json::object* object = block.if_object()) {
      if (const json::array* children = children_of(*object)) add_nodes(*children, nodes);
    }
  }
}

// A copy of the root, member by member, with the window in place of its "children" (when it
// has them) and without "resolvedFrom" unless asked: how the page was found is said once.
json::object with_window(const json::object& root, json::array window, bool keep_resolved_from) {
  json::object body;
  body.reserve(root.size());
  for (const auto& member : root) {
    if (member.key() == "resolvedFrom" && !keep_resolved_from) continue;
    if (member.key() == "children") {
      body.emplace(member.key(), std::move(window));
    } else {
      body.emplace(member.key(), member.value());
    }
  }
  return body;
}

std::string note_of(const Caller& caller) {
  std::string note = caller.markdown
                         ? "The last blocks are left out, and the last blocks kept may have lost "
                           "some of their children."
                         : "The last blocks are left out, and a block marked childrenTruncated "
                           "lost some of its children.";
  note += ' ';
  if (caller.markdown) {
    note +=
        "The next page continues from there: a block that sits under another block has an "
        "[under: ...] line naming it.";
  } else if (caller.block) {
    note +=
        "The next page starts with them, directly under the block (continued: true): a "
        "block that sits under another block names it in ancestors.";
  } else {
    note +=
        "The next page starts with them: its blocks that sit under another block name it in "
        "ancestors.";
  }
  note += ' ';
  note += caller.block
              ? "To read less, read a block below this one with logseq_get_block and "
                "include_children, or find blocks by their text with logseq_find_blocks."
              : "To read less, list the top-level blocks with detail \"outline\" and read one "
                "with logseq_get_block and include_children.";
  return note;
}

// Where a resumed call starts, and whether the tree changed since the page before: right after
// the anchor block when it is still at the cursor's place; else right after it wherever it is
// now; else at the cursor's index, which may now skip or repeat a block.
void place(View& view, const Resume& resume) {
  const std::vector<cursor::Anchor>& nodes = view.tree->nodes;
  const cursor::Anchor& anchor = resume.cursor.anchor;
  if (resume.at >= 1 && resume.at <= nodes.size() && nodes[resume.at - 1] == anchor) {
    view.start = resume.at;
    return;
  }
  const auto found = std::find(nodes.begin(), nodes.end(), anchor);
  if (found != nodes.end()) {
    view.start = static_cast<std::uint64_t>(found - nodes.begin()) + 1;
    view.stale = false;
    return;
  }
  view.start = std::min<std::uint64_t>(resume.at, nodes.size());
  view.stale = true;
}

paging::Fit fit(const View& view, const SizeProbe& probe) {
  const std::uint64_t total = view.tree->nodes.size();
  const std::uint64_t left = view.start < total ? total - view.start : 0;
  return paging::fit_to_budget(left, [&](std::uint64_t count) {
    const bool more = view.start + count < total;
    return probe(view.result(count, more ? std::optional(Cut::Budget) : std::nullopt));
  });
}

}  // namespace

Tree::Tree(json::value input, bool root_is_block_in) : root_is_block(root_is_block_in) {
  json::object* object = input.if_object();
  if (object == nullptr) return;
  bool had_has_more = false;
  if (const auto found = object->find("hasMore"); found != object->end()) {
    had_has_more = true;
    object->erase(found);
  }
  if (const auto found = object->find("warnings"); found != object->end()) {
    json::value removed = std::move(found->value());
    object->erase(found);
    if (json::array* list = removed.if_array()) {
      warnings.assign(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    }
  }
  had_meta = had_has_more || !warnings.empty();
  root = std::move(*object);
  if (root_is_block) nodes.push_back(anchor_of(root));
  if (const json::array* children = children_of(root)) add_nodes(*children, nodes);
}

std::uint64_t Tree::weight() const {
  // The length of the root's compact text, member by member, so that the tree is not copied
  // into a value just to be measured: "{", the members joined by ",", "}".
  std::uint64_t length = 2 + (root.empty() ? 0 : root.size() - 1);
  for (const auto& member : root) {
    length += json::quote(member.key()).size() + 1 + json::write(member.value()).size();
  }
  return snapshots::weight_of(length);
}

Result<Resume, errors::ToolError> Resume::read(std::string_view token, std::string_view tool) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, tool));
  const auto* index = std::get_if<cursor::Position::Index>(&decoded.position.kind);
  if (index == nullptr) {
    return err(cursor::invalid(token, tool,
                               "this is not a cursor of this tool: its position is not one block"));
  }
  const std::uint64_t at = index->at;
  return Resume{std::move(decoded), std::string(token), at};
}

json::object View::result(std::uint64_t count, std::optional<paging::Cut> cut) const {
  const Tree& t = *tree;
  const std::uint64_t total = t.nodes.size();
  count = std::min(count, start < total ? total - start : 0);

  std::optional<std::string> next_cursor;
  if (count > 0 && cut) {
    next_cursor = cursor::encode(cursor::Cursor{1,
                                                caller.tool,
                                                args,
                                                {cursor::Position::Index{start + count}},
                                                t.nodes[start + count - 1],
                                                key});
  }
  std::vector<meta::Warning> fresh;
  if (stale) fresh.push_back(paging::stale_warning(*stale, "blocks"));
  if (cut) {
    fresh.push_back(paging::paged_warning(
        paging::ListPage{std::nullopt, "blocks_truncated",
                         caller.block ? "blocks (the block and its descendants, in document order)"
                                      : "blocks of the page (nested ones counted, in page order)",
                         note_of(caller), start, count, total, next_cursor.has_value(), *cut}));
  }

  static const json::array kNoChildren;
  const json::array* children = children_of(t.root);
  const json::array& blocks = children ? *children : kNoChildren;
  json::object body;
  if (!t.root_is_block) {
    body = with_window(t.root, block_budget::slice_blocks(blocks, start, count), first_page);
  } else if (start == 0) {
    // The root block is the page's first block; the window holds the rest below it.
    json::array window = block_budget::slice_blocks(blocks, 0, count == 0 ? 0 : count - 1);
    const bool cut_below = window.size() < blocks.size();
    body = with_window(t.root, std::move(window), true);
    if (cut_below) body["childrenTruncated"] = true;
  } else {
    if (const json::value* uuid = t.root.if_contains("uuid")) body["uuid"] = *uuid;
    body["continued"] = true;
    body["children"] = block_budget::slice_blocks(blocks, start - 1, count);
  }

  if (t.had_meta || next_cursor || !t.warnings.empty() || !fresh.empty()) {
    bool has_more = next_cursor.has_value();
    json::array warnings;
    warnings.reserve(t.warnings.size() + fresh.size());
    for (const json::value& kept : t.warnings) {
      const json::object* warning = kept.if_object();
      has_more = has_more || (warning && warning->contains("howToFetchAll"));
      warnings.push_back(kept);
    }
    for (const meta::Warning& warning : fresh) warnings.push_back(warning.to_json());
    body["hasMore"] = has_more;
    if (next_cursor) body["nextCursor"] = *next_cursor;
    body["warnings"] = std::move(warnings);
  }
  return body;
}

boost::asio::awaitable<Result<json::object, errors::ToolError>> read_page(
    snapshots::Snapshots& store, std::optional<Resume> resume, json::object args, Caller caller,
    bool root_is_block, Reader reader, SizeProbe probe, snapshots::Instant now) {
  snapshots::Listing<Tree> listing;
  if (resume) {
    listing.data = store.fetch<Tree>(resume->cursor.snapshot, args, now);
    listing.key = resume->cursor.snapshot;
    listing.from_store = listing.data != nullptr;
  }
  if (!listing.data) {
    QM_CO_TRY(json::value input, co_await reader());
    listing.data = std::make_shared<const Tree>(std::move(input), root_is_block);
    listing.key = store.reserve();
  }

  View view{listing.key,        0, std::move(caller), listing.data, std::move(args), std::nullopt,
            !resume.has_value()};
  if (resume) place(view, *resume);
  const paging::Fit page = fit(view, probe);
  if (page.cut && page.count > 0) {
    store.store(listing, view.args, listing.data->weight(), now);
  }
  co_return view.result(page.count, page.cut);
}

}  // namespace quillmap::tree_paging
