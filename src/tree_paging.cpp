#include "tree_paging.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "block_budget.hpp"
#include "markdown_measure.hpp"
#include "meta.hpp"
#include "text.hpp"

namespace quillmap::tree_paging {
namespace {

using block_budget::children_of;
using paging::Cut;

// Whether the memory was named: the default memory stands for none.
bool names_memory(const json::storage_ptr& storage) {
  return storage.get() != json::storage_ptr().get();
}

cursor::Anchor anchor_of(const json::object* object) {
  if (object != nullptr) {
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

// Recursion follows the nesting of the tree, which every tree's maker cuts at
// block_tree::kMaxLevel.
void add_nodes(const json::array& blocks, std::vector<const json::object*>& nodes) {
  for (const json::value& block : blocks) {
    const json::object* object = block.if_object();
    nodes.push_back(object);
    if (object != nullptr) {
      if (const json::array* children = children_of(*object)) add_nodes(*children, nodes);
    }
  }
}

// A copy of the root in `storage`, member by member, with the window in place of its "children"
// (when it has them) and without "resolvedFrom" unless asked: how the page was found is said once.
json::object with_window(const json::object& root, json::array window, bool keep_resolved_from,
                         const json::storage_ptr& storage = {}) {
  json::object body(storage);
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

// Whether the block before the cursor's index is its anchor block, as when the tree is the one the
// cursor was made from; the tree holds that block.
bool at_anchor(const Tree& tree, const Resume& resume) {
  return resume.at >= 1 && resume.at <= tree.size() &&
         tree.anchor(resume.at - 1) == resume.cursor.anchor;
}

// Where a resumed call starts, and whether the tree changed since the page before: right after
// the anchor block when it is still at the cursor's place; else right after it wherever it is
// now; else at the cursor's index, which may now skip or repeat a block.
void place(View& view, const Resume& resume) {
  const Tree& tree = *view.tree;
  const std::uint64_t total = tree.size();
  const cursor::Anchor& anchor = resume.cursor.anchor;
  if (at_anchor(tree, resume)) {
    view.start = resume.at;
    return;
  }
  for (std::uint64_t index = 0; index < total; ++index) {
    if (tree.anchor(index) == anchor) {
      view.start = index + 1;
      view.stale = false;
      return;
    }
  }
  view.start = std::min<std::uint64_t>(resume.at, total);
  view.stale = true;
}

// The blocks from the view's start to the end of the tree.
std::uint64_t blocks_left(const View& view) {
  const std::uint64_t total = view.tree->size();
  return view.start < total ? total - view.start : 0;
}

// How a candidate page of `count` blocks ends when it is measured: cut to the budget unless it
// reaches the end of the tree (the final page may still say it is over the budget alone).
std::optional<Cut> measured_cut(const View& view, std::uint64_t count) {
  if (view.start + count < view.tree->size()) return Cut::Budget;
  return std::nullopt;
}

// Where the window of a page of `count` blocks lies among the root's children, in their own
// depth-first numbering: a block root is the first block of its first page.
struct WindowPlace {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};

WindowPlace window_place(const View& view, std::uint64_t count) {
  if (!view.tree->root_is_block) return {view.start, count};
  if (view.start == 0) return {0, count == 0 ? 0 : count - 1};
  return {view.start - 1, count};
}

const json::array& blocks_of(const Tree& tree) {
  static const json::array kNoChildren;
  const json::array* children = children_of(tree.root);
  return children ? *children : kNoChildren;
}

// The next cursor of the page of `count` blocks, made of its last block, which the tree must
// still hold.
std::optional<std::string> next_cursor_of(const View& view, std::uint64_t count,
                                          std::optional<Cut> cut) {
  if (count == 0 || !cut) return std::nullopt;
  return cursor::encode(cursor::Cursor{1,
                                       view.caller.tool,
                                       view.args,
                                       {cursor::Position::Index{view.start + count}},
                                       view.tree->anchor(view.start + count - 1),
                                       view.key});
}

// The page of `count` blocks with `window` for its blocks and `next_cursor` (next_cursor_of),
// built in the window's memory. `root_children_cut` says whether a block root on its first page
// lost some of its children, which the window alone cannot tell when it stands empty for
// measuring.
// The warnings the page of `count` blocks adds to those the tree came with.
std::vector<meta::Warning> fresh_warnings(const View& view, std::uint64_t count,
                                          std::optional<Cut> cut, bool next_cursor) {
  std::vector<meta::Warning> fresh;
  if (view.stale) fresh.push_back(paging::stale_warning(*view.stale, "blocks"));
  if (cut) {
    fresh.push_back(paging::paged_warning(paging::ListPage{
        std::nullopt, "blocks_truncated",
        view.caller.block ? "blocks (the block and its descendants, in document order)"
                          : "blocks of the page (nested ones counted, in page order)",
        note_of(view.caller), view.start, count, view.tree->size(), next_cursor, *cut}));
  }
  return fresh;
}

json::object page_with(const View& view, std::uint64_t count, std::optional<Cut> cut,
                       json::array window, bool root_children_cut,
                       std::optional<std::string> next_cursor) {
  const json::storage_ptr storage = window.storage();
  const Tree& t = *view.tree;
  std::vector<meta::Warning> fresh = fresh_warnings(view, count, cut, next_cursor.has_value());

  json::object body(storage);
  if (!t.root_is_block) {
    body = with_window(t.root, std::move(window), view.first_page, storage);
  } else if (view.start == 0) {
    // The root block is the page's first block; the window holds the rest below it.
    body = with_window(t.root, std::move(window), true, storage);
    if (root_children_cut) body["childrenTruncated"] = true;
  } else {
    if (const json::value* uuid = t.root.if_contains("uuid")) body["uuid"] = *uuid;
    body["continued"] = true;
    body["children"] = std::move(window);
  }

  if (t.had_meta || next_cursor || !t.warnings.empty() || !fresh.empty()) {
    bool has_more = next_cursor.has_value();
    json::array warnings(storage);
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

constexpr std::uint32_t kOutside = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// The window's blocks, walked depth-first from its first block as far as a question needs,
// each measured once; the sums over them answer for any count.
struct PageSizes::State {
  // One list being walked: the block at `next` is the next to measure.
  struct Level {
    const json::array* list;
    std::size_t next = 0;
    std::uint32_t parent = kOutside;  // the measured block whose children these are
    std::uint64_t depth = 0;          // the sizer's depth of the list's blocks
    std::size_t ancestors = 0;        // entries here name path[0, ancestors)
  };
  // One measured block.
  struct Measured {
    std::int64_t own = 0;  // Sizer::block
    std::int64_t cut = 0;  // Sizer::cut, for a block with children
    std::uint32_t parent = kOutside;
    bool last = false;  // last of its parent's children
    bool has_children = false;
  };

  State(const View& view, Sizer sizer)
      : view(view), sizer(std::move(sizer)), blocks(blocks_of(*view.tree)) {
    if (view.tree->root_is_block && view.start == 0) {
      root = json::value(with_window(view.tree->root, {}, true));
    }
    locate(window_place(view, 0).start - view.tree->skipped);
  }

  // The count as View::result takes it, and the number of window blocks it shows.
  std::uint64_t window_count(std::uint64_t& count) const {
    count = std::min(count, blocks_left(view));
    return window_place(view, count).count;
  }

  // Finds the window's first block as block_budget::slice_blocks does, keeping the blocks
  // above it, which its entries name as ancestors.
  void locate(std::uint64_t start) {
    levels.push_back({&blocks});
    std::uint64_t index = 0;
    while (true) {
      Level& level = levels.back();
      if (level.next == level.list->size()) {
        levels.clear();  // the window starts past the last block
        return;
      }
      const json::value& block = (*level.list)[level.next];
      const json::array* children = block.is_object() ? children_of(block.get_object()) : nullptr;
      const std::uint64_t size = 1 + (children ? block_budget::count_blocks(*children) : 0);
      if (start >= index + size) {
        index += size;
        ++level.next;
      } else if (index < start) {
        // Below the window's first block's ancestors, the walk goes on with their next siblings.
        ++index;
        ++level.next;
        path.push_back(&block.get_object());
        levels.push_back({children, 0, kOutside, 0, path.size()});
      } else {
        return;
      }
    }
  }

  // Measures the next block of the window; false when none is left.
  bool measure_next() {
    while (!levels.empty() && levels.back().next == levels.back().list->size()) levels.pop_back();
    if (levels.empty()) return false;
    Level& level = levels.back();
    const auto index = static_cast<std::uint32_t>(measured.size());
    const json::value& block = (*level.list)[level.next];
    const json::array* children = block.is_object() ? children_of(block.get_object()) : nullptr;
    std::span<const json::object* const> ancestors;
    if (level.parent == kOutside) ancestors = std::span(path).first(level.ancestors);
    const bool has_children = children && !children->empty();
    const bool first = index == 0 || (level.parent != kOutside && level.next == 0);

    const bool shelled =
        !ancestors.empty() || (has_children && !sizer.own_members_only && !sizer.measures_shells);
    json::value copy;
    if (shelled) copy = block_budget::shell_of(block, ancestors, false);
    const json::value& shell = shelled ? copy : block;
    const json::value* above = root ? &*root : nullptr;
    const PlacedBlock plain{shell, level.depth, first, above};
    Measured m{sizer.block(plain), 0, level.parent, level.next + 1 == level.list->size(),
               has_children};
    if (has_children && sizer.cut) {
      if (sizer.measures_shells) {
        m.cut = sizer.cut(plain, plain);
      } else {
        const json::value marked = block_budget::shell_of(block, ancestors, true);
        m.cut = sizer.cut(plain, PlacedBlock{marked, level.depth, first, above});
      }
    }
    measured.push_back(m);
    own_sums.push_back(own_sums.back() + m.own);
    floor_sums.push_back(floor_sums.back() + std::min(m.own, m.own + m.cut));

    const std::uint64_t depth = level.depth;
    ++level.next;  // `level` is not used past the push below
    if (has_children) levels.push_back({children, 0, index, depth + 1, 0});
    return true;
  }

  // What the cuts add to the window that ends with block `last`: the block itself loses its
  // children, and each block above it in the window whose child on the way down is not its
  // last child loses the ones after.
  std::int64_t cuts_ending_at(std::uint32_t last) const {
    std::int64_t sum = measured[last].has_children ? measured[last].cut : 0;
    for (std::uint32_t child = last, up = measured[last].parent; up != kOutside;
         child = up, up = measured[up].parent) {
      if (!measured[child].last) sum += measured[up].cut;
    }
    return sum;
  }

  // Whether the window of a block root's first page leaves out some of the root's children:
  // it does unless it reaches the root's last child.
  bool root_children_cut(std::uint64_t window_count) {
    if (blocks.empty()) return false;
    // The root's last child lies past the blocks held, which the window does not pass.
    if (view.tree->after > 0) return true;
    if (!last_top_index) {
      const json::value& last = blocks.back();
      const json::array* children = last.is_object() ? children_of(last.get_object()) : nullptr;
      const std::uint64_t below = children ? block_budget::count_blocks(*children) : 0;
      // The root's children and their descendants are all the nodes but the root.
      last_top_index = view.tree->size() - 1 - (1 + below);
    }
    return window_count <= *last_top_index;
  }

  // The page of `count` blocks with an empty window as the sizer's window reads it, and its size
  // as the sizer's frame. The page lies in the state, until the next frame is made.
  struct Frame {
    const json::object* page = nullptr;
    std::int64_t size = 0;
  };
  // Once a page of its kind was measured, a sizer that writes the meta texts as they are sizes
  // the page by those texts alone, and its window reads the page of its kind measured.
  Frame frame_of(std::uint64_t count) {
    const WindowPlace window = window_place(view, count);
    const bool root_cut =
        view.tree->root_is_block && view.start == 0 && root_children_cut(window.count);
    const std::optional<Cut> cut = measured_cut(view, count);
    std::optional<std::string> next_cursor = next_cursor_of(view, count, cut);
    if (!sizer.frame_writes_meta_texts) {
      last_frame = page_with(view, count, cut, {}, root_cut, std::move(next_cursor));
      return {&last_frame, static_cast<std::int64_t>(sizer.frame(last_frame))};
    }
    MeasuredFrame& measured = cut ? (root_cut ? frames[0] : frames[1]) : frames[2 + root_cut];
    std::uint64_t texts = 0;
    if (measured.size) {
      texts =
          meta_text_chars(next_cursor, fresh_warnings(view, count, cut, next_cursor.has_value()));
    } else {
      measured.page = page_with(view, count, cut, {}, root_cut, std::move(next_cursor));
      texts = meta_text_chars(measured.page);
      measured.texts = texts;
      measured.size = static_cast<std::int64_t>(sizer.frame(measured.page));
    }
    return {&measured.page, *measured.size + static_cast<std::int64_t>(texts) -
                                static_cast<std::int64_t>(measured.texts)};
  }

  // The characters of a page's warning messages and next cursor.
  static std::uint64_t meta_text_chars(const json::object& page) {
    std::uint64_t chars = 0;
    if (const json::value* next = page.if_contains("nextCursor"); next && next->is_string()) {
      chars += text::count_chars(next->get_string());
    }
    if (const json::value* warnings = page.if_contains("warnings");
        warnings && warnings->is_array()) {
      for (const json::value& warning : warnings->get_array()) {
        chars += message_chars(warning);
      }
    }
    return chars;
  }

  // The same of the page that page_with makes of these, without making it: its warnings are the
  // tree's and the fresh ones, and it has its meta texts only when it has some of them.
  std::uint64_t meta_text_chars(const std::optional<std::string>& next_cursor,
                                const std::vector<meta::Warning>& fresh) const {
    std::uint64_t chars = next_cursor ? text::count_chars(*next_cursor) : 0;
    for (const json::value& kept : view.tree->warnings) chars += message_chars(kept);
    for (const meta::Warning& warning : fresh) chars += text::count_chars(warning.message);
    return chars;
  }

  // The characters of a warning's "message" text; none for another value.
  static std::uint64_t message_chars(const json::value& warning) {
    const json::value* message =
        warning.is_object() ? warning.get_object().if_contains("message") : nullptr;
    return message && message->is_string() ? text::count_chars(message->get_string()) : 0;
  }

  // The exact size once the window's blocks are measured.
  std::int64_t measured_size(const json::object& page, std::int64_t frame,
                             std::uint64_t window_count) const {
    if (sizer.window) return frame + sizer.window(page, window_count);
    if (window_count == 0) return frame;
    const auto last = static_cast<std::uint32_t>(window_count - 1);
    return frame + own_sums[window_count] + cuts_ending_at(last);
  }

  const View& view;
  Sizer sizer;
  const json::array& blocks;
  std::vector<Level> levels;
  std::vector<const json::object*> path;  // the blocks above the window's first block
  std::vector<Measured> measured;
  std::vector<std::int64_t> own_sums{0};    // own_sums[i]: Sizer::block over measured[0, i)
  std::vector<std::int64_t> floor_sums{0};  // the least each of them may add, summed
  std::optional<std::uint64_t> last_top_index;
  std::optional<json::value> root;  // PlacedBlock::root
  // The frame measured whole of each kind of page (see Sizer::frame_writes_meta_texts): cut with
  // the root's children cut, cut without, and not cut without and with.
  struct MeasuredFrame {
    json::object page;
    std::uint64_t texts = 0;  // meta_text_chars of its page
    std::optional<std::int64_t> size;
  };
  MeasuredFrame frames[4];
  json::object last_frame;  // made for a sizer that does not write the meta texts as they are
};

PageSizes::PageSizes(const View& view, Sizer sizer)
    : state_(std::make_unique<State>(view, std::move(sizer))) {}
PageSizes::PageSizes(PageSizes&&) noexcept = default;
PageSizes::~PageSizes() = default;

std::uint64_t PageSizes::of(std::uint64_t count) {
  State& s = *state_;
  const std::uint64_t window_count = s.window_count(count);
  while (s.measured.size() < window_count && s.measure_next()) {
  }
  const State::Frame frame = s.frame_of(count);
  const std::int64_t size = s.measured_size(*frame.page, frame.size, window_count);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool PageSizes::fits(std::uint64_t count, std::uint64_t budget) {
  State& s = *state_;
  const std::uint64_t window_count = s.window_count(count);
  if (s.view.start + count > s.view.tree->held_end()) return false;
  const State::Frame measured_frame = s.frame_of(count);
  const json::object& page = *measured_frame.page;
  const std::int64_t frame = measured_frame.size;
  const auto limit = static_cast<std::int64_t>(budget);
  const auto give_back = static_cast<std::int64_t>(s.sizer.give_back);
  // Blocks past those measured add at least nothing (less what they may give back), so the
  // page is over the budget once the blocks measured so far already take it over.
  while (s.measured.size() < window_count) {
    if (frame + s.floor_sums.back() - give_back > limit) return false;
    if (!s.measure_next()) break;
  }
  return s.measured_size(page, frame, window_count) <= limit;
}

paging::Fit fit(const View& view, Sizer sizer) {
  const std::uint64_t left = blocks_left(view);
  PageSizes sizes(view, std::move(sizer));
  return paging::fit(left, left, [&sizes](std::uint64_t count) {
    return sizes.fits(count, paging::kResultBudget);
  });
}

paging::Fit fit_by_rendering(const View& view,
                             const std::function<std::uint64_t(const json::object&)>& size) {
  const std::uint64_t left = blocks_left(view);
  return paging::fit(left, left, [&](std::uint64_t count) {
    return size(view.result(count, measured_cut(view, count))) <= paging::kResultBudget;
  });
}

namespace {

// The characters of json::write's text of the block's shell (block_budget::shell_of, without a
// cut), measured on the block itself: a non-empty "children" counts as the "[]" it is emptied to.
std::int64_t shell_chars(const json::value& block) {
  const json::object* object = block.if_object();
  const json::array* children = object != nullptr ? children_of(*object) : nullptr;
  if (children == nullptr || children->empty()) {
    return static_cast<std::int64_t>(json::written_chars(block));
  }
  // The braces, and the commas between the members.
  std::size_t chars = 2 + object->size() - 1;
  for (const auto& member : *object) {
    chars += json::quoted_chars(member.key()) + 1;
    chars += member.value().if_array() == children ? 2 : json::written_chars(member.value());
  }
  return static_cast<std::int64_t>(chars);
}

// What "childrenTruncated": true changes in the shell of a block with children: it takes the
// place of a member of that key, or comes last, after a comma.
std::int64_t cut_chars(const json::value& shell) {
  constexpr std::int64_t kTrue = 4;
  const json::value* had = shell.get_object().if_contains("childrenTruncated");
  if (had != nullptr) return kTrue - static_cast<std::int64_t>(json::written_chars(*had));
  // The comma, the quoted key, the colon and the value.
  constexpr std::int64_t kMember = 1 + 19 + 1 + kTrue;
  return kMember;
}

}  // namespace

Sizer json_sizer() {
  Sizer sizer{
      [](const json::object& frame) -> std::uint64_t { return json::written_chars(frame); },
      [](const PlacedBlock& block) { return shell_chars(block.shell) + (block.first ? 0 : 1); },
      [](const PlacedBlock& plain, const PlacedBlock&) { return cut_chars(plain.shell); }};
  sizer.frame_writes_meta_texts = true;
  sizer.measures_shells = true;
  return sizer;
}

namespace {

// The input's object, moved out with the memory it lives in (assigning it to an object of other
// memory would copy it whole), which leaves the input an empty object; an empty object for any
// other input.
json::object take_object(json::value& input) {
  json::object* object = input.if_object();
  return object != nullptr ? std::move(*object) : json::object();
}

}  // namespace

BuildBound build_bound(bool first_page, bool markdown, bool block_root) {
  if (!first_page) return {};
  if (markdown) {
    return {paging::kResultBudget, block_root ? markdown_measure::least_of_written_below
                                              : markdown_measure::least_of_written};
  }
  return {kFirstPageChars, nullptr};
}

Tree::Tree(json::value input, bool root_is_block_in, std::unique_ptr<arena::Arena> memory_in)
    : memory(std::move(memory_in)), root(take_object(input)), root_is_block(root_is_block_in) {
  if (!input.is_object()) return;
  bool had_has_more = false;
  if (const auto found = root.find("hasMore"); found != root.end()) {
    had_has_more = true;
    root.erase(found);
  }
  if (const auto found = root.find("warnings"); found != root.end()) {
    json::value removed = std::move(found->value());
    root.erase(found);
    if (json::array* list = removed.if_array()) {
      warnings.assign(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    }
  }
  had_meta = had_has_more || !warnings.empty();
  if (root_is_block) nodes.push_back(nullptr);
  if (const json::array* children = children_of(root)) add_nodes(*children, nodes);
}

cursor::Anchor Tree::anchor(std::size_t index) const {
  return anchor_of(root_is_block && index == 0 ? &root : nodes[index - skipped]);
}

Kept::Kept(const Tree& tree) : root_is_block_(tree.root_is_block), had_meta_(tree.had_meta) {
  // Copied into the program's own memory: the tree's arena is dropped with the call.
  warnings_.reserve(tree.warnings.size());
  for (const json::value& warning : tree.warnings) {
    warnings_.emplace_back(warning, boost::json::storage_ptr());
  }
  head_.reserve(tree.root.size());
  std::uint64_t tops_size = 0;
  for (const auto& member : tree.root) {
    const json::array* blocks = member.key() == "children" ? member.value().if_array() : nullptr;
    if (blocks == nullptr) {
      head_.emplace(member.key(), member.value());
      continue;
    }
    head_.emplace(member.key(), json::array());
    tops_.reserve(blocks->size());
    const std::span<const std::string_view> read = tree.written.items;
    const bool given = read.size() == blocks->size() && tree.written.store;
    if (given) read_ = tree.written.store;
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      const json::value& block = (*blocks)[i];
      const std::string_view text = given && !read[i].empty() ? read[i] : texts_.add(block);
      tops_.push_back({text, block_budget::count_block(block)});
      tops_size += text.size();
    }
    if (!tree.unbuilt.empty()) read_ = tree.written.store;
    for (const TextBlock& block : tree.unbuilt) {
      tops_.push_back({block.text, block.blocks});
      tops_size += block.text.size();
    }
  }
  // The emptied list's "[]" grows by the texts and the commas between them.
  written_ = json::written_size(head_) + tops_size + (tops_.empty() ? 0 : tops_.size() - 1);
}

Tree Kept::tree_from(std::uint64_t index, std::uint64_t bytes, json::storage_ptr storage) const {
  std::size_t first = 0;
  std::uint64_t skipped = 0;
  if (!root_is_block_ || index > 0) {
    // The index among the root's children and their descendants.
    const std::uint64_t below = root_is_block_ ? index - 1 : index;
    while (first < tops_.size() && below >= skipped + tops_[first].blocks) {
      skipped += tops_[first].blocks;
      ++first;
    }
    if (first == tops_.size()) {
      first = 0;
      skipped = 0;
    }
  }
  std::size_t end = first == tops_.size() ? first : first + 1;
  for (std::uint64_t read = 0; end < tops_.size() && read < bytes; ++end) {
    read += tops_[end].text.size();
  }
  std::uint64_t after = 0;
  for (std::size_t i = end; i < tops_.size(); ++i) after += tops_[i].blocks;

  std::unique_ptr<arena::Arena> memory;
  if (!names_memory(storage)) {
    memory = std::make_unique<arena::Arena>();
    storage = memory->storage();
  }
  json::object root(head_, storage);
  std::vector<std::string_view> texts;
  if (json::value* children = root.if_contains("children"); children && children->is_array()) {
    texts.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) texts.push_back(tops_[i].text);
    *children = json::read_written(texts, storage);
  }
  Tree tree(json::value(std::move(root)), root_is_block_, std::move(memory));
  tree.written.items = std::move(texts);
  tree.warnings = warnings_;
  tree.had_meta = had_meta_;
  tree.skipped = skipped;
  tree.after = after;
  return tree;
}

void Kept::read_more(Tree& tree, std::uint64_t bytes) const {
  json::value* held = tree.root.if_contains("children");
  if (held == nullptr || !held->is_array()) return;
  json::array& blocks = held->get_array();
  std::size_t first = 0;
  for (std::uint64_t skipped = 0; first < tops_.size() && skipped < tree.skipped; ++first) {
    skipped += tops_[first].blocks;
  }
  const std::size_t held_end = std::min(first + blocks.size(), tops_.size());
  std::size_t end = held_end;
  for (std::uint64_t read = 0; end < tops_.size() && read < bytes; ++end) {
    read += tops_[end].text.size();
  }
  std::vector<std::string_view> texts;
  texts.reserve(end - first);
  for (std::size_t i = first; i < end; ++i) texts.push_back(tops_[i].text);
  json::array more =
      json::read_written(std::span(texts).subspan(held_end - first), tree.root.storage());
  blocks.reserve(blocks.size() + more.size());
  for (json::value& block : more) blocks.push_back(std::move(block));
  // Growing the list moved its blocks: the nodes are found again.
  tree.nodes.clear();
  if (tree.root_is_block) tree.nodes.push_back(nullptr);
  add_nodes(blocks, tree.nodes);
  tree.written = {std::move(texts), nullptr};
  tree.unbuilt.clear();
  tree.after = 0;
  for (std::size_t i = end; i < tops_.size(); ++i) tree.after += tops_[i].blocks;
}

std::uint64_t Kept::weight() const {
  return snapshots::weight_of(written_);
}

bool Kept::same_pages(const Kept& other) const {
  return paging::same_parts(*this, other, &Kept::written_, &Kept::root_is_block_, &Kept::had_meta_,
                            &Kept::tops_, &Kept::head_, &Kept::warnings_);
}

Result<Resume, errors::ToolError> Resume::read(std::string_view token, std::string_view tool) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, tool));
  QM_TRY(const cursor::Position::Index index,
         cursor::position_as<cursor::Position::Index>(decoded, token, tool,
                                                      "its position is not one block"));
  return Resume{std::move(decoded), std::string(token), index.at};
}

namespace {

// The texts of the blocks of `blocks`, whose texts are `texts`, that begin within the window of
// `count` blocks from depth-first index `start`, in order: those that the window holds whole
// (with all their descendants), and an empty view for one it cuts. They are the window's last
// items, after the blocks it starts below, and are carried into it unchanged when whole.
std::vector<std::string_view> begun_texts(const json::array& blocks,
                                          std::span<const std::string_view> texts,
                                          std::uint64_t start, std::uint64_t count) {
  std::vector<std::string_view> begun;
  if (texts.size() != blocks.size()) return begun;
  std::uint64_t index = 0;
  for (std::size_t i = 0; i < blocks.size() && index < start + count; ++i) {
    const std::uint64_t size = block_budget::count_block(blocks[i]);
    if (index >= start) begun.push_back(index + size <= start + count ? texts[i] : "");
    index += size;
  }
  return begun;
}

// View::result, its blocks copied out of the view's tree; or, given `taken`, the view's tree
// itself, moved out of it, with the texts of the window's blocks shown whole in `texts`.
json::object page_of(const View& view, std::uint64_t count, std::optional<paging::Cut> cut,
                     json::storage_ptr storage, Tree* taken,
                     std::vector<std::string_view>* texts = nullptr) {
  const Tree& tree = *view.tree;
  count = std::min(count, blocks_left(view));
  const WindowPlace place = window_place(view, count);
  const json::array& blocks = blocks_of(tree);
  // Made before the window, whose blocks may be moved out of the tree.
  std::optional<std::string> next_cursor = next_cursor_of(view, count, cut);
  const std::uint64_t start = place.start - tree.skipped;
  json::array* children = taken != nullptr ? children_of(taken->root) : nullptr;
  // Found before the window's blocks are moved out of the tree.
  std::vector<std::string_view> begun;
  if (texts != nullptr) begun = begun_texts(blocks, tree.written.items, start, place.count);
  json::array window =
      children != nullptr
          ? block_budget::take_slice(*children, start, place.count, std::move(storage))
          : block_budget::slice_blocks(blocks, start, place.count, std::move(storage));
  if (texts != nullptr && begun.size() <= window.size()) {
    texts->assign(window.size() - begun.size(), std::string_view());
    texts->insert(texts->end(), begun.begin(), begun.end());
  }
  const bool root_children_cut = window.size() < blocks.size() || tree.after > 0;
  return page_with(view, count, cut, std::move(window), root_children_cut, std::move(next_cursor));
}

// The tree kept for later pages, or an equal one the store keeps already (see paging::kept_once).
std::shared_ptr<const Kept> kept_once(snapshots::Snapshots& store, const Tree& tree,
                                      const json::object& args, snapshots::Instant now) {
  return paging::kept_once(store, std::make_shared<const Kept>(tree), args, now);
}

}  // namespace

json::object View::result(std::uint64_t count, std::optional<paging::Cut> cut,
                          json::storage_ptr storage) const {
  return page_of(*this, count, cut, std::move(storage), nullptr);
}

std::string write(const json::object& result, std::span<const std::string_view> children) {
  std::string out;
  const json::value* list = result.if_contains("children");
  if (list != nullptr && list->is_array()) {
    json::write_to(out, result, list->get_array(), children);
  } else {
    json::write_to(out, result);
  }
  return out;
}

boost::asio::awaitable<Result<Page, errors::ToolError>> read_page(
    snapshots::Snapshots& store, std::optional<Resume> resume, json::object args, Caller caller,
    bool root_is_block, Reader reader, SizerMaker sizer, snapshots::Instant now,
    json::storage_ptr memory) {
  std::optional<snapshots::SnapshotKey> key;
  if (resume) key = resume->cursor.snapshot;
  snapshots::Listing<Kept> listing = paging::kept_listing<Kept>(store, key, args, now);
  // The tree is read into the page's memory, so that the page's blocks are moved out of it
  // rather than copied (into memory of its own when the caller names none): what the store
  // keeps is written out of it first.
  std::shared_ptr<Tree> tree;
  // A kept tree is read back from the anchor block's top-level block on, which holds the page
  // that resumes after it: whole blocks up to twice the budget's length of JSON after that one
  // hold most pages (a Markdown page, six times the budget's length), and a page that takes
  // every block held is fitted again over the rest.
  const std::uint64_t from = resume && resume->at > 0 ? resume->at - 1 : 0;
  constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t ahead = caller.markdown ? kMarkdownReadAhead : kReadAhead;
  if (listing.data) {
    tree = std::make_shared<Tree>(listing.data->tree_from(from, ahead, memory));
    // An anchor out of its place is looked for in the whole tree.
    if (!at_anchor(*tree, *resume) && tree->nodes.size() < tree->size()) {
      tree = std::make_shared<Tree>(listing.data->tree_from(0, kWhole, memory));
    }
  } else {
    std::unique_ptr<arena::Arena> own;
    json::storage_ptr into = memory;
    if (!names_memory(memory)) {
      own = std::make_unique<arena::Arena>();
      into = own->storage();
    }
    QM_CO_TRY(Input input, co_await reader(into));
    Tree read(std::move(input.tree), root_is_block, std::move(own));
    read.written = std::move(input.children);
    read.unbuilt = std::move(input.unbuilt);
    for (const TextBlock& block : read.unbuilt) read.after += block.blocks;
    tree = std::make_shared<Tree>(std::move(read));
    listing.key = store.reserve();
    // Kept at once, so that a page reaching the blocks read as texts builds them from it.
    if (!tree->unbuilt.empty()) listing.data = kept_once(store, *tree, args, now);
  }

  View view{listing.key,        0, std::move(caller), tree, std::move(args), std::nullopt,
            !resume.has_value()};
  if (resume) place(view, *resume);
  paging::Fit page = fit(view, sizer());
  while (tree->after > 0 && view.start + page.count >= tree->held_end()) {
    listing.data->read_more(*tree, ahead);
    page = fit(view, sizer());
  }
  if (page.cut && page.count > 0 && !listing.from_store) {
    if (!listing.data) listing.data = kept_once(store, *view.tree, view.args, now);
    store.store(listing, view.args, listing.data->weight(), now);
  }
  // The last use of the tree: the page's blocks are taken out of it.
  std::vector<std::string_view> children;
  json::object result =
      page_of(view, page.count, page.cut, std::move(memory), tree.get(), &children);
  // A tree read back from the kept one views its texts there. The result is moved, not assigned:
  // assigned to an object of the default memory, it would be copied out of the page's.
  std::shared_ptr<const void> texts = tree->written.store;
  if (!texts) texts = listing.data;
  const std::uint64_t window = window_place(view, std::min(page.count, blocks_left(view))).count;
  co_return Page{std::move(result), std::move(children), std::move(texts), window};
}

}  // namespace quillmap::tree_paging
