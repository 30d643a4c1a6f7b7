#include "tools/explore_timeline/top_concepts.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

#include "order.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_timeline::top_concepts {
namespace {

// Pages Logseq makes for task markers and flash cards: links to them say nothing of a topic.
constexpr std::array<std::string_view, 10> kMarkerPages = {
    "now",   "todo",    "done",     "card",      "doing",
    "later", "waiting", "canceled", "cancelled", "in-progress"};

// The longest name of kMarkerPages: a longer name, as most are, is none of them.
constexpr std::size_t kLongestMarkerPage =
    std::ranges::max(kMarkerPages, {}, &std::string_view::size).size();

bool is_marker_page(std::string_view name) {
  return name.size() <= kLongestMarkerPage &&
         std::ranges::find(kMarkerPages, name) != kMarkerPages.end();
}

struct Tally {
  std::int64_t id = 0;
  std::string_view name;  // of the counter's references, which outlive it
  std::uint64_t count = 0;
  // The distinct days of its blocks, told by the last: the days of a timeline run one way.
  std::uint64_t days = 0;
  std::optional<std::int64_t> last_day;

  void add_day(std::int64_t day) {
    if (last_day == day) return;
    last_day = day;
    ++days;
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

// Where `found` keeps the member of this key, when a reference is judged by it. The names differ
// in length, so the length picks the one name a key can be: a chain of comparisons tested most
// keys against every name.
const json::value** slot_of(RefMembers& found, std::string_view key) {
  switch (key.size()) {
    case 2:
      return key == "id" ? &found.id : nullptr;
    case 4:
      return key == "name" ? &found.name : nullptr;
    case 5:
      return key == "db/id" ? &found.db_id : nullptr;
    case 8:
      return key == "journal?" ? &found.journal : nullptr;
    case 11:
      return key == "journal-day" ? &found.day : nullptr;
    case 13:
      return key == "original-name" ? &found.original : nullptr;
    default:
      return nullptr;
  }
}

RefMembers ref_members(const json::object& ref) {
  RefMembers out;
  for (const auto& member : ref) {
    if (const json::value** slot = slot_of(out, member.key())) *slot = &member.value();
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

// The concepts the list names, each page once, in reference order: `add(id, display name)` for
// each, where `named(id)` tells whether the block names the page already.
template <class Named, class Add>
void each_concept(const json::value& refs, Named named, Add add) {
  const json::array* list = refs.if_array();
  if (list == nullptr) return;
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
    if (is_marker_page(lowered) || named(*id)) continue;
    std::string_view display = lowered;
    if (const json::value* original = members.original;
        original != nullptr && original->is_string() && !original->get_string().empty()) {
      display = original->get_string();
    }
    add(*id, display);
  }
}

// Whether a concept of this id lies among these, which a block names a few of: a look through
// them beats a set made for each block.
template <class Concepts>
bool names_page(const Concepts& concepts, std::int64_t id) {
  return std::ranges::any_of(concepts, [id](const auto& kept) { return kept.id == id; });
}

}  // namespace

std::vector<ConceptRef> extract_concept_refs(const json::value& refs) {
  std::vector<ConceptRef> out;
  each_concept(
      refs, [&](std::int64_t id) { return names_page(out, id); },
      [&](std::int64_t id, std::string_view name) {
        out.push_back({std::string(name), id});
      });
  return out;
}

void ConceptRefs::reserve(std::size_t blocks) {
  ranges_.reserve(ranges_.size() + blocks);
  refs_.reserve(refs_.size() + blocks);
}

void ConceptRefs::add(std::int64_t id, std::string_view name) {
  refs_.push_back(Kept{id, names_.size(), name.size()});
  names_.append(name);
}

void ConceptRefs::set(std::int64_t block, const json::value& refs) {
  const std::size_t begin = refs_.size();
  each_concept(
      refs, [&](std::int64_t id) { return names_page(std::span(refs_).subspan(begin), id); },
      [&](std::int64_t id, std::string_view name) { add(id, name); });
  ranges_.push_back(Range{block, begin, refs_.size()});
}

void ConceptRefs::set(std::int64_t block, std::span<const ConceptRef> refs) {
  const std::size_t begin = refs_.size();
  for (const ConceptRef& ref : refs) add(ref.id, ref.name);
  ranges_.push_back(Range{block, begin, refs_.size()});
}

void ConceptRefs::index() {
  last_range_.reset(ranges_.size());
  // Entered as given: a block given again takes the place of its earlier range, and its last
  // stands.
  const auto block_at = [this](std::size_t place) { return ranges_[place].block; };
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    last_range_.slot(ranges_[i].block, block_at) = i + 1;
  }
}

std::span<const ConceptRefs::Kept> ConceptRefs::of(std::int64_t block) const {
  const std::size_t place =
      last_range_.place_of(block, [this](std::size_t at) { return ranges_[at].block; });
  if (place == 0) return {};
  const Range& range = ranges_[place - 1];
  return std::span(refs_).subspan(range.begin, range.end - range.begin);
}

struct Counter::State {
  ConceptRefs refs;
  std::unordered_set<std::int64_t> alias_ids;
  std::vector<Tally> concepts;  // in order of first reference
  id_places::IdPlaces places;   // of the concepts, by id
};

Counter::Counter(ConceptRefs refs, const std::unordered_set<std::int64_t>& alias_ids)
    : state_(std::make_unique<State>()) {
  refs.index();
  // No more concepts than references given.
  state_->places.reset(refs.size());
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
  std::vector<Tally>& concepts = state_->concepts;
  const auto id_at = [&concepts](std::size_t place) { return concepts[place].id; };
  for (const ConceptRefs::Kept& ref : state_->refs.of(*id)) {
    if (!aliases.empty() && aliases.contains(ref.id)) continue;
    std::size_t& slot = state_->places.slot(ref.id, id_at);
    if (slot == 0) {
      concepts.push_back(Tally{ref.id, state_->refs.name_of(ref), 0, 0, std::nullopt});
      slot = concepts.size();
    }
    Tally& tally = concepts[slot - 1];
    ++tally.count;
    if (day) tally.add_day(*day);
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
  all.reserve(state_->concepts.size());
  for (const Tally& tally : state_->concepts) {
    all.push_back(Ranked{tally.name, tally.count, tally.days});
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
