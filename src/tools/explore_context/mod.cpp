/*
 * Answers one call in stages, from arguments or a cursor to a page of text. `explore` turns either
 * input into a `Request`, loads the full lists through `paging::load_listing` with `gather` as the
 * source, and finds where each list continues. `View::make` then reads back one window of each
 * list, references in them are resolved if asked, and `View::result` is rendered for different
 * entry counts until the page fits the budget. The shared `ContextList` is not changed after
 * `gather`; what differs from page to page lives in the `View`, and the list is stored only when a
 * next cursor was made.
 */
#include "tools/explore_context/mod.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "compact.hpp"
#include "edn.hpp"
#include "entity.hpp"
#include "markdown.hpp"
#include "markdown_context.hpp"
#include "page_fetch.hpp"
#include "paging.hpp"
#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "resolve_refs/mod.hpp"
#include "text.hpp"
#include "tools/explore_context/queries.hpp"
#include "tools/explore_context/wire.hpp"
#include "truncation.hpp"

namespace quillmap::tools::explore_context {
namespace {

using errors::ToolError;

// What the page warnings of a section are made of.
struct SectionWords {
  std::string_view noun;
  std::string_view param;
  std::string_view code;
  // Above this total, `how_to_text` adds the note that the host may save the result to a file. The
  // test is strict: 200 blocks do not bring it, 201 do.
  std::uint64_t large;
};
constexpr SectionWords kBlocksWords{"blocks", "max_blocks", "blocks_truncated", 200};
constexpr SectionWords kReferencesWords{"references", "max_references", "references_truncated",
                                        150};
constexpr SectionWords kRelatedWords{"related pages", "max_related_pages",
                                     "related_pages_truncated", 500};

// Page sizes come from the caller and may be as large as the type allows. A wrapped sum in
// `window_of` would turn start 5 plus the maximum into 4, an end before the start, and the window
// would be empty instead of reaching the end of the list.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The bounds of a window of a list: from its start, at most its size.
std::pair<std::size_t, std::size_t> window_of(std::size_t length, std::uint64_t start,
                                              std::uint64_t size) {
  // Both bounds are clamped to the list: length 12, start 10 and size 5 give 10 to 12. A start
  // past the end, or a size of 0, gives an empty window.
  const std::uint64_t begin = std::min<std::uint64_t>(start, length);
  const std::uint64_t end = std::min<std::uint64_t>(length, saturating_add(start, size));
  return {begin, std::max(begin, end)};
}

// A cursor's anchor is taken from the shown JSON in `View::result` and later compared with the id
// of a kept entry in `start_of`, so both forms must give the same id for one entry. A reference is
// identified by its block, not by its source page.
std::optional<std::int64_t> id_of_entry(const json::value& entry) {
  return entity::id_of(&entry);
}
std::optional<std::int64_t> id_of_entry(const ReferenceRow& row) {
  return entity::id_of(&row.block);
}
std::optional<std::int64_t> id_of_entry(const references::Kept& entry) {
  return entry.id;
}
std::optional<std::int64_t> id_of_entry(const references::KeptReference& row) {
  return row.block.id;
}

// Where one list starts again, and its stale warning when the anchor moved or is gone.
template <class T>
std::uint64_t start_of(const std::vector<T>& list, std::uint64_t position,
                       std::optional<std::int64_t> anchor, std::string_view noun,
                       std::vector<meta::Warning>& warnings) {
  // `position` is the number of entries already passed, so the anchor, the last entry shown, is
  // expected at `position - 1`. With position 3 and anchor 7, the ids 4, 5, 7, 9 go on at 3
  // without a warning; if a new entry 1 now leads the list, 7 is found at index 3 and the list
  // goes on at 4 with a warning.
  const std::uint64_t length = list.size();
  if (!anchor) {
    // A section that has shown nothing yet has neither anchor nor progress and simply starts at 0.
    // Progress without an anchor can't be checked against the list, so it is used with a warning.
    if (position == 0) return 0;
    warnings.push_back(paging::stale_warning(true, noun));
    return std::min(position, length);
  }
  if (position >= 1 && position <= length && id_of_entry(list[position - 1]) == anchor) {
    return position;
  }
  if (list.empty()) {
    warnings.push_back(paging::stale_warning(true, noun));
    return 0;
  }
  for (std::uint64_t i = 0; i < length; ++i) {
    if (id_of_entry(list[i]) == anchor) {
      warnings.push_back(paging::stale_warning(false, noun));
      return i + 1;
    }
  }
  // The anchor is gone, so the old position is the best guess left; the clamp keeps it within a
  // list that has become shorter.
  warnings.push_back(paging::stale_warning(true, noun));
  return std::min(position, length);
}

std::string how_to_text(const SectionWords& words, std::uint64_t total) {
  std::string text = "set " + std::string(words.param) + " to " + std::to_string(total) +
                     " (or higher) to get all " + std::to_string(total) + " in one call.";
  if (total > words.large) {
    text +=
        " A result this large may be saved to a file by the host instead of shown; the "
        "server can't tell.";
  }
  return text;
}

// The warning of a section whose window was shown whole while the section goes on after it.
std::optional<meta::Warning> section_warning(const SectionWords& words, std::uint64_t start,
                                             std::uint64_t window, std::uint64_t shown,
                                             std::uint64_t total, std::uint64_t page_size,
                                             bool cursor_made, bool fresh) {
  const std::uint64_t begin = std::min(start, total);
  // A section cut short by the result budget gets no warning here, because the size warning in
  // `View::result` covers it. With 120 entries, a window of 50 from 0 warns when all 50 are shown,
  // but not when only 30 are.
  if (shown != window || begin + window >= total) return std::nullopt;
  // Advice to raise the limit is given on the first page only, since later calls take their limits
  // from the cursor. A page size of 0 never counts as continued by the cursor, because that
  // section would not move on.
  return paging::paged_warning(
      paging::ListPage{fresh ? std::optional(how_to_text(words, total)) : std::nullopt,
                       std::string(words.code), std::string(words.noun), "", begin, window, total,
                       cursor_made && page_size > 0, paging::Cut::Limit});
}

json::value reference_value(const ReferenceRow& row) {
  return json::object{{"block", row.block}, {"sourcePage", row.source_page}};
}

// The compact JSON length of an array of the items, each `item_length` long, without writing it.
template <class T, class ItemLength>
std::uint64_t array_length(const std::vector<T>& items, ItemLength item_length) {
  std::uint64_t items_length = 0;
  for (const T& item : items) items_length += item_length(item);
  return json::array_written_size(items.size(), items_length);
}

std::uint64_t kept_length(const references::Kept& kept) {
  return kept.text.size();
}

// The length of `reference_value` of the row read back, from the lengths of its two texts.
std::uint64_t reference_length(const references::KeptReference& row) {
  // These two keys and the closing brace must match what `reference_value` writes, or the weight
  // is off. A block of 10 characters and a page of 4 give 9 + 10 + 14 + 4 + 1 = 38.
  static constexpr std::string_view kBlockKey = "{\"block\":";
  static constexpr std::string_view kSourcePageKey = ",\"sourcePage\":";
  return kBlockKey.size() + row.block.text.size() + kSourcePageKey.size() + row.source_page.size() +
         1;
}

}  // namespace

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_explore_context", "Explore Context",
      "Explore one page: its blocks, related pages and references (blocks linking to it, "
      "most-linking pages first). max_* are page sizes; hasMore: send only "
      "cursor=nextCursor.\n\n**Use when:** researching a topic with a page, or what links to "
      "it.\n**Can't find:** topics with no page (logseq_find_blocks).\n**Alternatives:** "
      "logseq_get_page (content only), logseq_explore_network (structure only).",
      tool::input_schema<Args>());
}

Request Request::of(const Args& args) {
  Request request;
  // The empty name is only a fallback: `explore` and `Resume::read` both refuse arguments without
  // a page before they come here.
  request.page = args.page.value_or("");
  request.max_blocks = args.max_blocks;
  request.max_related_pages = args.max_related_pages;
  request.max_references = args.max_references;
  request.include_temporal_context = args.include_temporal_context;
  // `resolve` is what will be done, `resolve_refs` what was asked. The second is kept as well,
  // because the cursor must carry the caller's own choice and `explore` warns when compact output
  // overrides it.
  request.resolve = args.resolve_refs && !args.compact;
  request.compact = args.compact;
  request.resolve_refs = args.resolve_refs;
  request.format = args.format;
  return request;
}

// These are the arguments a cursor carries, and `Resume::read` parses them with the reader used
// for a direct call. The names must therefore stay those declared in `Args::fields`, and the
// values ones that it accepts.
json::object Request::stored() const {
  json::object stored;
  stored["page"] = page;
  stored["max_blocks"] = max_blocks;
  stored["max_related_pages"] = max_related_pages;
  stored["max_references"] = max_references;
  stored["include_temporal_context"] = include_temporal_context;
  stored["resolve_refs"] = resolve_refs;
  // An absent format is left out rather than written as JSON, so it is still absent when read back
  // from a cursor.
  if (format)
    stored["format"] = *format == output_format::OutputFormat::Markdown ? "markdown" : "json";
  stored["compact"] = compact;
  return stored;
}

// Adds up the lengths of texts that are already written, so a large listing is weighed without
// serializing its entries again. The sums saturate, so a huge listing can't wrap round to a small
// weight.
std::uint64_t ContextList::weight() const {
  std::uint64_t length = array_length(blocks, kept_length);
  length = saturating_add(length, array_length(references, reference_length));
  length = saturating_add(length, array_length(related, kept_length));
  length = saturating_add(length, json::written_size(page_record));
  return snapshots::weight_of(length);
}

Result<Resume, ToolError> Resume::read(std::string_view token) {
  // Each step returns its own error, and the arguments are parsed only once the position and the
  // anchors have the three-list shape.
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kToolName));
  QM_TRY(const cursor::Position::Sections position,
         cursor::position_as<cursor::Position::Sections>(decoded, token, kToolName,
                                                         "its position is not three lists"));
  QM_TRY(const cursor::SectionAnchors anchors,
         cursor::anchor_as<cursor::SectionAnchors>(decoded, token, kToolName,
                                                   "its last entries are not three lists' own"));
  auto parsed = tool::parse_args<Args>(&decoded.args);
  // A cursor among a cursor's own arguments is refused, and so is a missing page, which
  // `Request::of` would otherwise turn into an empty name.
  if (!parsed.ok() || decoded.args.contains("cursor") || !parsed->page) {
    return err(cursor::invalid(token, kToolName, "its arguments are not ones this tool takes"));
  }
  // The decoded arguments are kept as they are: `explore` uses them again to find the listing and
  // to make the next cursor, so they stay the same from page to page.
  return Resume{Request::of(*parsed), position, anchors, decoded.snapshot, std::move(decoded.args)};
}

Starts Resume::starts(const ContextList& listing) const {
  // The three lists are placed independently, so one may be stale while the others go on exactly.
  // The order of the calls is the order of their warnings.
  Starts starts;
  starts.blocks =
      start_of(listing.blocks, position.blocks, anchors.blocks, "blocks", starts.warnings);
  starts.references = start_of(listing.references, position.references, anchors.references,
                               "references", starts.warnings);
  starts.related = start_of(listing.related, position.related, anchors.related, "related pages",
                            starts.warnings);
  return starts;
}

std::vector<json::value> blocks_of(std::vector<json::value> rows, bool several_pages,
                                   std::optional<std::int64_t> page_id) {
  // With a single page there is nothing to separate, and the rows keep the order of the answer.
  if (!several_pages) return rows;
  std::vector<json::value> own;
  std::vector<json::value> others;
  for (json::value& row : rows) {
    // The page id is read before the row is moved away. For main page 1, rows of the pages 2, 1,
    // 3, 1 come out as 1, 1, 2, 3: the page's own blocks lead, and both parts keep their order.
    const std::optional<std::int64_t> id = entity::id_of(entity::page_of(&row));
    (id == page_id ? own : others).push_back(std::move(row));
  }
  for (json::value& row : others) own.push_back(std::move(row));
  return own;
}

std::vector<references::Kept> related_pages_of(const std::vector<references::KeptGroup>& groups) {
  std::vector<references::Kept> related;
  std::unordered_set<std::int64_t> taken;
  for (const references::KeptGroup& group : groups) {
    for (const references::Kept& page : group.pages) {
      // A page found in several groups is listed once, at its first place. Its id is dereferenced
      // unchecked, so each page in a group must have one. The entry is copied because `gather`
      // still needs the groups for the references.
      if (taken.insert(*page.id).second) related.push_back(page);
    }
  }
  return related;
}

// Flattens the groups in the order given, so a ranking done beforehand carries over to the rows
// and the rows of one group stay together.
std::vector<references::KeptReference> references_of(std::vector<references::KeptGroup> groups) {
  std::vector<references::KeptReference> rows;
  for (references::KeptGroup& group : groups) {
    for (references::KeptReference& row : group.references) rows.push_back(std::move(row));
  }
  return rows;
}

meta::Warning page_blocks_unavailable(std::string_view page_name) {
  // Without this warning, a failed lookup and a page without blocks would look the same, as both
  // leave the list empty.
  return meta::unavailable(
      "page_blocks_unavailable",
      "LogSeq returned no answer when looking up the blocks of \"" + std::string(page_name) +
          "\" (possibly no graph open or a re-index in progress), so the empty directBlocks "
          "may not mean the page has none. ");
}

meta::Warning backlinks_unavailable_warning(std::string_view page_name) {
  return meta::unavailable(
      "backlinks_unavailable",
      "LogSeq returned no answer when looking up the pages that link to \"" +
          std::string(page_name) +
          "\" (possibly no graph open or a re-index in progress), so the empty relatedPages "
          "and references may not mean nothing links here. ");
}

json::object TopicContext::to_value() const {
  json::object out;
  out["page"] = page;
  if (resolved_from) out["resolvedFrom"] = *resolved_from;
  if (resolved_aliases) {
    json::array names;
    for (const std::string& name : *resolved_aliases) names.emplace_back(name);
    out["resolvedAliases"] = std::move(names);
  }
  out["hasMore"] = has_more;
  if (next_cursor) out["nextCursor"] = *next_cursor;
  json::array written;
  for (const meta::Warning& warning : warnings) written.push_back(warning.to_json());
  out["warnings"] = std::move(written);
  // Totals count the whole lists, while the summary below counts the entries in this answer: a
  // first page showing 50 of 120 blocks has 120 here and 50 there.
  out["totals"] = json::object{
      {"blocks", total_blocks}, {"relatedPages", total_related}, {"references", total_references}};
  if (with_summary) {
    json::value properties = json::object();
    if (const json::object* record = page_record.if_object()) {
      const json::value* given = record->if_contains("properties");
      // A missing, null or false "properties" is written as an empty object; other values pass
      // through unchanged.
      if (given != nullptr && !given->is_null() && !(given->is_bool() && !given->get_bool())) {
        properties = *given;
      }
    }
    out["summary"] = json::object{{"totalBlocks", blocks.size()},
                                  {"totalRelatedPages", related.size()},
                                  {"totalReferences", references.size()},
                                  {"pageProperties", std::move(properties)}};
  }
  out["mainPage"] = page_record;
  out["directBlocks"] = json::array(blocks.begin(), blocks.end());
  json::array related_pages;
  related_pages.reserve(related.size());
  for (const json::value& page : related) {
    // The type is fixed because related pages come from the backlinks alone: each of them links to
    // the explored page.
    related_pages.push_back(json::object{{"page", page}, {"relationshipType", "inbound"}});
  }
  out["relatedPages"] = std::move(related_pages);
  json::array rows;
  rows.reserve(references.size());
  for (const ReferenceRow& row : references) rows.push_back(reference_value(row));
  out["references"] = std::move(rows);
  if (temporal) {
    json::object context{{"isJournal", temporal->is_journal}};
    if (temporal->date) context["date"] = *temporal->date;
    out["temporalContext"] = std::move(context);
  }
  return out;
}

View View::make(std::shared_ptr<const ContextList> listing, const Starts& starts,
                const Request& request, bool fresh, cursor::SectionAnchors previous,
                json::object stored, snapshots::SnapshotKey key) {
  View view;
  view.previous = previous;
  view.stored = std::move(stored);
  view.key = key;
  // The three windows read back from their texts at once.
  const auto [blocks_begin, blocks_end] =
      window_of(listing->blocks.size(), starts.blocks, request.max_blocks);
  const auto [references_begin, references_end] =
      window_of(listing->references.size(), starts.references, request.max_references);
  const auto [related_begin, related_end] =
      window_of(listing->related.size(), starts.related, request.max_related_pages);
  // The order in which the texts are pushed must match the order in which the values are taken out
  // below. Two blocks, one reference and one related page make five texts: the reference uses
  // indexes 2 and 3, its block before its source page, and the related page index 4.
  std::vector<std::string_view> texts;
  for (std::size_t i = blocks_begin; i < blocks_end; ++i) texts.push_back(listing->blocks[i].text);
  for (std::size_t i = references_begin; i < references_end; ++i) {
    texts.push_back(listing->references[i].block.text);
    texts.push_back(listing->references[i].source_page);
  }
  for (std::size_t i = related_begin; i < related_end; ++i) {
    texts.push_back(listing->related[i].text);
  }
  json::array values = json::read_written(texts);
  std::size_t next = 0;
  for (std::size_t i = blocks_begin; i < blocks_end; ++i) {
    view.blocks.push_back(std::move(values[next++]));
  }
  for (std::size_t i = references_begin; i < references_end; ++i) {
    json::value block = std::move(values[next++]);
    view.references.push_back({std::move(block), std::move(values[next++])});
  }
  for (std::size_t i = related_begin; i < related_end; ++i) {
    view.related.push_back(std::move(values[next++]));
  }
  view.stale = starts.warnings;
  view.max_blocks = request.max_blocks;
  view.max_related_pages = request.max_related_pages;
  view.max_references = request.max_references;
  view.include_temporal_context = request.include_temporal_context;
  // The pointer is given away only here, since the windows above are read through it. From now on
  // the view keeps the listing alive.
  view.listing = std::move(listing);
  view.start_blocks = starts.blocks;
  view.start_references = starts.references;
  view.start_related = starts.related;
  view.fresh = fresh;
  return view;
}

TopicContext View::result(std::uint64_t count, bool oversize, bool compact) const {
  const ContextList& l = *listing;
  const std::uint64_t B = blocks.size();
  const std::uint64_t R = references.size();
  const std::uint64_t P = related.size();
  // `count` is spent on blocks first, then references, then related pages. With 50, 20 and 10
  // available, a count of 60 gives 50, 10 and 0. No subtraction can go below zero, since each
  // share is at most what was left. The method changes nothing in the view, so `explore` can try
  // many counts.
  const std::uint64_t b = std::min(B, count);
  const std::uint64_t r = std::min(R, count - b);
  const std::uint64_t p = std::min(P, count - b - r);

  TopicContext out;
  // A section with page size 0 is not counted as unfinished: it would never advance, and the
  // cursors would never end.
  const bool continues = (max_blocks > 0 && start_blocks + b < l.blocks.size()) ||
                         (max_references > 0 && start_references + r < l.references.size()) ||
                         (max_related_pages > 0 && start_related + p < l.related.size());
  // A page that shows no entry gets no cursor, because it would lead back to the same place.
  if (b + r + p > 0 && continues) {
    // A section that shows nothing on this page keeps both its position and its earlier anchor, so
    // the next call can still check where it stopped.
    cursor::SectionAnchors anchors = previous;
    if (b > 0) anchors.blocks = id_of_entry(blocks[b - 1]);
    if (r > 0) anchors.references = id_of_entry(references[r - 1]);
    if (p > 0) anchors.related = id_of_entry(related[p - 1]);
    out.next_cursor = cursor::encode(
        cursor::Cursor{1, std::string(kToolName), stored,
                       cursor::Position{cursor::Position::Sections{
                           start_blocks + b, start_references + r, start_related + p}},
                       cursor::Anchor{anchors}, key});
  }
  const bool cursor_made = out.next_cursor.has_value();

  out.warnings = stale;
  out.warnings.insert(out.warnings.end(), l.warnings.begin(), l.warnings.end());
  if (auto w = section_warning(kBlocksWords, start_blocks, B, b, l.blocks.size(), max_blocks,
                               cursor_made, fresh)) {
    out.warnings.push_back(std::move(*w));
  }
  if (auto w = section_warning(kReferencesWords, start_references, R, r, l.references.size(),
                               max_references, cursor_made, fresh)) {
    out.warnings.push_back(std::move(*w));
  }
  if (auto w = section_warning(kRelatedWords, start_related, P, p, l.related.size(),
                               max_related_pages, cursor_made, fresh)) {
    out.warnings.push_back(std::move(*w));
  }
  out.warnings.insert(out.warnings.end(), extra.begin(), extra.end());
  // This is true only when the budget cut the page. Entries left out by the page sizes are not
  // part of the three windows and are reported by `section_warning`.
  if (count < B + R + P) {
    const std::string tip = compact ? "Read a block in full with logseq_get_block."
                                    : "Set compact to true for short snippets, or read a block "
                                      "with logseq_get_block.";
    out.warnings.push_back(truncation::size_truncation_warning(truncation::SizeCut{
        cursor_made ? std::optional(std::string(paging::kNextPage)) : std::nullopt,
        "entries (blocks, then references, then related pages)",
        "On this page that is " + std::to_string(b) + " of " + std::to_string(B) + " blocks, " +
            std::to_string(r) + " of " + std::to_string(R) + " references and " +
            std::to_string(p) + " of " + std::to_string(P) + " related pages. " + tip,
        count, B + R + P, oversize}));
  }

  // The listing holds the journal data whether or not it was asked for; the choice takes effect
  // only here.
  if (include_temporal_context) out.temporal = l.temporal;
  out.page = l.page;
  out.resolved_aliases = l.resolved_aliases;
  out.page_record = l.page_record;
  out.total_blocks = l.blocks.size();
  out.total_related = l.related.size();
  out.total_references = l.references.size();
  if (fresh) out.resolved_from = l.resolved_from;
  out.blocks.assign(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(b));
  out.references.assign(references.begin(), references.begin() + static_cast<std::ptrdiff_t>(r));
  out.related.assign(related.begin(), related.begin() + static_cast<std::ptrdiff_t>(p));
  out.with_summary = fresh;
  // An extra warning that says how to fetch the rest also means that something was left out, so it
  // sets hasMore even when there is no cursor.
  out.has_more = cursor_made || std::any_of(extra.begin(), extra.end(), [](const meta::Warning& w) {
                   return w.how_to_fetch_all.has_value();
                 });
  return out;
}

std::string render(std::optional<output_format::OutputFormat> format, bool compact,
                   const TopicContext& result) {
  const json::value value(result.to_value());
  // An absent format compares unequal to Markdown and so falls through to JSON. `compact` works in
  // both: the Markdown renderer takes it as a flag, while the JSON value is reduced as a whole.
  if (format == output_format::OutputFormat::Markdown) {
    return markdown::with_footer(markdown_context::render_topic_context(value, 1, compact),
                                 markdown::FooterMeta::of_result(value, {}));
  }
  if (compact) return json::write(compact::compact_topic_context(value));
  return json::write(value);
}

boost::asio::awaitable<Result<std::shared_ptr<const ContextList>, ToolError>> gather(
    std::string page, const client::LogseqClient& client) {
  QM_CO_TRY(resolve::ResolvedPage resolved, co_await resolve::resolve_page_name(client, page));
  QM_CO_TRY(resolve::alias::AliasSet group,
            co_await resolve::alias::alias_set(client, resolved.page));
  // With two or more members, the blocks of all of them are fetched by id in one query; otherwise
  // the page's lower-cased name is enough.
  const bool several = group.members.size() >= 2;
  const std::string lower_name = resolved.page.lower_name();

  edn::Query query;
  if (several) {
    QM_CO_TRY(const std::vector<std::uint64_t> ids, group.ids());
    query = queries::get_blocks_on_pages(ids);
  } else {
    query = queries::get_page_blocks(text::to_lower(lower_name));
  }
  QM_CO_TRY(json::value answer,
            co_await client.datascript_query(std::move(query.text), std::move(query.inputs)));
  QM_CO_TRY(auto rows, wire::block_rows(std::move(answer)));
  // Having no rows at all means no answer, which differs from an empty list of rows. The call goes
  // on with empty blocks and a warning, whereas an error has already ended it.
  const bool blocks_unavailable = !rows;
  std::vector<json::value> block_rows;
  if (rows) {
    block_rows.reserve(rows->size());
    for (json::value& row : *rows) {
      if (!row.is_null()) block_rows.push_back(std::move(row));
    }
  }

  auto listing = std::make_shared<ContextList>();
  listing->page_record = resolved.page.json;
  for (const json::value& block :
       blocks_of(std::move(block_rows), several, entity::id_of(&listing->page_record))) {
    listing->blocks.push_back(references::keep(block, listing->texts));
  }

  QM_CO_TRY(auto groups, co_await references::backlinks(lower_name, group, client));
  const bool backlinks_unavailable = !groups;
  if (groups) {
    listing->texts.absorb(std::move(groups->texts));
    // Related pages must be taken before the next line, which moves the groups away for ranking.
    // They therefore keep the order of the lookup, while the references follow the ranking.
    listing->related = related_pages_of(groups->groups);
    listing->references = references_of(references::rank_backlinks(std::move(groups->groups)));
  }

  listing->warnings = resolve::alias::alias_set_warnings(std::span(&group, 1));
  if (blocks_unavailable) {
    listing->warnings.push_back(page_blocks_unavailable(resolved.display_name));
  }
  if (backlinks_unavailable) {
    listing->warnings.push_back(backlinks_unavailable_warning(resolved.display_name));
  }
  listing->resolved_from = resolved_from(page, resolved);
  listing->resolved_aliases = group.resolved_aliases();
  // The comparison holds only for a flag that is present and true, so an ordinary page and one
  // without the flag both leave `temporal` unset.
  if (entity::journal_flag(&listing->page_record) == true) {
    listing->temporal = {entity::journal_day_of(&listing->page_record), true};
  }
  // This is the name as the caller gave it, not the resolved one. It is moved last because
  // `resolved_from` above still compares it with the resolved page.
  listing->page = std::move(page);
  co_return std::shared_ptr<const ContextList>(std::move(listing));
}

namespace {

// Resolves the references and embeds of the blocks the view shows; the listing is untouched.
boost::asio::awaitable<Result<void, ToolError>> resolve_view(View& view,
                                                             const client::LogseqClient& client) {
  // Blocks and reference blocks go into one array, so a single call resolves both. The results are
  // matched by position: with 3 blocks and 2 references, the references take indexes 3 and 4.
  json::array blocks;
  blocks.reserve(view.blocks.size() + view.references.size());
  for (const json::value& block : view.blocks) blocks.push_back(block);
  for (const ReferenceRow& row : view.references) blocks.push_back(row.block);
  QM_CO_TRY(resolve_refs::ResolvedBlocks resolved,
            co_await resolve_refs::resolve(client, std::move(blocks)));
  std::size_t i = 0;
  for (json::value& block : view.blocks) {
    // The array was filled with copies, so an entry without a result keeps its unresolved block.
    if (i < resolved.blocks.size()) block = std::move(resolved.blocks[i]);
    ++i;
  }
  for (ReferenceRow& row : view.references) {
    if (i < resolved.blocks.size()) row.block = std::move(resolved.blocks[i]);
    ++i;
  }
  for (meta::Warning& warning : resolved.warnings) view.extra.push_back(std::move(warning));
  co_return Result<void, ToolError>{};
}

}  // namespace

boost::asio::awaitable<Result<std::string, ToolError>> explore(tools::Call<Args, Resume> call,
                                                               const client::LogseqClient& client,
                                                               snapshots::Snapshots& store,
                                                               snapshots::Instant now) {
  std::optional<Resume> resume;
  Request request;
  if (auto* args = std::get_if<Args>(&call)) {
    if (!args->page) co_return err(needs_page());
    request = Request::of(*args);
  } else {
    resume = std::move(std::get<Resume>(call));
    request = resume->request;
  }
  // A new call builds these arguments from the request; a resumed one passes on those of its
  // cursor.
  json::object stored = resume ? resume->stored : request.stored();

  // Passed as a function so that `load_listing` can do without questions to Logseq when it already
  // has the listing.
  auto gathering = [&request, &client] { return gather(request.page, client); };
  std::optional<snapshots::SnapshotKey> key;
  if (resume) key = resume->key;
  QM_CO_TRY(
      snapshots::Listing<ContextList> listing,
      co_await paging::load_listing<ContextList>(store, key, stored, now, std::move(gathering)));

  const Starts starts = resume ? resume->starts(*listing.data) : Starts{};
  View view = View::make(listing.data, starts, request, !resume,
                         resume ? resume->anchors : cursor::SectionAnchors{}, stored, listing.key);
  // Resolving comes before the fitting below, because resolved text changes the length of the page
  // that is measured.
  if (request.resolve) {
    QM_CO_CHECK(co_await resolve_view(view, client));
  }
  if (request.compact && request.resolve_refs) {
    view.extra.push_back(
        {"resolve_refs_ignored_in_compact",
         "compact output has no block bodies, so resolve_refs was skipped. Set compact to false "
         "for resolved text, or read a block with logseq_get_block and resolve_refs.",
         std::nullopt});
  }

  const std::uint64_t n = view.blocks.size() + view.references.size() + view.related.size();
  // The text of the last count found to fit is the page shown, unless one entry is shown over the
  // budget: it is kept rather than rendered again.
  std::optional<std::pair<std::uint64_t, std::string>> fitted;
  // Each try renders the whole page, since the warnings and the cursor also depend on the count
  // and take up room. The budget is compared with characters, not bytes.
  const auto fits = [&](std::uint64_t count) {
    std::string text =
        render(request.format, request.compact, view.result(count, false, request.compact));
    if (text::count_chars(text) > paging::kResultBudget) return false;
    fitted.emplace(count, std::move(text));
    return true;
  };
  const paging::Fit fit = paging::fit(n, n, fits);
  const bool over_budget = fit.cut == paging::Cut::OverBudget;
  const TopicContext result = view.result(fit.count, over_budget, request.compact);
  // The listing is stored only when a cursor was handed out, because without one no later call can
  // come back for it.
  if (result.next_cursor) store.store(listing, stored, listing.data->weight(), now);
  // The saved text is used only if it belongs to the chosen count; an earlier try may have left
  // one for another count. A page over the budget is rendered again, because its size warning is
  // made with a different flag.
  if (fitted && fitted->first == fit.count && !over_budget) co_return std::move(fitted->second);
  co_return render(request.format, request.compact, result);
}

boost::asio::awaitable<tool::Outcome> explore_context(tools::Call<Args, Resume> call,
                                                      tools::Services services) {
  // The clock is read once, so finding and storing the listing use the same instant.
  const snapshots::Instant now = snapshots::MonotonicClock::now();
  QM_CO_TRY(std::string text,
            co_await explore(std::move(call), services.client, services.snapshots, now));
  co_return tool::text_result(std::move(text));
}

}  // namespace quillmap::tools::explore_context
