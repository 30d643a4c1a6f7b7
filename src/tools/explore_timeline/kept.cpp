#include "tools/explore_timeline/kept.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "entity.hpp"
#include "json_layout.hpp"
#include "slim.hpp"
#include "tools/explore_timeline/cap.hpp"

namespace quillmap::tools::explore_timeline::kept {
namespace {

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
#if QUILLMAP_BOOST_LAYOUT
  // json_layout::distinct_object lays out a small table only.
  static_assert(kMostKept <= boost::json::detail::small_object_size_);
#endif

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

  json::value block(const json::value& given, bool top) const {
    const json::object* object = given.if_object();
    if (object == nullptr) return json::value(given, storage);
    std::array<const boost::json::key_value_pair*, kMostKept> kept{};
    std::size_t n = 0;
    bool uuid_text = false;
    for (const boost::json::key_value_pair& member : *object) {
      if (n < kept.size() && keeps(member.key(), member.value(), top)) kept[n++] = &member;
      if (member.key() == "uuid") uuid_text = member.value().is_string();
    }
    auto end = kept.begin() + static_cast<std::ptrdiff_t>(n);
    if (uuid_text) {
      end = std::remove_if(kept.begin(), end,
                           [](const auto* member) { return member->key() == "id"; });
    }
    // The members kept are some of one object's, whose keys are distinct.
    return json_layout::distinct_object(
        storage, static_cast<std::size_t>(end - kept.begin()),
        [&](boost::json::key_value_pair* at, std::size_t i) { build_member(at, *kept[i]); });
  }

  // The kept copy of `member`, built at `at`.
  void build_member(boost::json::key_value_pair* at,
                    const boost::json::key_value_pair& member) const {
    const std::string_view key = member.key();
    const json::value& value = member.value();
    if (key == "children") {
      ::new (static_cast<void*>(at))
          boost::json::key_value_pair(key, blocks(value.get_array(), false), storage);
    } else if (key == "page" && value.is_object()) {
      ::new (static_cast<void*>(at)) boost::json::key_value_pair(
          key, cap::named_page(entity::page_display_name(&value), storage), storage);
    } else if (const json::string* text = value.if_string()) {
      // Built from its characters: a string copied as a value is built empty, then assigned.
      ::new (static_cast<void*>(at))
          boost::json::key_value_pair(key, std::string_view(*text), storage);
    } else {
      ::new (static_cast<void*>(at)) boost::json::key_value_pair(member, storage);
    }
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
    if (!entry.date) {
      const Cut cut{args.include_content, true, storage, &part.anchors};
      part.entries.push_back(days::DayEntry{entry.date, cut.blocks(entry.blocks, true),
                                            json::value(entry.page, storage),
                                            entry.page_camelized_when_shown});
      continue;
    }
    const std::string name = cap::shown_page_name(entry);
    // A day without a name leaves its blocks to name theirs in a week or month group.
    const Cut cut{args.include_content, name.empty(), storage, &part.anchors};
    part.entries.push_back(
        days::DayEntry{entry.date, cut.blocks(entry.blocks, true), cap::named_page(name, storage)});
  }
  part.written = whole.written_bytes();
  part.warnings = whole.warnings;
  part.head = whole.head;
  part.top_concept = whole.top_concept;
  part.summary = whole.summary;
  part.date_range = whole.date_range;
  return part;
}

}  // namespace quillmap::tools::explore_timeline::kept
