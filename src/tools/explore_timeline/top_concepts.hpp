// The most-linked pages of a timeline: the pages its blocks reference, journal days, task
// markers, flash cards and the followed page's own names left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "json.hpp"

namespace quillmap::tools::explore_timeline::top_concepts {

/// One page one block references.
struct ConceptRef {
  std::string name;  // display name
  std::int64_t id = 0;
  friend bool operator==(const ConceptRef&, const ConceptRef&) = default;
};

/// Places in a list, found by an id: a table of one more than each place (0 where none is), at
/// the id's hash or the first free slot after it, with room for twice the ids it is made for. A
/// map cost a piece of memory for each id, and a sorted list a search of a dozen steps.
class IdPlaces {
 public:
  /// Empty, with room for `ids` ids.
  void reset(std::size_t ids) {
    std::size_t size = 16;
    shift_ = 60;
    while (size < 2 * ids) {
      size *= 2;
      --shift_;
    }
    slots_.assign(size, 0);
  }

  /// The slot of `id`, which `reset` made room for: one more than its place, or the free slot
  /// (0) to give it one. `id_at(place)` gives the id of a place held.
  template <class IdAt>
  std::size_t& slot(std::int64_t id, IdAt id_at) {
    return slots_[index_of(id, id_at)];
  }

  /// One more than the place of `id`; 0 when it has none, or before the first `reset`.
  template <class IdAt>
  std::size_t place_of(std::int64_t id, IdAt id_at) const {
    return slots_.empty() ? 0 : slots_[index_of(id, id_at)];
  }

 private:
  template <class IdAt>
  std::size_t index_of(std::int64_t id, IdAt id_at) const {
    // Fibonacci hashing: the high bits of the product mix every bit of the id, and the ids of a
    // graph lie close together.
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
    const std::size_t last = slots_.size() - 1;
    std::size_t at = (static_cast<std::uint64_t>(id) * kGolden) >> shift_;
    while (slots_[at] != 0 && id_at(slots_[at] - 1) != id) at = (at + 1) & last;
    return at;
  }

  std::vector<std::size_t> slots_;
  int shift_ = 64;  // the hash's bits past those of a slot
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
  /// The concepts of the block (none when it was given none), as of the last `index`.
  std::span<const ConceptRef> of(std::int64_t block) const;
  /// The concepts given to all blocks, each as often as given.
  std::size_t size() const { return refs_.size(); }

 private:
  struct Range {
    std::int64_t block = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<ConceptRef> refs_;
  std::vector<Range> ranges_;  // as given
  // After `index`: each block's last range in `ranges_`. Sorting the ranges by block and
  // searching them cost a year of blocks more than the walk that counts them.
  IdPlaces last_range_;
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
