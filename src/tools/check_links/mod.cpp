/*
 * Compares a text with its version after a link pass and answers with one JSON object that is cut
 * when it exceeds the result budget. `respond` drives it: `check_links` collects the terms of the
 * new text, asks LogSeq for their pages in a single query, and `answer` joins those outcomes with
 * text checks that need no query. `fit_to_budget` then shortens the resolved list if it must.
 * `Terms` ties the steps together by position: `names` runs parallel to `term_of`, and `terms` to
 * `lookups` and the outcomes, so no step may reorder or drop an element of one list alone.
 */
#include "tools/check_links/mod.hpp"

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "../../text.hpp"  // the shared Unicode helpers, not this folder's
#include "meta.hpp"
#include "paging.hpp"
#include "resolve/queries.hpp"
#include "tools/check_links/text.hpp"
#include "truncation.hpp"

namespace quillmap::tools::check_links {
namespace {

using errors::ToolError;

// This wording depends on other code: "last terms first" holds because `terms_of` sorts the names
// and `cut_in_place` drops entries from the end, and the promise about the other lists holds
// because nothing else is shortened.
constexpr std::string_view kCutNote =
    "Only refs that resolved to one page are left out, last terms first: ok, the unresolved and "
    "ambiguous refs and refsPreserved are never cut. Check the text in parts to see every "
    "resolved ref. No parameter raises this limit.";

// `count` is the number of distinct keys, so several linked names that share a key weigh as one.
ToolError too_many_terms(std::size_t count) {
  return ToolError::InvalidParameter{
      "after", std::to_string(count) + " distinct [[terms]]",
      "at most " + std::to_string(kMaxTerms) + " distinct [[terms]]. Check the text in parts",
      std::nullopt};
}

meta::Warning candidates_truncated(std::string_view name, std::size_t listed, std::uint64_t total) {
  return meta::Warning{"candidates_truncated",
                       "[[" + std::string(name) + "]] is an alias of " + std::to_string(total) +
                           " pages. Showing " + std::to_string(listed) +
                           ", the most this lists; the rest can't be fetched in one call.",
                       std::nullopt};
}

// Without an answer nothing can be said of any term, and "missing" would be a false report.
meta::Warning refs_unchecked(std::size_t names) {
  return meta::Warning{
      "refs_unchecked",
      "LogSeq returned no answer for the " + std::to_string(names) +
          " [[terms]], so none could be checked. This is not the same as missing pages: check "
          "that a graph is open and call again.",
      std::nullopt};
}

// How often each key is linked in a text.
std::unordered_map<std::string_view, std::uint64_t> count_by_key(const text::Counts& counts) {
  // The map's keys are views into `counts`, which must outlive the map and stay unchanged while it
  // is in use.
  std::unordered_map<std::string_view, std::uint64_t> out;
  for (const text::KeyCount& key : counts.keys) out.emplace(key.key, key.count);
  return out;
}

// An absent key counts as zero, which lets `classify` compare a term that is new in the after text
// without a special case.
std::uint64_t count_of(const std::unordered_map<std::string_view, std::uint64_t>& counts,
                       std::string_view key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

// The three lists of "refs" and whether they pass.
struct Refs {
  json::array resolved;
  json::array unresolved;
  json::array ambiguous;
  bool ok = false;
};

// Walks the linked names rather than the terms, so two names with the same key each get their own
// entry, both taken from the one outcome that `term_of` points to.
Refs classify(const text::Counts& before, const Terms& terms,
              const std::vector<resolve::Resolution>& outcomes,
              std::vector<meta::Warning>& warnings) {
  assert(outcomes.size() == terms.terms.size() && "one outcome per term");
  const auto before_counts = count_by_key(before);
  const auto after_counts = count_by_key(terms.refs);
  Refs refs;
  // Starts as true so that a text without links passes. The struct's own default is false, which
  // is what `answer` reports when there was no lookup to classify.
  refs.ok = true;
  for (std::size_t i = 0; i < terms.names.size(); ++i) {
    const std::string& name = terms.names[i];
    const std::size_t term = terms.term_of[i];
    std::visit(
        [&](const auto& outcome) {
          using Outcome = std::decay_t<decltype(outcome)>;
          if constexpr (std::is_same_v<Outcome, resolve::ResolvedPage>) {
            refs.resolved.push_back(json::object{
                {"term", name},
                {"page", outcome.display_name},
                {"matchedBy", outcome.match_kind == resolve::MatchKind::Alias ? "alias" : "name"},
            });
          } else if constexpr (std::is_same_v<Outcome, errors::AmbiguousPage>) {
            // A term that was already ambiguous in `before` is the writer's, not the pass's.
            const std::string& key = terms.terms[term];
            // Counting by key means a link that changed only its name within the same key still
            // counts as old. With 2 links before and 2 after, the ambiguity is preexisting; with 2
            // before and 3 after, the pass added one and it is not.
            const bool preexisting = count_of(before_counts, key) >= count_of(after_counts, key);
            json::array candidates;
            for (const resolve::Candidate& c : outcome.candidates) {
              candidates.push_back(json::string(c.original_name));
            }
            refs.ambiguous.push_back(json::object{
                {"term", name},
                {"candidates", std::move(candidates)},
                {"totalCandidates", outcome.total},
                {"preexisting", preexisting},
            });
            // A preexisting ambiguity is still listed but does not fail the check; a new one does,
            // and no later term can turn `ok` back to true.
            refs.ok = refs.ok && preexisting;
            if (outcome.candidates.size() < outcome.total) {
              warnings.push_back(
                  candidates_truncated(name, outcome.candidates.size(), outcome.total));
            }
          } else {
            // Every outcome that is neither a resolved page nor an ambiguous one lands here, so a
            // new alternative of the variant would be reported as unresolved.
            refs.unresolved.push_back(json::string(name));
            refs.ok = false;
          }
        },
        outcomes[term]);
  }
  return refs;
}

bool has_how_to_fetch_all(const json::array& warnings) {
  return std::any_of(warnings.begin(), warnings.end(), [](const json::value& w) {
    return w.is_object() && w.get_object().contains("howToFetchAll");
  });
}

std::uint64_t size_of(const json::value& value) {
  return quillmap::text::count_chars(json::write(value));
}

// "refs"."resolved" when it is a list.
const json::array* resolved_of(const json::object& answer) {
  // The result points into `answer` and is null when either level is missing or has another type.
  // Callers take null to mean there is nothing to cut.
  const json::value* refs = answer.if_contains("refs");
  if (refs == nullptr || !refs->is_object()) return nullptr;
  const json::value* resolved = refs->get_object().if_contains("resolved");
  return resolved != nullptr && resolved->is_array() ? &resolved->get_array() : nullptr;
}

json::array* resolved_of(json::object& answer) {
  // Casting the const away is sound because the object passed to this overload is itself not
  // const.
  return const_cast<json::array*>(resolved_of(std::as_const(answer)));
}

std::uint64_t digits(std::uint64_t n) {
  return std::to_string(n).size();
}

// Keeps the first `kept` resolved entries and appends the size warning.
void cut_in_place(json::object& answer, std::uint64_t kept, std::uint64_t total, bool over_budget) {
  // The size test keeps this a pure cut: `resize` to a larger number would pad the list with null
  // entries.
  if (json::array* resolved = resolved_of(answer); resolved != nullptr && resolved->size() > kept) {
    resolved->resize(kept);
  }
  // Earlier warnings are kept, with the size warning after them; a missing or non-array "warnings"
  // starts a new list.
  json::array warnings;
  if (json::value* given = answer.if_contains("warnings"); given && given->is_array()) {
    warnings = std::move(given->get_array());
  }
  warnings.push_back(truncation::size_truncation_warning({.how_to_fetch_all = std::nullopt,
                                                          .unit = "resolved refs",
                                                          .note = std::string(kCutNote),
                                                          .listed = kept,
                                                          .total = total,
                                                          .over_budget = over_budget})
                         .to_json());
  // Must come before the next line, which moves the list away, and after the size warning is
  // added, so that the flag reflects the final list.
  answer["hasMore"] = has_how_to_fetch_all(warnings);
  answer["warnings"] = std::move(warnings);
}

// The size of the answer and of every cut of it, from sizes measured once: each entry, the answer
// without them, and the cut answer without them (whose warning says "Showing 0 of ..."). Keeping
// n entries adds them, the commas between them and, in a cut, the digits of n in place of "0".
class CutSizes {
 public:
  /// `answer` must hold a list of resolved entries; it is left as it was.
  CutSizes(json::object& answer, std::uint64_t total) {
    // The entries are swapped out instead of copied, which leaves `answer` with an empty list to
    // measure. The swap at the end of the constructor puts them back.
    json::array entries;
    entries.swap(*resolved_of(answer));
    prefix_.reserve(entries.size() + 1);
    prefix_.push_back(0);
    std::string written;  // one buffer for every entry's text
    for (const json::value& entry : entries) {
      written.clear();
      json::write_to(written, entry);
      prefix_.push_back(prefix_.back() + quillmap::text::count_chars(written));
    }
    bare_ = size_of(answer);
    // The frame is made by the real `cut_in_place`, so the added warning and a changed "hasMore"
    // are part of its size. It is measured with `over_budget` false, the form of a cut that fits.
    json::object frame = answer;
    cut_in_place(frame, 0, total, false);
    frame_ = size_of(frame);
    entries.swap(*resolved_of(answer));
  }

  /// The size of the answer cut to its first `kept` entries, `kept` below their number.
  std::uint64_t at(std::uint64_t kept) const {
    // Replaces the one digit of "0" by those of `kept`: for 12 entries the size is the frame,
    // minus 1, plus 2, plus the entries with their 11 commas. This is exact only while the warning
    // writes the kept count once.
    return frame_ - digits(0) + digits(kept) + entries(kept);
  }

  /// The size of the whole answer.
  std::uint64_t whole() const { return bare_ + entries(prefix_.size() - 1); }

 private:
  // Entries of 40, 50 and 60 characters give prefixes 0, 40, 90 and 150, so `entries(3)` is 150
  // plus 2 commas, 152. The test for zero keeps `n - 1` from wrapping around.
  std::uint64_t entries(std::uint64_t n) const { return prefix_[n] + (n > 0 ? n - 1 : 0); }

  std::uint64_t bare_ = 0;             // the answer without entries
  std::uint64_t frame_ = 0;            // the cut answer without entries
  std::vector<std::uint64_t> prefix_;  // prefix_[n]: the sizes of the first n entries
};

bool fits(std::uint64_t size) {
  return size <= paging::kResultBudget;
}

}  // namespace

// The conditions listed for `ok` in this description mirror the four flags that `answer` combines,
// so a change to one needs a change to the other.
tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_check_links", "Check Links",
      "Check a [[link]] pass. ok is true only if after strips back to before, brackets balance "
      "and don't nest, every ref in before is kept, and each [[term]] names exactly one page or "
      "alias.\n\n**Can't find:** a link to the wrong page, or a name split across a ref.",
      tool::input_schema<Args>());
}

Terms terms_of(std::string_view after) {
  Terms out{text::count_refs(after), {}, {}, {}, {}};
  const std::vector<text::LinkCount>& links = out.refs.links;
  // Sorts positions and leaves `links` alone, because `key_index` is matched to the links by
  // position.
  std::vector<std::size_t> order(links.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&links](std::size_t a, std::size_t b) { return links[a].name < links[b].name; });
  // Term numbers follow the sorted names; key numbers follow first occurrence in the text.
  std::vector<std::size_t> term_of_key(out.refs.keys.size(), out.refs.keys.size());
  for (const std::size_t link : order) {
    // The number of keys marks a key that has no term yet; real term numbers stay below it. Take
    // links B, A, C with key numbers 0, 1, 0: in sorted order A opens term 0 for key 1, B opens
    // term 1 for key 0, and C reuses it, so `term_of` is 0, 1, 1.
    std::size_t& term = term_of_key[out.refs.key_index[link]];
    if (term == out.refs.keys.size()) {
      term = out.terms.size();
      const std::string& key = out.refs.keys[out.refs.key_index[link]].key;
      out.terms.push_back(key);
      // The lowercase form is what the query asks for and what `resolve_terms` finds rows by,
      // while `terms` keeps the key as counted.
      out.lookups.push_back(quillmap::text::to_lower(key));
    }
    out.names.push_back(links[link].name);
    out.term_of.push_back(term);
  }
  return out;
}

std::vector<resolve::Resolution> resolve_terms(const Terms& terms,
                                               std::vector<resolve::wire::LinkTargetRow> rows) {
  // The rows' pages move into the groups: each holds the pulled page as Logseq sent it.
  std::unordered_map<std::string_view, std::vector<resolve::wire::ResolverRow>> by_name;
  for (resolve::wire::LinkTargetRow& row : rows) {
    // A row without a page or a name cannot be assigned to a term, so it is skipped.
    if (!row.page || !row.name) continue;
    // Only the page and `via` are moved out. The map's keys are views of the row names, so those
    // must stay in `rows`, which lives until the function returns.
    by_name[*row.name].push_back({std::move(*row.page), std::move(row.via)});
  }
  std::vector<resolve::Resolution> out;
  out.reserve(terms.terms.size());
  for (std::size_t i = 0; i < terms.terms.size(); ++i) {
    const auto found = by_name.find(terms.lookups[i]);
    if (found == by_name.end()) {
      // A term without rows still gets an outcome, which keeps the outcomes aligned with the terms
      // as `classify` asserts.
      out.emplace_back(resolve::NoMatch{});
    } else {
      out.push_back(resolve::resolve_from_rows(terms.terms[i], found->second));
    }
  }
  return out;
}

// The prose, bracket and preserved-ref results do not depend on `lookup`, so they are reported
// even when LogSeq gave no answer. In that case `refs` stays empty with `ok` false, which also
// makes the overall `ok` false.
json::object answer(std::string_view before, std::string_view after, const Terms& terms,
                    const Lookup& lookup) {
  const text::ProseResult prose = text::check_prose(before, after);
  const text::BracketResult brackets = text::check_brackets(after);
  const text::Counts before_refs = text::count_refs(before);
  const text::RefsPreservedResult preserved = text::check_refs_preserved(before_refs, terms.refs);

  std::vector<meta::Warning> warnings;
  Refs refs;
  if (lookup) {
    refs = classify(before_refs, terms, *lookup, warnings);
  } else {
    warnings.push_back(refs_unchecked(terms.names.size()));
  }

  json::array warning_list;
  for (const meta::Warning& warning : warnings) warning_list.push_back(warning.to_json());
  const bool has_more = has_how_to_fetch_all(warning_list);
  const bool ok = prose.ok && refs.ok && brackets.ok && preserved.ok;
  // The "terms" total counts linked names, so it can be higher than the number of distinct keys
  // that `check_links` holds against its limit.
  return json::object{
      {"hasMore", has_more},
      {"warnings", std::move(warning_list)},
      {"totals",
       json::object{
           {"refsBefore", text::count_pairs(before, "[[")},
           {"refsAfter", brackets.opens},
           {"terms", terms.names.size()},
       }},
      {"ok", ok},
      {"prose", text::to_json(prose)},
      {"brackets", text::to_json(brackets)},
      {"refs",
       json::object{
           {"ok", refs.ok},
           {"resolved", std::move(refs.resolved)},
           {"unresolved", std::move(refs.unresolved)},
           {"ambiguous", std::move(refs.ambiguous)},
       }},
      {"refsPreserved", text::to_json(preserved)},
  };
}

// `args` is taken by value so that the texts live in the coroutine across the query; `client` is a
// reference and must outlive the call.
boost::asio::awaitable<Result<json::object, ToolError>> check_links(
    Args args, const client::LogseqClient& client) {
  const Terms terms = terms_of(args.after);
  // Tested before the query, so a call over the limit never reaches LogSeq.
  if (terms.terms.size() > kMaxTerms) co_return err(too_many_terms(terms.terms.size()));

  // With no term there is nothing to ask: every term (none) is accounted for.
  Lookup lookup = std::vector<resolve::Resolution>();
  if (!terms.terms.empty()) {
    QM_CO_TRY(json::value rows_answer,
              co_await resolve::query_rows(client, resolve::queries::link_targets(terms.lookups)));
    QM_CO_TRY(auto rows, resolve::wire::link_target_rows(rows_answer));
    // No row list at all becomes an empty `Lookup` and the "refs_unchecked" warning, whereas a
    // list with no rows gives every term `NoMatch` and so reports it as unresolved.
    lookup = rows ? Lookup(resolve_terms(terms, std::move(*rows))) : std::nullopt;
  }
  co_return answer(args.before, args.after, terms, lookup);
}

json::object fit_to_budget(json::object answer) {
  const json::array* resolved = resolved_of(answer);
  // Without resolved entries there is nothing that may be cut, so the answer goes back as it is,
  // whatever its size.
  if (resolved == nullptr || resolved->empty()) return answer;
  const std::uint64_t total = resolved->size();
  const CutSizes sizes(answer, total);
  if (fits(sizes.whole())) return answer;
  // True when the cut answer is too large even with an empty list; then every entry is dropped and
  // the warning is told so through `over_budget`.
  const bool none_fits = !fits(sizes.at(0));
  std::uint64_t kept = 0;
  // With a single entry the only possible cut is to zero, which `kept` already holds.
  if (total > 1 && !none_fits) {
    std::uint64_t low = 0;       // fits
    std::uint64_t high = total;  // does not
    // Finds the largest cut that fits, which works because the size grows with each entry kept.
    // With 10 entries of which 6 fit, it tries 5 (fits), 7 (does not) and 6 (fits), then stops
    // with `low` at 6.
    while (high - low > 1) {
      const std::uint64_t middle = low + (high - low) / 2;
      (fits(sizes.at(middle)) ? low : high) = middle;
    }
    kept = low;
  }
  cut_in_place(answer, kept, total, none_fits);
  return answer;
}

// Gives the size without building the cut. It works on a copy because `CutSizes` needs an object
// it can change, and a `kept` at or above the total means the uncut answer, which carries no size
// warning.
std::uint64_t rendered_size(const json::object& answer, std::uint64_t kept) {
  const json::array* resolved = resolved_of(answer);
  if (resolved == nullptr) return size_of(answer);
  const std::uint64_t total = resolved->size();
  json::object measured = answer;
  const CutSizes sizes(measured, total);
  return kept >= total ? sizes.whole() : sizes.at(kept);
}

// `total` goes only into the warning and is not checked against the list; `answer` itself stays
// unchanged.
json::object cut_resolved(const json::object& answer, std::uint64_t kept, std::uint64_t total,
                          bool over_budget) {
  json::object out = answer;
  cut_in_place(out, kept, total, over_budget);
  return out;
}

// A failed check is still an ordinary result whose JSON has "ok" false; only a `ToolError`, such
// as too many terms, ends the call as an error.
boost::asio::awaitable<tool::Outcome> respond(Args args, const client::LogseqClient& client) {
  QM_CO_TRY(json::object checked, co_await check_links(std::move(args), client));
  co_return mcp::CallToolResult{{{json::write(fit_to_budget(std::move(checked)))}}, std::nullopt};
}

}  // namespace quillmap::tools::check_links
