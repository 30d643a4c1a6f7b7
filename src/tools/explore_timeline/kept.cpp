#include "tools/explore_timeline/kept.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "entity.hpp"
#include "paging.hpp"
#include "slim.hpp"
#include "tools/explore_timeline/cap.hpp"

namespace quillmap::tools::explore_timeline::kept {
namespace {

// Whether `built` is cap::named_page(name).
bool same_named_page(const json::value& built, std::string_view name) {
  const json::object* page = built.if_object();
  if (page == nullptr || page->size() != 1) return false;
  const boost::json::key_value_pair& member = *page->begin();
  return member.key() == "name" && member.value().is_string() &&
         member.value().get_string() == name;
}

// The blocks of one entry cut to what its pages read, built in `storage`.
struct Cut {
  bool slim = false;  // else the counts form
  // A slim block names its own page: any block may, as one that starts a page is shown at the
  // top of it.
  bool page_names = false;
  json::storage_ptr storage;
  // The anchors of the blocks built, in the order Timeline::anchor_blocks gives them: each block
  // before its children, nested ones too in the slim form (which counts them), top-level ones
  // only in the counts form. Taken as the blocks are built, the kept timeline is not walked
  // again for them.
  std::vector<const json::value*>* anchors = nullptr;

  // The most members a block keeps: those the slim form reads, "id" and "page".
  static constexpr std::size_t kMostKept = 11;

  // Whether the block keeps this member. Its "uuid", or its "id" when it has no uuid text, gives
  // its anchor (cap::anchor_of), and its "children" are counted (block_budget::count_block) and
  // shown, which an empty list or another value is not; the counts form shows nothing else than
  // the snippet of a top-level block's "content", and anchors those blocks only.
  bool keeps(std::string_view key, const json::value& value, bool top) const {
    if (key == "children") return value.is_array() && !value.get_array().empty();
    if (slim) {
      return slim::reads_member(key) || key == "id" || (page_names && key == "page");
    }
    return top && (key == "id" || key == "uuid" || key == "content");
  }

  // The members `object` keeps, in its order, as block() builds them.
  struct KeptMembers {
    std::array<const boost::json::key_value_pair*, kMostKept> members{};
    std::size_t size = 0;
  };
  KeptMembers kept_members(const json::object& object, bool top) const {
    KeptMembers kept;
    bool uuid_text = false;
    for (const boost::json::key_value_pair& member : object) {
      if (kept.size < kept.members.size() && keeps(member.key(), member.value(), top)) {
        kept.members[kept.size++] = &member;
      }
      if (member.key() == "uuid") uuid_text = member.value().is_string();
    }
    if (uuid_text) {
      const auto begin = kept.members.begin();
      const auto end = std::remove_if(begin, begin + static_cast<std::ptrdiff_t>(kept.size),
                                      [](const auto* member) { return member->key() == "id"; });
      kept.size = static_cast<std::size_t>(end - begin);
    }
    return kept;
  }

  json::value block(const json::value& given, bool top) const {
    const json::object* object = given.if_object();
    if (object == nullptr) return json::value(given, storage);
    const KeptMembers kept = kept_members(*object, top);
    json::object out(storage);
    out.reserve(kept.size);
    for (std::size_t i = 0; i < kept.size; ++i) {
      out.emplace(kept.members[i]->key(), member_value(*kept.members[i]));
    }
    return out;
  }

  // Whether `built` is what block(given, top) builds.
  bool same_block(const json::value& built, const json::value& given, bool top) const {
    const json::object* object = given.if_object();
    if (object == nullptr) return json::same_written(built, given);
    const json::object* part = built.if_object();
    if (part == nullptr) return false;
    const KeptMembers kept = kept_members(*object, top);
    if (part->size() != kept.size) return false;
    for (std::size_t i = 0; i < kept.size; ++i) {
      const boost::json::key_value_pair& member = part->begin()[i];
      if (member.key() != kept.members[i]->key() ||
          !same_member(member.value(), *kept.members[i])) {
        return false;
      }
    }
    return true;
  }

  // Whether `built` is the value member_value builds of `member`.
  bool same_member(const json::value& built, const boost::json::key_value_pair& member) const {
    const std::string_view key = member.key();
    const json::value& value = member.value();
    if (key == "children") {
      return built.is_array() && same_blocks(built.get_array(), value.get_array(), false);
    }
    if (key == "page" && value.is_object()) {
      return same_named_page(built, entity::page_display_name(&value));
    }
    if (const json::string* text = value.if_string()) {
      return built.is_string() && built.get_string() == *text;
    }
    return json::same_written(built, value);
  }

  // Whether `built` is what blocks(given, top) builds, anchors aside.
  bool same_blocks(const json::array& built, const json::array& given, bool top) const {
    if (built.size() != given.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
      if (!same_block(built[i], given[i], top)) return false;
    }
    return true;
  }

  // The kept copy of `member`, built at `at`.
  json::value member_value(const boost::json::key_value_pair& member) const {
    const std::string_view key = member.key();
    const json::value& value = member.value();
    if (key == "children") return blocks(value.get_array(), false);
    if (key == "page" && value.is_object()) {
      return cap::named_page(entity::page_display_name(&value), storage);
    }
    // Built from its characters: a string copied as a value is built empty, then assigned.
    if (const json::string* text = value.if_string()) return json::string(*text, storage);
    return json::value(value, storage);
  }

  // The room made up front keeps each block where it is built, as the list is moved into its
  // parent and its entry: the anchor taken of it stays valid.
  json::array blocks(const json::array& given, bool top) const {
    json::array out(storage);
    out.reserve(given.size());
    for (const json::value& each : given) {
      if (!top && !slim) {
        out.push_back(block(each, top));
        continue;
      }
      // Its place is taken before its children take theirs.
      const std::size_t at = anchors->size();
      anchors->push_back(nullptr);
      out.push_back(block(each, top));
      (*anchors)[at] = &out.back();
    }
    return out;
  }
};

// Whether the kept blocks of `entry`, whose day's page is kept as `name`, name their own page: the
// blocks of no day do, and so do those of a day without a name, which leaves its blocks to name
// theirs in a week or month group.
bool blocks_name_pages(const days::DayEntry& entry, const std::string& name) {
  return !entry.date || name.empty();
}

// The name a day's page is kept as, empty for the entry of no day, which keeps its page as is.
std::string kept_page_name(const days::DayEntry& entry) {
  return entry.date ? cap::shown_page_name(entry) : std::string();
}

}  // namespace

bool shows_part(const Args& args) {
  return !args.include_content || (args.slim_results && !args.resolve_refs);
}

Timeline shown_part(const Timeline& whole, const Args& args) {
  Timeline part;
  part.memory = std::make_shared<arena::Arena>();
  const json::storage_ptr storage = part.memory->storage();
  part.entries.reserve(whole.entries.size());
  // As many as the whole's, in the same places.
  part.anchors.reserve(whole.anchors.size());
  part.counted = whole.counted;
  for (const days::DayEntry& entry : whole.entries) {
    const std::string name = kept_page_name(entry);
    const Cut cut{args.include_content, blocks_name_pages(entry, name), storage, &part.anchors};
    json::array blocks = cut.blocks(entry.blocks, true);
    if (!entry.date) {
      part.entries.push_back(days::DayEntry{entry.date, std::move(blocks),
                                            json::value(entry.page, storage),
                                            entry.page_camelized_when_shown});
    } else {
      part.entries.push_back(
          days::DayEntry{entry.date, std::move(blocks), cap::named_page(name, storage)});
    }
  }
  part.written = whole.written_bytes();
  part.warnings = whole.warnings;
  part.head = whole.head;
  part.top_concept = whole.top_concept;
  part.summary = whole.summary;
  part.date_range = whole.date_range;
  return part;
}

bool same_part(const Timeline& part, const Timeline& whole, const Args& args) {
  // The counts, and what shown_part takes from the whole as it is; the entries, which it cuts,
  // one by one below.
  const auto entry_count = [](const Timeline& t) { return t.entries.size(); };
  const auto anchor_count = [](const Timeline& t) { return t.anchors.size(); };
  if (!paging::same_parts(part, whole, entry_count, &Timeline::counted, anchor_count,
                          &Timeline::written_bytes, &Timeline::warnings, &Timeline::top_concept,
                          &Timeline::head, &Timeline::summary, &Timeline::date_range)) {
    return false;
  }
  for (std::size_t i = 0; i < whole.entries.size(); ++i) {
    const days::DayEntry& entry = whole.entries[i];
    const days::DayEntry& kept = part.entries[i];
    const std::string name = kept_page_name(entry);
    if (kept.date != entry.date ||
        (entry.date ? !same_named_page(kept.page, name)
                    : kept.page_camelized_when_shown != entry.page_camelized_when_shown ||
                          !json::same_written(kept.page, entry.page))) {
      return false;
    }
    const Cut cut{args.include_content, blocks_name_pages(entry, name), {}, nullptr};
    if (!cut.same_blocks(kept.blocks, entry.blocks, true)) return false;
  }
  return true;
}

}  // namespace quillmap::tools::explore_timeline::kept
