// Tree paging: a block tree (a page with its blocks, or a block with the blocks below it) cut
// into pages of whole blocks in document order, each as large as fits the result budget once
// the calling tool has rendered it. The tree is kept in the snapshot store while pages remain;
// a cursor names the depth-first index of the next block and the last block shown, so that a
// tree read again after the store forgot it resumes right after that block, with a warning
// when the tree has changed.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "cursor.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "paging.hpp"
#include "result.hpp"
#include "snapshots.hpp"

namespace quillmap::tree_paging {

/// How far past the block a page starts at a tree is built, in bytes of its blocks' JSON texts:
/// whole top-level blocks up to twice the result budget's length after that block's own hold
/// most pages, and the rest is kept as texts, built only when a page reaches it.
inline constexpr std::uint64_t kReadAhead = 2 * paging::kResultBudget;

/// How much of a tree read for a first JSON page is built: its top-level blocks while their
/// JSON texts hold fewer characters than the result budget in all. The page writes those texts
/// whole, so the blocks after them never show on it and are kept as texts; a page that takes
/// every block built all the same (as one whose blocks were cut below the deepest level may) is
/// fitted again over all of them.
inline constexpr std::uint64_t kFirstPageChars = paging::kResultBudget;

/// How far past the block a Markdown page starts at a kept tree is read back, in bytes of its
/// blocks' JSON texts. A block's Markdown line leaves out the ids, uuid and references that take
/// most of its JSON as Logseq writes it (for a block of one line of text, about five sixths), so
/// that a page shows blocks of several times its length of JSON; those past this length are read
/// when a page reaches them (see Kept::read_more).
inline constexpr std::uint64_t kMarkdownReadAhead = 6 * paging::kResultBudget;

/// How much of a tree a tool reads for a page is built: its top-level blocks while the weights of
/// the blocks before them add up to less than `limit`, a block weighed by json::write's text of
/// it. The rest is kept as texts, read when a page reaches them.
struct BuildBound {
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t (*weigh)(std::string_view written) = nullptr;  // null: the text's characters
};

/// The bound of a first page: blocks while their JSON texts hold fewer characters than the
/// result budget (kFirstPageChars), or, for Markdown, while the least their entries add
/// (markdown_measure::least_of_written, or least_of_written_below for the children of a block
/// root, which its first page writes below it) is below it. Once that reaches the budget, the
/// page of the blocks so far is over it (its frame takes more than the character a block may
/// give back), so the page ends among them and the blocks after them never show on it. A
/// cursor's page, which starts further on, builds the whole tree.
BuildBound build_bound(bool first_page, bool markdown, bool block_root = false);

/// A top-level block held as its text only: json::write's text of it, and its number of blocks
/// (it and its descendants).
struct TextBlock {
  std::string_view text;
  std::uint64_t blocks = 0;
};

/// A tree as pages are cut from it: a tree without its meta members, and its blocks in
/// depth-first order, all of them or those from one top-level block on.
struct Tree {
  /// The tree of an input object: "hasMore" and then "warnings" taken out of it (each removal
  /// moves the object's last member into the hole), the warnings kept apart when they were an
  /// array. An input that is not an object gives an empty tree. The tree stays in the input's
  /// memory, which `memory`, when given, is or outlives.
  Tree(json::value input, bool root_is_block, std::unique_ptr<arena::Arena> memory = nullptr);

  std::unique_ptr<arena::Arena> memory;  // first, so that it outlives the values built in it
  json::object root;
  std::vector<json::value> warnings;  // the input's "warnings" elements
  /// Of the blocks of the root's "children", as read; for a tree read back from a Kept, the texts
  /// it keeps them as, which lie in it (`store` is then null).
  json::ItemTexts written;
  /// The top-level blocks read after those of the root's "children", as texts only (which lie in
  /// `written.store`); `after` counts their blocks.
  std::vector<TextBlock> unbuilt;
  /// The anchor of the block at a depth-first index, one the tree holds: its "uuid" text, else
  /// its whole "id", else the empty text.
  cursor::Anchor anchor(std::size_t index) const;
  /// The number of blocks of the whole tree, those left out included.
  std::uint64_t size() const { return skipped + nodes.size() + after; }
  /// One past the depth-first index of the last block held.
  std::uint64_t held_end() const { return skipped + nodes.size(); }

  /// One entry per block held, depth-first (a block before its children, children before the
  /// next sibling), the root first when it is a block: the block, or null for one that is no
  /// object and for the root, which is `root`. The block at depth-first index i is at
  /// i - skipped, a block root at 0. The blocks are the root's own, which the tree never changes
  /// once made, and are found where they are however the tree moves; anchors are made of them
  /// only for the few blocks a page names.
  std::vector<const json::object*> nodes;
  /// The blocks left out of the root's "children" before those it holds, and after them: whole
  /// top-level blocks that no page from here on shows, and those it may reach only once read
  /// (see Kept::tree_from).
  std::uint64_t skipped = 0;
  std::uint64_t after = 0;
  bool root_is_block = false;
  bool had_meta = false;  // the input had "hasMore", or at least one warning
};

/// A tree as the snapshot store keeps it between pages: the root with its "children" emptied,
/// and each top-level block as the compact JSON text json::write gives it. Text takes about a
/// quarter of the memory of the values it is read back into, and a page needs the values of
/// the blocks from its own top-level block on only.
class Kept {
 public:
  /// The tree, which holds all its blocks, written: each top-level block's text is the one the
  /// tree was read with when it has one for every block (`Tree::written`), else written here;
  /// those read as texts only (`Tree::unbuilt`) follow.
  explicit Kept(const Tree& tree);

  /// The tree again, holding the top-level blocks from the one that holds the block at
  /// depth-first index `index` on (from the first for the root of a block tree and for an index
  /// past the last block), as far as the texts of those after that one reach `bytes` in all.
  /// Read back into `storage`, which must outlive it, or into memory of its own when that is the
  /// default memory.
  Tree tree_from(std::uint64_t index,
                 std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max(),
                 json::storage_ptr storage = {}) const;

  /// The tree, read from here (by this Kept or by tree_from) and holding whole top-level blocks
  /// from some one on, given the top-level blocks it leaves out after them, as far as their texts
  /// reach `bytes` in all; it then views its texts here. The blocks it holds are not read again.
  void read_more(Tree& tree, std::uint64_t bytes) const;

  /// 13 times the byte length of the root's compact JSON, saturating: its snapshot weight.
  std::uint64_t weight() const;

  /// Whether the two keep the same tree, byte for byte: either gives every page the other gives.
  bool same_pages(const Kept& other) const;

 private:
  struct Top {
    std::string_view text;
    std::uint64_t blocks = 0;  // the block and its descendants
    friend bool operator==(const Top&, const Top&) = default;
  };

  json::object head_;  // the root, a "children" list emptied
  std::vector<json::value> warnings_;
  std::vector<Top> tops_;
  json::WrittenTexts texts_;                        // the tops' texts written here
  std::shared_ptr<const json::WrittenTexts> read_;  // those taken from the tree as read
  std::uint64_t written_ = 0;                       // the byte length of the root's compact JSON
  bool root_is_block_ = false;
  bool had_meta_ = false;
};

/// What the calling tool tells tree paging about itself.
struct Caller {
  std::string tool;       // written into next cursors
  bool block = false;     // the root is the block that was asked for
  bool markdown = false;  // the result is rendered as Markdown
};

/// A cursor of a tree-paged tool, read back.
struct Resume {
  /// The cursor's content, or the invalid-parameter error of a bad token or of a cursor whose
  /// position is not one index.
  static Result<Resume, errors::ToolError> read(std::string_view token, std::string_view tool);

  cursor::Cursor cursor;
  std::string token;  // as the client sent it
  std::uint64_t at = 0;
};

/// One page to write.
struct View {
  /// The page of `count` blocks from `start` as a JSON object: the window of blocks in the
  /// tree's body, and, when the tree had meta, a next cursor was made or there are warnings,
  /// "hasMore", "nextCursor" and "warnings". `cut` is absent when the page shows all that is
  /// left; `count` is at most the number of blocks from `start` on. Built in `storage`, which
  /// the page's copies of the tree's blocks are too.
  json::object result(std::uint64_t count, std::optional<paging::Cut> cut,
                      json::storage_ptr storage = {}) const;

  snapshots::SnapshotKey key;
  std::uint64_t start = 0;
  Caller caller;
  std::shared_ptr<const Tree> tree;
  json::object args;          // the call's stored arguments
  std::optional<bool> stale;  // the tree changed since the page before: true when the anchor
                              // block is gone, false when it moved
  bool first_page = false;    // the call came without a cursor
};

/// What a Reader reads: the input object, and json::write's texts of the blocks of its
/// "children" when they are at hand from reading it, which spare writing the tree to keep it.
/// Top-level blocks that no first page can show may be read as texts only, after those of its
/// "children" (see Tree::unbuilt).
struct Input {
  json::value tree;
  json::ItemTexts children;
  std::vector<TextBlock> unbuilt;
};

/// Reads the input from Logseq, or fails with the error that ends the call. The object is best
/// built in the given memory, which the call's tree owns: a value of other memory stays where it
/// is, and one moved into that memory is copied.
using Reader = std::function<boost::asio::awaitable<Result<Input, errors::ToolError>>(
    boost::json::storage_ptr)>;

/// One block of a page as a Sizer is shown it.
struct PlacedBlock {
  /// The block as the page writes it with its own children left out (block_budget::shell_of):
  /// a non-empty "children" emptied, "ancestors" on an entry whose parents lie before the
  /// page, and "childrenTruncated": true when it is shown as cut. For a sizer that reads a
  /// block's own members only (Sizer::own_members_only) or measures shells itself
  /// (Sizer::measures_shells), the block itself, children and all, where it gets no
  /// "ancestors".
  const json::value& shell;
  std::uint64_t depth = 0;  // 0 for the window's entries, one more per level below them
  bool first = false;       // first of its list (the window, or its parent's children)
  /// On a block root's first page, which writes the root ahead of its window with the
  /// entries one level under it: the root, its children left out. Null elsewhere.
  const json::value* root = nullptr;
};

/// A tool's rendering of a page, measured piece by piece so that fitting a page costs each
/// block's size once instead of a rendering per candidate. The size of the page of k blocks,
/// in characters (Unicode scalar values) of the tool's final text, all its text contents
/// together, must be exactly
///
///   frame(the page with an empty window)
///     + the sum of block(b) over the window's blocks b, in document order
///     + the sum of cut(b, b marked) over the blocks shown with some children left out,
///
/// or, for a sizer with `window`, frame(the page with an empty window) + window(that page, the
/// number of window blocks), where "the page with an empty window" is View::result of k blocks
/// with "children" empty (its "hasMore", "nextCursor", "warnings" and "childrenTruncated" those
/// of the k-block page), and the window is every block of the page but a block read's root,
/// which is the body of its first page and so belongs to the frame.
/// Compact JSON: frame is the page's text with "children":[], block the block's text plus
/// one for the comma before it unless it comes first, cut the text that "childrenTruncated"
/// adds (json_sizer). Markdown cannot be added up block by block: the footer trims the white
/// space that ends the last block, and a page's pre-block, once shown, takes the place of its
/// property lines and leaves out every pre-block before it. Its sizers count what the blocks
/// write in `window`, and in block only the least that each adds.
///
/// Tree paging calls block once per block, in document order from the window's first block on,
/// and never again for the same block within one call: a Sizer serves one call and may carry
/// state from block to block (as a Markdown writer carries its last ancestors trail). frame is
/// called once per candidate count (at most once per kind of page for a sizer that
/// frame_writes_meta_texts), cut once for each block with children, right after its
/// block; neither may depend on that state. window is called once the blocks it counts are
/// measured, and depends on them.
///
/// So that a page is fitted without measuring the whole rest of the tree, block(b) and
/// block(b) + cut(b) are at least 0, and so is what the window adds beyond the sum of block
/// over its blocks, apart from at most `give_back` characters in all that blocks may take back
/// from the frame (a placeholder such as "(this page has no blocks)" that the first block
/// written replaces).
struct Sizer {
  std::function<std::uint64_t(const json::object& frame)> frame;
  std::function<std::int64_t(const PlacedBlock& block)> block;
  /// The change when the block is shown with some of its children left out; `marked` is
  /// `plain` with "childrenTruncated": true. Empty: no change.
  std::function<std::int64_t(const PlacedBlock& plain, const PlacedBlock& marked)> cut;
  std::uint64_t give_back = 0;
  /// What the window's first `count` blocks add to the page with an empty window, `frame`.
  /// Empty: the sums of block and cut.
  std::function<std::int64_t(const json::object& frame, std::uint64_t count)> window = {};
  /// Whether block reads nothing of a block's "children" and "childrenTruncated", and no cut is
  /// given: the block is then shown as it is rather than copied into a shell to be measured.
  bool own_members_only = false;
  /// Whether frame writes the page's warning messages and next cursor as they are, so that two
  /// pages alike but for those (with or without a next cursor alike, and with a block root's
  /// children cut or not alike) differ in frame by the characters those texts differ by, and
  /// window reads nothing of those texts: frame is then called once for each such kind of page,
  /// the sizes of the others found from it, and window is given the page of its kind measured.
  bool frame_writes_meta_texts = false;
  /// Whether block measures a block given with its children as its shell, a non-empty
  /// "children" counted as emptied, and cut tells the change from `plain` alone (`marked` is
  /// then `plain` too): the block is then shown as it is rather than copied into shells.
  bool measures_shells = false;
};

/// The size of a page rendered as compact JSON text (the JSON results of both tree-paged
/// tools): a Sizer for exactly the characters of json::write of View::result.
Sizer json_sizer();

/// The sizes of one View's pages by their number of blocks, each block measured at most once
/// however many counts are asked about.
class PageSizes {
 public:
  PageSizes(const View& view, Sizer sizer);
  PageSizes(PageSizes&&) noexcept;
  ~PageSizes();

  /// The size of the page of `count` blocks (count >= 1), exactly; the page lies within the
  /// blocks the tree holds.
  std::uint64_t of(std::uint64_t count);
  /// Whether that page's size is at most `budget`, measuring no further blocks than the
  /// answer needs. A page past the blocks the tree holds does not fit: a tree held in part is
  /// read further when its page takes every block it holds.
  bool fits(std::uint64_t count, std::uint64_t budget);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// How many blocks the view's page shows, and why it ends there: the most whose rendering, as
/// the sizer measures it, fits the result budget (paging::fit).
paging::Fit fit(const View& view, Sizer sizer);

/// The same decision taken the slow way, by writing each candidate page as View::result and
/// measuring it whole with `size`: what a Sizer must agree with.
paging::Fit fit_by_rendering(const View& view,
                             const std::function<std::uint64_t(const json::object&)>& size);

/// Makes a call's Sizer: a page may be fitted twice, each time by a sizer of its own.
using SizerMaker = std::function<Sizer()>;

/// A page as read_page gives it: the page object, and json::write's texts of the blocks of its
/// "children" that are top-level blocks of the tree shown whole, where they are at hand (an empty
/// view for the others), which `write` copies rather than writes again.
struct Page {
  json::object result;
  std::vector<std::string_view> children;
  std::shared_ptr<const void> texts;  // where they lie
  /// The number of blocks of its window, in document order from its first: all the blocks it
  /// shows but a block root written ahead of them on its first page.
  std::uint64_t window = 0;
};

/// json::write of a page result whose blocks of "children" have the texts `children` (as
/// Page::children), which are copied.
std::string write(const json::object& result, std::span<const std::string_view> children);

/// One call's page: the kept tree when the cursor's snapshot is still there, else the tree read
/// afresh (resumed after the cursor's anchor block); fitted to the result budget by the
/// tool's sizer, kept in the store when more pages remain. `now` dates the kept tree and
/// checks its lifetime. The page is built in `memory`, which the caller keeps until it has
/// rendered it: memory dropped whole, such as an arena's, spares freeing the page's copies of
/// its blocks one by one. The tree is read into it too, so that the page's blocks are moved
/// out of the tree rather than copied.
boost::asio::awaitable<Result<Page, errors::ToolError>> read_page(
    snapshots::Snapshots& store, std::optional<Resume> resume, json::object args, Caller caller,
    bool root_is_block, Reader reader, SizerMaker sizer,
    snapshots::Instant now = snapshots::MonotonicClock::now(), json::storage_ptr memory = {});

}  // namespace quillmap::tree_paging
