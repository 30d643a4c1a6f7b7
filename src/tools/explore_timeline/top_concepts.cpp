#include "tools/explore_timeline/top_concepts.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "entity.hpp"
#include "order.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_timeline::top_concepts {
namespace {

// Pages Logseq makes for task markers and flash cards: links to them say nothing of a topic.
constexpr std::array<std::string_view, 10> kMarkerPages = {
    "now",   "todo",    "done",     "card",      "doing",
    "later", "waiting", "canceled", "cancelled", "in-progress"};

struct Tally {
  std::string name;
  std::uint64_t count = 0;
  std::unordered_set<std::int64_t> days;
};

void visit(const json::array& blocks, bool dated, std::int64_t day, const ConceptRefs& refs,
           std::vector<std::int64_t>& order, std::unordered_map<std::int64_t, Tally>& concepts) {
  for (const json::value& block : blocks) {
    const json::object* object = block.if_object();
    if (object == nullptr) continue;
    const json::value* id_member = object->if_contains("id");
    const std::optional<std::int64_t> id =
        id_member ? quillmap::wire::whole_number(*id_member) : std::nullopt;
    if (id) {
      if (const auto found = refs.find(*id); found != refs.end()) {
        for (const ConceptRef& ref : found->second) {
          auto [it, added] = concepts.try_emplace(ref.id);
          if (added) {
            it->second.name = ref.name;
            order.push_back(ref.id);
          }
          ++it->second.count;
          if (dated) it->second.days.insert(day);
        }
      }
    }
    if (const json::value* children = object->if_contains("children")) {
      if (const json::array* list = children->if_array())
        visit(*list, dated, day, refs, order, concepts);
    }
  }
}

}  // namespace

std::vector<ConceptRef> extract_concept_refs(const json::object& block) {
  std::vector<ConceptRef> out;
  const json::value* refs = block.if_contains("refs");
  if (refs == nullptr || !refs->is_array()) return out;
  std::unordered_set<std::int64_t> taken;
  for (const json::value& ref : refs->get_array()) {
    const json::object* object = ref.if_object();
    if (object == nullptr) continue;
    const std::optional<std::int64_t> id = entity::id_of(&ref);
    if (!id) continue;
    const json::value* name = object->if_contains("name");
    if (name == nullptr || !name->is_string() || name->get_string().empty()) continue;
    if (const json::value* journal = object->if_contains("journal?");
        journal != nullptr && journal->is_bool() && journal->get_bool()) {
      continue;
    }
    if (const json::value* day = object->if_contains("journal-day");
        day != nullptr && !day->is_null()) {
      continue;
    }
    const std::string_view lowered = name->get_string();
    if (std::ranges::find(kMarkerPages, lowered) != kMarkerPages.end()) continue;
    if (!taken.insert(*id).second) continue;
    std::string display(lowered);
    if (const json::value* original = object->if_contains("original-name");
        original != nullptr && original->is_string() && !original->get_string().empty()) {
      display = std::string(original->get_string());
    }
    out.push_back(ConceptRef{std::move(display), *id});
  }
  return out;
}

std::vector<TopConcept> roll_up_top_concepts(const std::vector<days::DayEntry>& entries,
                                             ConceptRefs refs,
                                             const std::unordered_set<std::int64_t>& alias_ids,
                                             std::uint64_t limit) {
  if (!alias_ids.empty()) {
    for (auto& [block, list] : refs) {
      std::erase_if(list, [&](const ConceptRef& r) { return alias_ids.contains(r.id); });
    }
  }
  std::vector<std::int64_t> order;
  std::unordered_map<std::int64_t, Tally> concepts;
  for (const days::DayEntry& entry : entries) {
    visit(entry.blocks, entry.date.has_value(), entry.date.value_or(0), refs, order, concepts);
  }
  std::vector<TopConcept> ranked;
  ranked.reserve(order.size());
  for (const std::int64_t id : order) {
    Tally& tally = concepts.at(id);
    ranked.push_back(TopConcept{std::move(tally.name), tally.count, tally.days.size()});
  }
  std::ranges::stable_sort(ranked, [](const TopConcept& a, const TopConcept& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.days != b.days) return a.days > b.days;
    return order::by_name(a.name, b.name) < 0;
  });
  if (ranked.size() > limit) ranked.resize(limit);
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
