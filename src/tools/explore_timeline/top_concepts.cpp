#include "tools/explore_timeline/top_concepts.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <tuple>

#include "order.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_timeline::top_concepts {
namespace {

// Pages Logseq makes for task markers and flash cards: links to them say nothing of a topic.
constexpr std::array<std::string_view, 10> kMarkerPages = {
    "now",   "todo",    "done",     "card",      "doing",
    "later", "waiting", "canceled", "cancelled", "in-progress"};

struct Tally {
  std::string_view name;  // of the counter's references, which outlive it
  std::uint64_t count = 0;
  // The days of its blocks, a day given again at once kept once: the blocks of one day come
  // together, so a list sorted at the end counts the distinct ones for less than a set kept
  // throughout.
  std::vector<std::int64_t> days;

  void add_day(std::int64_t day) {
    if (days.empty() || days.back() != day) days.push_back(day);
  }
  std::uint64_t distinct_days() {
    std::sort(days.begin(), days.end());
    return static_cast<std::uint64_t>(std::unique(days.begin(), days.end()) - days.begin());
  }
};

// The members a reference is judged by, found in one pass over it rather than looked up one by
// one: a year of blocks holds many references, and an object's keys are distinct.
struct RefMembers {
  const json::value* id = nullptr;
  const json::value* db_id = nullptr;
  const json::value* name = nullptr;
  const json::value* journal = nullptr;
  const json::value* day = nullptr;
  const json::value* original = nullptr;
};

RefMembers ref_members(const json::object& ref) {
  RefMembers out;
  for (const auto& member : ref) {
    const std::string_view key = member.key();
    const json::value* v = &member.value();
    if (key == "id") {
      out.id = v;
    } else if (key == "db/id") {
      out.db_id = v;
    } else if (key == "name") {
      out.name = v;
    } else if (key == "journal?") {
      out.journal = v;
    } else if (key == "journal-day") {
      out.day = v;
    } else if (key == "original-name") {
      out.original = v;
    }
  }
  return out;
}

// entity::id_of of the reference.
std::optional<std::int64_t> ref_id(const RefMembers& members) {
  std::optional<std::int64_t> id;
  if (members.id != nullptr) id = quillmap::wire::whole_number(*members.id);
  if (!id && members.db_id != nullptr) id = quillmap::wire::whole_number(*members.db_id);
  return id;
}

}  // namespace

namespace {

// extract_concept_refs of the list, appended to `out`.
void append_concept_refs(const json::value& refs, std::vector<ConceptRef>& out) {
  const json::array* list = refs.if_array();
  if (list == nullptr) return;
  const auto block_begin = static_cast<std::ptrdiff_t>(out.size());
  for (const json::value& ref : *list) {
    const json::object* object = ref.if_object();
    if (object == nullptr) continue;
    const RefMembers members = ref_members(*object);
    const std::optional<std::int64_t> id = ref_id(members);
    if (!id) continue;
    const json::value* name = members.name;
    if (name == nullptr || !name->is_string() || name->get_string().empty()) continue;
    if (const json::value* journal = members.journal;
        journal != nullptr && journal->is_bool() && journal->get_bool()) {
      continue;
    }
    if (members.day != nullptr && !members.day->is_null()) continue;
    const std::string_view lowered = name->get_string();
    if (std::ranges::find(kMarkerPages, lowered) != kMarkerPages.end()) continue;
    // A block names a few pages: a look through those kept beats a set made for each block.
    if (std::any_of(out.begin() + block_begin, out.end(),
                    [&](const ConceptRef& kept) { return kept.id == *id; })) {
      continue;
    }
    std::string_view display = lowered;
    if (const json::value* original = members.original;
        original != nullptr && original->is_string() && !original->get_string().empty()) {
      display = original->get_string();
    }
    out.push_back(ConceptRef{std::string(display), *id});
  }
}

}  // namespace

std::vector<ConceptRef> extract_concept_refs(const json::value& refs) {
  std::vector<ConceptRef> out;
  append_concept_refs(refs, out);
  return out;
}

void ConceptRefs::reserve(std::size_t blocks) {
  ranges_.reserve(ranges_.size() + blocks);
  refs_.reserve(refs_.size() + blocks);
}

void ConceptRefs::set(std::int64_t block, const json::value& refs) {
  const std::size_t begin = refs_.size();
  append_concept_refs(refs, refs_);
  ranges_.push_back(Range{block, begin, refs_.size()});
}

void ConceptRefs::set(std::int64_t block, std::span<const ConceptRef> refs) {
  const std::size_t begin = refs_.size();
  refs_.insert(refs_.end(), refs.begin(), refs.end());
  ranges_.push_back(Range{block, begin, refs_.size()});
}

void ConceptRefs::index() {
  // The last given of a block's stands. Ranges are given one after the other, so their places
  // order them as given (two that start alike: the empty one first): sorted by block and place,
  // as a stable sort by block would order them but without its buffer, each run of one block
  // keeps its last.
  std::ranges::sort(ranges_, [](const Range& a, const Range& b) {
    return std::tie(a.block, a.begin, a.end) < std::tie(b.block, b.begin, b.end);
  });
  // Kept in place: a copy of them all is as much memory again.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    if (kept > 0 && ranges_[kept - 1].block == ranges_[i].block) {
      ranges_[kept - 1] = ranges_[i];
    } else {
      ranges_[kept++] = ranges_[i];
    }
  }
  ranges_.resize(kept);
}

std::span<const ConceptRef> ConceptRefs::of(std::int64_t block) const {
  const auto found = std::ranges::lower_bound(ranges_, block, {}, &Range::block);
  if (found == ranges_.end() || found->block != block) return {};
  return std::span(refs_).subspan(found->begin, found->end - found->begin);
}

struct Counter::State {
  ConceptRefs refs;
  std::unordered_set<std::int64_t> alias_ids;
  std::vector<std::int64_t> order;  // the concepts in order of first reference
  std::unordered_map<std::int64_t, Tally> concepts;
};

Counter::Counter(ConceptRefs refs, const std::unordered_set<std::int64_t>& alias_ids)
    : state_(std::make_unique<State>()) {
  refs.index();
  state_->refs = std::move(refs);
  state_->alias_ids = alias_ids;
}

Counter::Counter(Counter&&) noexcept = default;
Counter& Counter::operator=(Counter&&) noexcept = default;
Counter::~Counter() = default;

void Counter::count(const json::value* id_member, std::optional<std::int64_t> day) {
  const std::optional<std::int64_t> id =
      id_member ? quillmap::wire::whole_number(*id_member) : std::nullopt;
  if (!id) return;
  const std::unordered_set<std::int64_t>& aliases = state_->alias_ids;
  for (const ConceptRef& ref : state_->refs.of(*id)) {
    if (!aliases.empty() && aliases.contains(ref.id)) continue;
    auto [it, added] = state_->concepts.try_emplace(ref.id);
    if (added) {
      it->second.name = ref.name;
      state_->order.push_back(ref.id);
    }
    ++it->second.count;
    if (day) it->second.add_day(*day);
  }
}

std::vector<TopConcept> Counter::ranked(std::uint64_t limit) && {
  // Ranked by their names' views: only the concepts kept are given names of their own.
  struct Ranked {
    std::string_view name;
    std::uint64_t count = 0;
    std::uint64_t days = 0;
  };
  std::vector<Ranked> all;
  all.reserve(state_->order.size());
  for (const std::int64_t id : state_->order) {
    Tally& tally = state_->concepts.at(id);
    all.push_back(Ranked{tally.name, tally.count, tally.distinct_days()});
  }
  // Only the first `limit` are wanted: they are picked rather than the whole list sorted, with
  // the place of first reference as the last tie-break, as a stable sort keeps it.
  std::vector<std::size_t> places(all.size());
  std::iota(places.begin(), places.end(), std::size_t{0});
  const auto kept = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(limit, all.size()));
  std::partial_sort(places.begin(), places.begin() + kept, places.end(),
                    [&all](std::size_t x, std::size_t y) {
                      const Ranked& a = all[x];
                      const Ranked& b = all[y];
                      if (a.count != b.count) return a.count > b.count;
                      if (a.days != b.days) return a.days > b.days;
                      const std::strong_ordering names = order::by_name(a.name, b.name);
                      return names != 0 ? names < 0 : x < y;
                    });
  std::vector<TopConcept> ranked;
  ranked.reserve(static_cast<std::size_t>(kept));
  for (std::ptrdiff_t k = 0; k < kept; ++k) {
    const Ranked& topic = all[places[k]];
    ranked.push_back(TopConcept{std::string(topic.name), topic.count, topic.days});
  }
  return ranked;
}

json::object concept_value(const TopConcept& topic) {
  json::object out;
  out.emplace("name", topic.name);
  out.emplace("count", topic.count);
  out.emplace("days", topic.days);
  return out;
}

}  // namespace quillmap::tools::explore_timeline::top_concepts
