#include "slim.hpp"

#include "entity.hpp"
#include "refs.hpp"
#include "text.hpp"

namespace quillmap::slim {
namespace {

bool carries_something(const json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return false;
    case boost::json::kind::bool_:
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return true;
    case boost::json::kind::string:
      return !text::is_blank(v.get_string());
    case boost::json::kind::array:
      return !v.get_array().empty();
    case boost::json::kind::object:
      return !v.get_object().empty();
  }
  return false;
}

// Whatever marks the children as cut, however it was written: a value that is not null,
// false, 0 or "".
bool is_set(const json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return false;
    case boost::json::kind::bool_:
      return v.get_bool();
    case boost::json::kind::int64:
      return v.get_int64() != 0;
    case boost::json::kind::uint64:
      return v.get_uint64() != 0;
    case boost::json::kind::double_:
      return v.get_double() != 0;
    case boost::json::kind::string:
      return !v.get_string().empty();
    case boost::json::kind::array:
    case boost::json::kind::object:
      return true;
  }
  return false;
}

json::array string_array(const std::vector<std::string>& items) {
  json::array out;
  out.reserve(items.size());
  for (const std::string& item : items) out.emplace_back(item);
  return out;
}

const json::array* non_empty_array(const json::value* v) {
  if (!v || !v->is_array() || v->get_array().empty()) return nullptr;
  return &v->get_array();
}

// The members of a block that its slim form reads, found in one pass over its members rather
// than by a lookup each: an object's keys are distinct, so the pass finds what a lookup would.
struct SlimMembers {
  const json::value* uuid = nullptr;
  const json::value* content = nullptr;
  const json::value* properties = nullptr;
  const json::value* marker = nullptr;
  const json::value* resolved_content = nullptr;
  const json::value* resolved_refs = nullptr;
  const json::value* ancestors = nullptr;
  const json::value* children_truncated = nullptr;
  const json::value* children = nullptr;
};

// Where `found` keeps the member of this key, when the slim form reads it.
const json::value** slot_of(SlimMembers& found, std::string_view key) {
  // The names differ in length, so the length picks the one name a key can be.
  switch (key.size()) {
    case 4:
      return key == "uuid" ? &found.uuid : nullptr;
    case 6:
      return key == "marker" ? &found.marker : nullptr;
    case 7:
      return key == "content" ? &found.content : nullptr;
    case 8:
      return key == "children" ? &found.children : nullptr;
    case 9:
      return key == "ancestors" ? &found.ancestors : nullptr;
    case 10:
      return key == "properties" ? &found.properties : nullptr;
    case 12:
      return key == "resolvedRefs" ? &found.resolved_refs : nullptr;
    case 15:
      return key == "resolvedContent" ? &found.resolved_content : nullptr;
    case 17:
      return key == "childrenTruncated" ? &found.children_truncated : nullptr;
    default:
      return nullptr;
  }
}

SlimMembers slim_members(const json::object& block) {
  SlimMembers found;
  for (const auto& member : block) {
    if (const json::value** slot = slot_of(found, member.key())) *slot = &member.value();
  }
  return found;
}

}  // namespace

std::optional<json::object> non_empty_properties(const json::value* properties) {
  if (!properties || !properties->is_object()) return std::nullopt;
  json::object kept;
  for (const auto& property : properties->get_object()) {
    if (carries_something(property.value())) kept.emplace(property.key(), property.value());
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::vector<std::string> extract_page_refs(std::string_view content) {
  std::vector<std::string> names;
  for (const refs::RefSpan& ref : refs::page_refs(content)) names.emplace_back(ref.name);
  return names;
}

std::vector<std::string> extract_tags(std::string_view content) {
  std::vector<std::string> names;
  for (const std::string_view tag : refs::tags(content)) names.emplace_back(tag);
  return names;
}

bool reads_member(std::string_view key) {
  SlimMembers unused;
  return slot_of(unused, key) != nullptr;
}

json::object to_slim_block(const json::object& block, std::string_view page_name) {
  const SlimMembers members = slim_members(block);
  json::object out;
  if (members.uuid) out.emplace("uuid", *members.uuid);
  const json::value* content_value = members.content;
  const std::string_view content = content_value && content_value->is_string()
                                       ? std::string_view(content_value->get_string())
                                       : std::string_view();
  out.emplace("content", content);
  if (!text::is_blank(page_name)) out.emplace("pageName", page_name);
  if (auto properties = non_empty_properties(members.properties)) {
    out.emplace("properties", std::move(*properties));
  }
  if (const json::value* marker = members.marker;
      marker && marker->is_string() && !marker->get_string().empty()) {
    out.emplace("marker", *marker);
  }
  if (auto tags = extract_tags(content); !tags.empty()) out.emplace("tags", string_array(tags));
  if (auto page_refs = extract_page_refs(content); !page_refs.empty()) {
    out.emplace("pageRefs", string_array(page_refs));
  }
  if (const json::value* resolved = members.resolved_content) {
    out.emplace("resolvedContent", *resolved);
  }
  if (const json::array* resolved_refs = non_empty_array(members.resolved_refs)) {
    out.emplace("resolvedRefs", *resolved_refs);
  }
  if (const json::array* ancestors = non_empty_array(members.ancestors)) {
    out.emplace("ancestors", *ancestors);
  }
  if (const json::value* cut = members.children_truncated; cut && is_set(*cut)) {
    out.emplace("childrenTruncated", true);
  }
  if (const json::array* children = non_empty_array(members.children)) {
    json::array slim_children;
    slim_children.reserve(children->size());
    for (const json::value& child : *children) {
      if (child.is_object()) slim_children.emplace_back(to_slim_block(child.get_object(), ""));
    }
    out.emplace("children", std::move(slim_children));
  }
  return out;
}

json::object to_slim_page(const json::value& page) {
  json::object out;
  const json::object* object = page.if_object();
  if (object) {
    if (const json::value* name = object->if_contains("name")) out.emplace("name", *name);
  }
  out.emplace("originalName", entity::page_display_name(&page));
  if (object) {
    if (auto properties = non_empty_properties(object->if_contains("properties"))) {
      out.emplace("properties", std::move(*properties));
    }
  }
  if (entity::journal_flag(&page).value_or(false)) {
    out.emplace("isJournal", true);
    if (const auto day = entity::journal_day_of(&page); day && *day != 0) {
      out.emplace("journalDate", *day);
    }
  }
  return out;
}

}  // namespace quillmap::slim
