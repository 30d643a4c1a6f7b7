// The readers of Logseq's answers. The input's first byte picks the reader ("a" is the first
// case of read_answer below), the rest is the answer's body, parsed as the client parses it. A
// refused answer must say where and why; a read list holds one entry per row; the two forms of
// a reader (answer kept, answer given up) agree; and what the tools build straight from a read
// answer (block trees from rows, windows of a block tree, a kept tree's anchors and weight)
// keeps its counts. From "t" on come the tools' own readers (block search, page search, context,
// network, timeline); "{" (the byte after "z") checks the program's one JSON writer against its
// reader: what is written reads back as the same value. "|" holds each reader that takes an
// answer as it arrives to its twin that reads the whole answer: the next byte picks the reader
// ("a" the first of answer_pieces::readers()), the one after it where the body is cut into
// pieces, and the rest is the body, which need not be JSON; both must give the same records or
// the same first error. The last choice, "}", reads the rows of the page outline's query.
// Whatever the reader, the body is also mended of lone surrogate escapes in pieces, which must
// equal the whole mended, its objects must keep the keys that Boost's own parser keeps, and it
// must be built in an arena as in the default memory.
#include <algorithm>
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "block_budget.hpp"
#include "block_tree.hpp"
#include "client.hpp"
#include "entity.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "json_surrogates.hpp"
#include "markdown_context.hpp"
#include "order.hpp"
#include "resolve/mod.hpp"
#include "resolve/wire.hpp"
#include "resolve_refs/tokens.hpp"
#include "resolve_refs/wire.hpp"
#include "support.hpp"
#include "support/answer_pieces.hpp"
#include "support/whole_answers.hpp"
#include "text.hpp"
#include "tools/explore_context/mod.hpp"
#include "tools/explore_context/references.hpp"
#include "tools/explore_context/wire.hpp"
#include "tools/explore_network/graph.hpp"
#include "tools/explore_network/path.hpp"
#include "tools/explore_network/wire.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/explore_timeline/days.hpp"
#include "tools/explore_timeline/fetch.hpp"
#include "tools/explore_timeline/timeline.hpp"
#include "tools/explore_timeline/top_concepts.hpp"
#include "tools/find_blocks/listing.hpp"
#include "tools/find_blocks/wire.hpp"
#include "tools/find_pages/listing.hpp"
#include "tools/find_pages/wire.hpp"
#include "tools/get_page/outline/wire.hpp"
#include "tree_paging.hpp"
#include "wire/answers.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::fuzz {
namespace {

using wire::ShapeError;
using wire::deserializer::Issue;

constexpr std::string_view kMethod = "logseq.Editor.getBlock";

void check_shape_error(const ShapeError& error) {
  check(!error.method.empty(), "a shape error names the method");
  check(error.path.starts_with("answer"), "a shape error's path starts at the answer", error.path);
  check_client_text(error.problem, "a shape error says what is wrong");
  check_client_text(errors::ToolError(error).text(), "a shape error has a text");
}

template <class T>
void check_read(const Result<T, ShapeError>& read) {
  if (!read.ok()) check_shape_error(read.error());
}

template <class T>
void check_read(const Result<T, Issue>& read) {
  if (!read.ok()) check_shape_error(ShapeError::make(kMethod, read.error()));
}

// A check-only read reports what its reader reports, at the same path, keeping nothing.
template <class T>
void check_like_read(const Result<T, Issue>& read, const Result<void, Issue>& checked) {
  check_read(read);
  check(read.ok() == checked.ok(), "a check accepts what its reader reads");
  if (read.ok() || checked.ok()) return;
  const ShapeError by_read = ShapeError::make(kMethod, read.error());
  const ShapeError by_check = ShapeError::make(kMethod, checked.error());
  check(by_read.path == by_check.path && by_read.problem == by_check.problem,
        "a check reports its reader's problem", by_check.path);
}

// A list answer read whole gives one entry per element, and null gives nothing.
template <class Records>
void check_rows(const Result<std::optional<Records>, ShapeError>& read, const json::value& answer) {
  check_read(read);
  if (!read.ok()) return;
  check(read->has_value() == !answer.is_null(), "only a null answer gives nothing");
  if (*read) check((*read)->size() == answer.as_array().size(), "one entry per row");
}

// The reader of a kept answer and that of one given up read the same.
template <class T>
void check_same(const Result<T, ShapeError>& kept, const Result<T, ShapeError>& given_up) {
  check(kept.ok() == given_up.ok(), "both forms of a reader agree");
  if (kept.ok()) {
    check(kept.value() == given_up.value(), "both forms of a reader give the same values");
  } else {
    check(errors::ToolError(kept.error()).text() == errors::ToolError(given_up.error()).text(),
          "both forms of a reader give the same error");
  }
}

// Windows of a block list: as many blocks as asked for, or as there are.
void check_windows(const json::array& blocks) {
  const std::uint64_t total = block_budget::count_blocks(blocks);
  for (const std::uint64_t asked :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, total / 2, total, total + 1}) {
    std::uint64_t budget = asked;
    const json::array taken = block_budget::take_blocks(blocks, budget);
    const std::uint64_t expected = std::min(asked, total);
    check(block_budget::count_blocks(taken) == expected,
          "take_blocks takes what the budget allows");
    check(budget == asked - expected, "take_blocks spends one per block taken");
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1}, total / 2, total}) {
      const json::array window = block_budget::slice_blocks(blocks, start, asked);
      const std::uint64_t left = start < total ? total - start : 0;
      check(block_budget::count_blocks(window) == std::min(asked, left),
            "slice_blocks holds the blocks from its start");
    }
  }
}

// A tree kept for paging: one anchor per block, and the weight of its compact text.
void check_tree(const json::value& answer, bool root_is_block) {
  const auto kept = std::make_shared<const tree_paging::Tree>(answer, root_is_block);
  const tree_paging::Tree& tree = *kept;
  const json::value* children = tree.root.if_contains("children");
  const std::uint64_t blocks =
      children && children->is_array() ? block_budget::count_blocks(children->get_array()) : 0;
  check(tree.nodes.size() == blocks + (root_is_block && answer.is_object() ? 1 : 0),
        "a kept tree has one anchor per block");
  const tree_paging::Kept written(tree);
  check(written.weight() == 13 * json::write(json::value(tree.root)).size(),
        "a kept tree weighs 13 per byte of its text");
  const auto read_back = std::make_shared<const tree_paging::Tree>(written.tree_from(0));
  check(json::write(json::value(read_back->root)) == json::write(json::value(tree.root)),
        "a kept tree reads back as it was written");

  // Pages sized block by block are as large as their whole text, and a page from a kept tree
  // read back from the block before it on is the page of the whole tree.
  const std::uint64_t total = kept->nodes.size();
  for (const std::uint64_t start : {std::uint64_t{0}, total / 2}) {
    if (start >= total) continue;
    const tree_paging::View view{
        {1, 1}, start, {"logseq_get_page", root_is_block, false}, kept, {}, std::nullopt, true};
    tree_paging::View from_kept = view;
    from_kept.tree =
        std::make_shared<const tree_paging::Tree>(written.tree_from(start == 0 ? 0 : start - 1));
    check(from_kept.tree->size() == total, "a kept tree read back counts every block");
    const json::object whole = view.result(total - start, std::nullopt);
    check(json::write(json::value(from_kept.result(total - start, std::nullopt))) ==
              json::write(json::value(whole)),
          "a kept tree read back writes the pages of the whole tree");
    tree_paging::PageSizes sizes(view, tree_paging::json_sizer());
    for (const std::uint64_t count : {std::uint64_t{1}, (total - start + 1) / 2, total - start}) {
      const bool more = start + count < total;
      const json::object page =
          view.result(count, more ? std::optional(paging::Cut::Budget) : std::nullopt);
      check(sizes.of(count) == text::count_chars(json::write(json::value(page))),
            "a page sized block by block is as large as its text");
    }
  }
}

void page_blocks_tree(const json::value& answer) {
  const auto kept = wire::page_blocks_tree(kMethod, answer);
  check_rows(kept, answer);
  check_same(kept, wire::page_blocks_tree(kMethod, json::value(answer)));
  if (kept.ok() && *kept) check_windows(json::array((*kept)->begin(), (*kept)->end()));
}

// Rows of blocks built into trees: every block lands at most once.
void rows_of_blocks(const json::value& answer) {
  const auto kept = wire::rows_of_blocks(answer);
  check_rows(kept, answer);
  check_same(kept, wire::rows_of_blocks(json::value(answer)));
  if (!kept.ok() || !*kept) return;
  std::vector<json::object> rows;
  std::vector<std::int64_t> page_order;
  for (const std::optional<json::value>& cell : **kept) {
    if (!cell) continue;
    rows.push_back(cell->as_object());
    if (const auto page = entity::id_of(cell->as_object().if_contains("page"))) {
      page_order.push_back(*page);
    }
  }
  const std::size_t count = rows.size();
  std::uint64_t placed = 0;
  for (const block_tree::PageRoots& page :
       block_tree::build_block_trees_ordered(std::move(rows), page_order)) {
    placed += block_budget::count_blocks(page.roots);
  }
  check(placed <= count, "a row is placed in the trees at most once");
}

// The rows of a name's resolution give one page, several (at most ten listed) or none.
void resolver_rows(const json::value& answer) {
  const auto read = resolve::wire::resolver_rows(answer);
  check_rows(read, answer);
  if (!read.ok() || !*read) return;
  const resolve::Resolution resolution = resolve::resolve_from_rows("Fuzz", **read);
  if (const auto* ambiguous = std::get_if<errors::AmbiguousPage>(&resolution)) {
    check(ambiguous->candidates.size() >= 2 || ambiguous->total >= 2, "ambiguity has pages");
    check(ambiguous->candidates.size() <= resolve::kMaxCandidates, "at most ten candidates");
    check(ambiguous->total >= ambiguous->candidates.size(), "the total counts the candidates");
    check_client_text(ambiguous->text(), "an ambiguous name has a text");
  }
}

void target_rows(const json::value& answer) {
  const auto read = resolve_refs::wire::target_rows(answer);
  check_rows(read, answer);
  if (!read.ok() || !*read) return;
  for (const auto& row : **read) {
    if (row) check(text::is_valid_utf8(resolve_refs::tokens::target_text(*row)), "target text");
  }
}

// The attribute functions never fail, whatever the value.
void attributes(const json::value& answer) {
  (void)entity::id_of(&answer);
  (void)entity::original_name_of(&answer);
  (void)entity::journal_flag(&answer);
  (void)entity::journal_day_of(&answer);
  check(text::is_valid_utf8(entity::page_display_name(&answer)), "a display name is text");
}

// The page search's reader of getAllPages, and the listing built from what it read: one
// listed page per non-journal element, at most one entry per listed page, in name order, each
// with its Logseq name to anchor on.
void all_pages(const json::value& answer) {
  auto read = testing::whole_answers::all_pages(answer);
  check_read(read);
  if (!read.ok()) return;
  check(read->has_value() == !answer.is_null(), "only a null answer gives nothing");
  if (!*read) return;
  std::size_t listable = 0;
  for (const json::value& row : answer.as_array()) {
    listable += entity::journal_flag(&row).value_or(false) ? 0 : 1;
  }
  check((*read)->size() == listable, "one listed page per non-journal row");
  const auto listing = tools::find_pages::build_listing(
      std::move(read).value(), std::nullopt, std::vector<std::string>{"a"}, std::nullopt);
  check(listing.size() <= listable, "at most one entry per non-journal page");
  check(listing.answers && listing.answers->size() == 1, "one answer per asked name");
  for (std::size_t i = 1; i < listing.size(); ++i) {
    check(order::by_name(listing.name(i - 1), listing.name(i)) <= 0, "entries in name order");
  }
  check(listing.weight() >= 13 * 4, "a listing weighs its text");
}

// The rows of a block search: every kept hit is an object with a whole-number id, at most one per
// row, those kept with a text filter among those kept without; kept slim, each reads back as slim
// as kept whole and weighs as much; sorted newest first they keep their number, and a page
// resumed anywhere starts within the list.
void find_blocks_hits(const json::value& answer) {
  namespace find_blocks = tools::find_blocks;
  json::WrittenTexts texts;
  namespace whole = testing::whole_answers;
  auto all = whole::hits(answer, false, find_blocks::wire::Kept::kWhole, texts);
  auto with_text = whole::hits(answer, true, find_blocks::wire::Kept::kWhole, texts);
  auto slim = whole::hits(answer, false, find_blocks::wire::Kept::kSlim, texts);
  check(all.ok() == slim.ok(), "what is kept of a hit does not change what is read");
  check_read(all);
  // With a text, a block without content is dropped before its shape is read, so only the
  // search without a text can refuse what the one with a text accepts.
  check(!all.ok() || with_text.ok(), "the text flag only drops blocks");
  check_read(with_text);
  check(!all.ok() || all->has_value() == !answer.is_null(), "only a null answer gives nothing");
  if (!all.ok() || !*all) return;
  std::vector<find_blocks::wire::Hit>& hits = **all;
  check(hits.size() <= answer.as_array().size(), "at most one hit per row");
  check(with_text->has_value() && (*with_text)->size() <= hits.size(), "a text filter keeps fewer");
  check((*slim)->size() == hits.size(), "kept slim, the same hits");
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const find_blocks::wire::Hit& hit = hits[i];
    const json::value block = json::read_written(std::vector<std::string_view>{hit.text})[0];
    check(block.is_object() && wire::whole_number(block.at("id")) == hit.id, "a hit has its id");
    check(json::write(block) == hit.text, "a hit keeps its block's compact text");
    check(hit.written_size == hit.text.size(), "a hit weighs its block's compact text");
    const find_blocks::wire::Hit& kept = (**slim)[i];
    check(kept.id == hit.id && kept.written_size == hit.written_size,
          "kept slim, a hit has its id and weight");
    check(json::read_written(std::vector<std::string_view>{kept.text})[0] ==
              whole::slim_members(block.get_object()),
          "kept slim, a hit reads back as the slim members of the whole block");
  }
  find_blocks::sort_newest_first(hits);
  for (std::size_t i = 1; i < hits.size(); ++i) {
    check(hits[i - 1].id >= hits[i].id, "newest first");
  }
  for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{hits.size()}}) {
    const std::int64_t anchor = hits.empty() ? 0 : hits[hits.size() / 2].id;
    const find_blocks::Start start = find_blocks::resume_start(hits, at, anchor);
    check(start.start <= hits.size(), "a page starts within the list");
  }
}

// The context explorer's sections made from kept source groups: each linking block is one
// reference row at most, each related page is a distinct page, and ranking keeps every group.
void context_sections(std::vector<tools::explore_context::references::KeptGroup> groups) {
  namespace context = tools::explore_context;
  std::size_t blocks = 0;
  for (const auto& group : groups) blocks += group.blocks;
  const std::vector<context::references::Kept> related = context::related_pages_of(groups);
  check(related.size() <= blocks, "a related page comes from a linking block");
  const std::size_t count = groups.size();
  auto ranked = context::references::rank_backlinks(std::move(groups));
  check(ranked.size() == count, "ranking keeps every group");
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    check(ranked[i - 1].blocks >= ranked[i].blocks, "most blocks first");
  }
  check(context::references_of(std::move(ranked)).size() <= blocks, "one row per block at most");
}

// The context explorer's block rows, grouped by page as the alias road groups them.
void context_block_rows(const json::value& answer) {
  namespace context = tools::explore_context;
  auto rows = context::wire::block_rows(answer);
  check_rows(rows, answer);
  if (!rows.ok() || !*rows) return;
  const std::size_t count = (*rows)->size();
  auto groups = context::references::group_by_source_page(std::move(**rows));
  std::size_t grouped = 0;
  for (const auto& group : groups) {
    grouped += group.blocks.size();
    check(!group.blocks.empty(), "a group holds a block");
  }
  check(grouped <= count, "grouping never adds a block");
  json::WrittenTexts texts;
  std::vector<context::references::KeptGroup> kept;
  for (const auto& group : groups) {
    kept.push_back(context::references::keep_group(group.blocks, group.page, texts));
  }
  context_sections(std::move(kept));
}

void context_linked_references(const json::value& answer) {
  namespace context = tools::explore_context;
  json::WrittenTexts texts;
  auto groups = testing::whole_answers::linked_references(answer, texts);
  check_rows(groups, answer);
  if (!groups.ok() || !*groups) return;
  context_sections(std::move(**groups));
}

// The link rows of the network tool, both forms, and what a path search and the link graph make
// of any rows: a hop never fails, and the edges built join pages of the network once each.
void network_rows(const json::value& answer) {
  namespace network = tools::explore_network;
  const auto plain = testing::whole_answers::connected_rows(answer);
  check_rows(plain, answer);
  check_rows(testing::whole_answers::connected_rows_with_snippets(answer), answer);
  if (!plain.ok() || !*plain) return;
  network::path::Search search;
  search.from = {"from", 1, 0};
  search.to = {"to", 2, 0};
  search.start_ids = {1};
  search.target_ids = {2};
  const auto step = search.hop(**plain);
  if (const auto* found = std::get_if<network::path::Found>(&step)) {
    check(found->nodes.size() == found->edges.size() + 1, "a path has one link per step");
    check(found->nodes.front().id == 1 && found->nodes.back().id == 2, "a path joins its ends");
  }
  network::graph::Nodes nodes;
  nodes.insert({"root", 1, 0});
  for (const auto& row : **plain) {
    if (nodes.size() < 64) nodes.insert({row.name, row.connected, 1});
  }
  network::graph::relabel_depths(nodes, 1, search.links);
  const auto edges = network::graph::build_edges(nodes, search.links);
  for (const auto& edge : edges) {
    check(nodes.contains(edge.from) && nodes.contains(edge.to), "an edge joins two pages");
  }
  const std::string markdown = markdown_context::render_network(
      json::object{{"nodes", json::array{}}, {"edges", json::array{}}});
  check(!markdown.empty(), "a network always has a heading");
}

// The timeline's reader of a block query, and what a page road makes of the blocks it read:
// entries by day hold every kept block once, oldest day first; one anchor per counted block;
// a window over everything keeps every counted block; the entries always write.
void timeline_blocks(const json::value& answer) {
  namespace tl = tools::explore_timeline;
  auto read = tl::wire::blocks(answer);
  if (!read.ok()) return check_shape_error(read.error());
  if (!*read) return;
  json::array all;
  for (json::value& block : **read) all.push_back(std::move(block));
  const json::array kept = tl::days::unique_by_id(all);
  const auto entries = tl::days::entries_by_day(kept);
  std::size_t held = 0;
  std::uint64_t total = 0;
  tl::top_concepts::ConceptRefs refs;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    held += entries[i].blocks.size();
    if (i > 0 && entries[i].date) {
      check(entries[i - 1].date && *entries[i - 1].date < *entries[i].date, "oldest day first");
    }
    total += tl::cap::counted(entries[i].blocks, true);
    for (const json::value& block : entries[i].blocks) {
      const json::object* object = block.if_object();
      const json::value* list = object != nullptr ? object->if_contains("refs") : nullptr;
      if (const auto id = entity::id_of(&block); id && list != nullptr) refs.set(*id, *list);
    }
  }
  check(held == kept.size(), "every kept block is in one entry");
  tl::Timeline timeline;
  timeline.entries = entries;
  tl::top_concepts::Counter counter(std::move(refs), {});
  timeline.count_blocks(
      true, true, [&](const json::value&, const json::value* id, std::optional<std::int64_t> date) {
        counter.count(id, date);
      });
  check(timeline.anchors.size() == total, "one anchor per counted block");
  check(timeline.counted.size() == entries.size(), "a count per entry");
  const auto window = tl::cap::window_entries(entries, 0, total, total, true);
  std::uint64_t windowed = 0;
  for (const auto& entry : window) windowed += tl::cap::counted(entry.blocks(), true);
  check(windowed == total, "a window over everything keeps every counted block");
  const auto ranked = std::move(counter).ranked(3);
  check(ranked.size() <= 3, "top concepts cut to the limit");
  tl::Args args;
  args.group_by = tl::days::GroupBy::Week;
  check(tl::write_entries(entries, args).size() <= entries.size(), "groups never outnumber days");
}

// The page outline's rows: one entry per row, each block read with an id to be known by.
void outline_rows(const json::value& answer) {
  const auto read = tools::get_page::outline::wire::outline_rows(answer);
  check_rows(read, answer);
  if (!read.ok() || !*read) return;
  for (const auto& row : **read) {
    if (row) check(row->id || row->db_id, "an outline row has an id or a db/id");
  }
}

void read_answer(std::size_t reader, const json::value& answer) {
  namespace shape = entity::shape;
  switch (reader) {
    case 0:
      return check_like_read(wire::deserializer::read_block_list(answer),
                             wire::deserializer::check_block_list(answer));
    case 1:
      return check_read(shape::read_entity_ref(answer));
    case 2:
      return check_read(shape::read_page_ref(answer));
    case 3:
      return check_like_read(shape::read_block(answer), shape::check_block(answer));
    case 4:
      return check_read(shape::read_editor_page(answer));
    case 5:
      return check_like_read(shape::read_pulled_page(answer), shape::check_pulled_page(answer));
    case 6: {
      const auto block = wire::optional_block(kMethod, answer);
      check_read(block);
      if (block.ok() && *block) check_tree(answer, true);
      return;
    }
    case 7: {
      const auto page = wire::object_or_null(kMethod, answer);
      check_read(page);
      if (page.ok()) check_tree(answer, false);
      return;
    }
    case 8:
      return page_blocks_tree(answer);
    case 9:
      return check_rows(wire::rows_of_pulled_pages(answer), answer);
    case 10:
      return rows_of_blocks(answer);
    case 11: {
      const auto kept = wire::pulled_page_rows(answer);
      check_rows(kept, answer);
      return check_same(kept, wire::pulled_page_rows(json::value(answer)));
    }
    case 12:
      return resolver_rows(answer);
    case 13:
      return check_rows(resolve::wire::page_rows(answer), answer);
    case 14:
      return check_rows(resolve::wire::page_names(answer, "logseq.Editor.getAllPages"), answer);
    case 15:
      return check_rows(resolve::wire::alias_set_rows(answer), answer);
    case 16:
      return check_rows(resolve::wire::link_target_rows(answer), answer);
    case 17:
      return target_rows(answer);
    case 18:
      return attributes(answer);
    case 19:
      return find_blocks_hits(answer);
    case 20:
      return check_read(tools::find_blocks::wire::page_rows(answer));
    case 21:
      return all_pages(answer);
    case 22:
      return context_block_rows(answer);
    case 23:
      return context_linked_references(answer);
    case 24:
      return network_rows(answer);
    case 25:
      return timeline_blocks(answer);
    case 28:
      return outline_rows(answer);
    default: {
      const std::string written = json::write(answer);
      const auto read = json::parse(written, client::kMaxAnswerDepth);
      check(read.ok() && *read == answer && json::write(*read) == written,
            "what the writer writes reads back as itself", written);
      return;
    }
  }
}

// The streaming form of a reader against the whole-answer form, on any body cut anyhow.
void read_in_pieces(std::string_view input) {
  namespace answer_pieces = testing::answer_pieces;
  const auto& readers = answer_pieces::readers();
  const auto [choice, rest] = choose(input, readers.size());
  if (rest.empty()) return;
  const std::uint64_t seed = static_cast<unsigned char>(rest.front());
  const std::string_view body = rest.substr(1);
  const answer_pieces::Reader& reader = readers[choice];
  const std::string whole = reader.whole(body);
  const std::string pieces = reader.pieces(answer_pieces::cut(body, seed));
  check(pieces == whole, "a reader gives the same from pieces as from the whole answer",
        std::string(reader.name) + ": " + whole + " / " + pieces);
}

// A body read in pieces has its lone surrogate escapes mended as the whole body has them, and
// no piece boundary holds back more than a high surrogate and the start of the escape after it,
// behind at most the three bytes of a character that the escape leaves unfinished.
void check_mended_in_pieces(std::string_view body) {
  const std::string whole = json::mend_lone_surrogates(body).value_or(std::string(body));
  std::string pieces;
  std::string spare;
  json::PieceFilter filter(true);
  std::uint32_t cut = static_cast<std::uint32_t>(body.size());
  for (std::size_t at = 0; at < body.size();) {
    cut = cut * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>(1 + (cut >> 16) % 16, body.size() - at);
    pieces += filter.pass(body.substr(at, length), spare);
    check(filter.held() <= 14, "a piece holds back at most 14 bytes", body);
    at += length;
  }
  filter.finish(pieces);
  check(pieces == whole, "pieces are mended as the whole is", body);
}

// Whether two values hold objects with the same keys in the same order, at every depth, lists
// of the same lengths, and scalars of the same kind, numbers aside.
bool same_keys(const json::value& a, const json::value& b) {
  if (a.is_number() && b.is_number()) return true;
  if (a.kind() != b.kind()) return false;
  if (const json::object* object = a.if_object()) {
    const json::object& other = b.get_object();
    if (object->size() != other.size()) return false;
    for (auto x = object->begin(), y = other.begin(); x != object->end(); ++x, ++y) {
      if (x->key() != y->key() || !same_keys(x->value(), y->value())) return false;
    }
    return true;
  }
  if (const json::array* list = a.if_array()) {
    const json::array& other = b.get_array();
    if (list->size() != other.size()) return false;
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (!same_keys((*list)[i], other[i])) return false;
    }
  }
  return true;
}

// The client's parser builds small objects without Boost's check for keys given twice: its
// objects keep the keys Boost's own parser keeps, in its order. Numbers are read otherwise, and
// escapes of lone surrogates mended, so a body with an escape is left out.
void check_objects_as_boost_builds(std::string_view body, const json::value& answer) {
  if (body.find('\\') != std::string_view::npos) return;
  boost::json::parse_options options;
  options.max_depth = client::kMaxAnswerDepth;
  boost::system::error_code ec;
  const json::value boosts = boost::json::parse(body, ec, {}, options);
  if (ec) return;
  check(same_keys(answer, boosts), "objects keep the keys Boost keeps, in its order", body);
}

// A body built in an arena, whose values share one copy of each key, is built as in the default
// memory, or refused alike; a copy of it made elsewhere outlives the arena.
void check_built_alike_in_an_arena(std::string_view body,
                                   const Result<json::value, json::ParseError>& answer) {
  std::optional<json::value> copy;
  {
    arena::Arena arena;
    const auto in_arena =
        json::parse(body, client::kMaxAnswerDepth, json::LoneSurrogates::kReplace, arena.storage());
    check(in_arena.ok() == answer.ok(), "a body is refused in an arena as anywhere", body);
    if (!answer.ok()) {
      check(in_arena.error().message == answer.error().message &&
                in_arena.error().offset == answer.error().offset,
            "a body is refused in an arena with the same error", body);
      return;
    }
    check(json::write(*in_arena) == json::write(*answer), "a body is built in an arena as anywhere",
          body);
    copy.emplace(*in_arena, json::storage_ptr());
  }
  check(json::write(*copy) == json::write(*answer), "a copy out of an arena outlives it", body);
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap;
  const auto [reader, body] = fuzz::choose(fuzz::as_text(data, size), 29);
  fuzz::check_mended_in_pieces(body);
  if (reader == 27) {
    fuzz::read_in_pieces(body);
    return 0;
  }
  auto answer = json::parse(body, client::kMaxAnswerDepth);
  fuzz::check_built_alike_in_an_arena(body, answer);
  if (answer.ok()) fuzz::check_objects_as_boost_builds(body, *answer);
  if (answer.ok()) fuzz::read_answer(reader, *answer);
  return 0;
}
