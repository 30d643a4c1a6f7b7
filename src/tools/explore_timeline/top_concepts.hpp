// The most-linked pages of a timeline: the pages its blocks reference, journal days, task
// markers, flash cards and the followed page's own names left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "id_places.hpp"
#include "json.hpp"

namespace quillmap::tools::explore_timeline::top_concepts {

/// One page one block references.
struct ConceptRef {
  std::string name;  // display name
  std::int64_t id = 0;
  friend bool operator==(const ConceptRef&, const ConceptRef&) = default;
};

/// The concept references of blocks, by block id, all kept in one list: a list for each block
/// cost a year of blocks thousands of pieces of memory, and finding them a node of a map each.
class ConceptRefs {
 public:
  /// Makes room for the concepts of this many blocks, most of which name a page or so: grown a
  /// block at a time, a year of blocks copied its concepts into fresh memory a few times over.
  void reserve(std::size_t blocks);
  /// Gives the block the concepts its `refs` member (this value) names, as extract_concept_refs
  /// reads them, in place of any it was given before.
  void set(std::int64_t block, const json::value& refs);
  /// Gives the block these concepts, in place of any it was given before.
  void set(std::int64_t block, std::span<const ConceptRef> refs);
  /// Readies `of` once every block is given its concepts.
  void index();

  /// A concept as kept: its page's id and where its display name lies among the names kept.
  struct Kept {
    std::int64_t id = 0;
    std::size_t name_begin = 0;
    std::size_t name_size = 0;
  };
  /// The concepts of the block (none when it was given none), as of the last `index`.
  std::span<const Kept> of(std::int64_t block) const;
  /// The display name of a concept `of` gives, as long as nothing more is set.
  std::string_view name_of(const Kept& kept) const {
    return std::string_view(names_).substr(kept.name_begin, kept.name_size);
  }
  /// The concepts given to all blocks, each as often as given.
  std::size_t size() const { return refs_.size(); }

 private:
  struct Range {
    std::int64_t block = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  // Appends a concept of the block being set.
  void add(std::int64_t id, std::string_view name);

  std::vector<Kept> refs_;
  // The display names of all concepts, one after the other: a text of its own for each cost a
  // year of blocks an allocation for most of them, and one more to free it.
  std::string names_;
  std::vector<Range> ranges_;  // as given
  // After `index`: each block's last range in `ranges_`. Sorting the ranges by block and
  // searching them cost a year of blocks more than the walk that counts them.
  id_places::IdPlaces last_range_;
};

struct TopConcept {
  std::string name;
  std::uint64_t count = 0;  // blocks referencing it
  std::uint64_t days = 0;   // distinct days of those blocks
  friend bool operator==(const TopConcept&, const TopConcept&) = default;
};

/// The concepts a block's `refs` member (this value) names, each page once, in reference order;
/// none when it is not a list.
std::vector<ConceptRef> extract_concept_refs(const json::value& refs);

/// The concepts of blocks counted one block at a time, in timeline order, then ranked. Its days
/// run one way, oldest or newest first: a concept's block is on the day of its last one or on a
/// day not counted for it yet.
class Counter {
 public:
  /// Counts the concepts of `refs` but the followed page's own names (`alias_ids`).
  Counter(ConceptRefs refs, const std::unordered_set<std::int64_t>& alias_ids);
  Counter(Counter&&) noexcept;
  Counter& operator=(Counter&&) noexcept;
  ~Counter();

  /// Counts the concepts of the block whose "id" member is `id` (nullptr without one), on its
  /// entry's day (none when undated).
  void count(const json::value* id, std::optional<std::int64_t> day);
  /// The concepts counted, ranked (count, then days, then name, then the place of first
  /// reference) and cut to `limit`.
  std::vector<TopConcept> ranked(std::uint64_t limit) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// {"name","count","days"}
json::object concept_value(const TopConcept& topic);

}  // namespace quillmap::tools::explore_timeline::top_concepts
