// One page of a block search as the tool's result: the hits in slim or full form with their
// context, fitted to the result budget, and the meta object with counts, warnings, paging state,
// the notes of name resolution and one tip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "meta.hpp"
#include "paging.hpp"
#include "snapshots.hpp"
#include "tools/find_blocks/listing.hpp"

namespace quillmap::tools::find_blocks {

/// The context of one hit: its page as an entity, and the references and tags of its content.
struct HitContext {
  json::object page;
  std::vector<std::string> references;
  std::vector<std::string> tags;
};

/// A page pulled by Datalog as an entity: the kebab-case names of the original name, the journal
/// day, the times and the text values given in camel case (the original name under both).
json::object pulled_page_to_entity(const json::object& pulled);

/// The slim hit: the slim block with its page's name, and its slim context.
json::value slim_result(const json::object& hit, const std::optional<HitContext>& context);
/// The hit as searched, with its whole context.
json::value full_result(const json::object& hit, const std::optional<HitContext>& context);

/// How a page ends.
enum class Cut { End, PageSize, Budget, OneOverBudget };

/// Which filters a call uses, for the tips.
struct FilterFlags {
  bool property = false;
  bool period = false;
  bool page = false;
  bool links = false;
};

/// One page being written.
struct View {
  std::vector<json::value> page_hits;  // the converted hits of the window
  std::vector<std::int64_t> ids;       // the block id behind each
  scope::Notes notes;
  std::optional<std::string> text;
  FilterFlags filter_flags;
  bool include_context = false;
  bool slim_results = true;
  bool first_call = true;
  bool tips_on = false;
  bool context_unavailable = false;
  bool stale = false;
  json::object stored_arguments;
  snapshots::SnapshotKey snapshot_key;
  std::uint64_t start = 0;
  std::uint64_t total = 0;
  std::uint64_t page_size = 100;

  /// The hits array and the {"meta": ...} text of the first `n` hits.
  std::vector<std::string> texts(std::uint64_t n, Cut cut) const;
  /// The characters of both texts together for `n` hits.
  std::uint64_t size(std::uint64_t n) const;
  /// The page's meta and its next cursor.
  meta::ResultMeta meta(std::uint64_t n, Cut cut) const;
  /// The {"meta": ...} text of the first `n` hits.
  std::string meta_text(std::uint64_t n, Cut cut) const;

  /// The texts the last `size` wrote, which `texts` takes when asked for the same page: the
  /// fitting of a page that is not cut always measured it last.
  struct Measured {
    std::uint64_t n = 0;
    Cut cut = Cut::End;
    std::string hits;
    std::string meta;
  };
  mutable std::optional<Measured> measured;
};

/// How many hits the page shows, and how it ends.
struct PageFit {
  std::uint64_t count = 0;
  Cut cut = Cut::End;
};
PageFit fit(const View& view);

/// The meta object: the notes (first call only), the result meta, then the tips.
json::object meta_object(const scope::Notes& notes, bool first_call, const meta::ResultMeta& meta,
                         const std::vector<std::string>& tips);

/// The answer for a search Logseq did not answer: "[]" and the meta with "search_unavailable".
std::vector<std::string> unavailable_texts(const Listing& listing, bool first_call);
meta::ResultMeta unavailable_meta(const Listing& listing);

namespace tips {

/// Whether a page is a journal page, as far as a hit tells.
enum class Journal { Yes, No, Unknown };

struct HitPage {
  std::string name;
  Journal journal;
};

/// The page of each hit that names one, in hit order.
std::vector<HitPage> hit_pages(std::span<const json::value> hits);

/// The text with its first character in lower case.
std::string lower_first(std::string_view text);

}  // namespace tips

}  // namespace quillmap::tools::find_blocks
