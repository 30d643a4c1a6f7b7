#include "slim.hpp"

#include <algorithm>
#include <array>
#include <boost/json/serialize.hpp>
#include <span>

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

// The member of SlimMembers that keeps each member reads_member names, at the index of its
// name's length (which tells the names apart).
constexpr std::array<const json::value * SlimMembers::*, 18> kSlots = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &SlimMembers::uuid,
    nullptr,
    &SlimMembers::marker,
    &SlimMembers::content,
    &SlimMembers::children,
    &SlimMembers::ancestors,
    &SlimMembers::properties,
    nullptr,
    &SlimMembers::resolved_refs,
    nullptr,
    nullptr,
    &SlimMembers::resolved_content,
    nullptr,
    &SlimMembers::children_truncated};

// Where `found` keeps the member of this key, when the slim form reads it. Inline where it is
// called: out of line, asking whether a year of blocks' members are read cost a call each.
[[gnu::always_inline]] inline const json::value** slot_of(SlimMembers& found,
                                                          std::string_view key) {
  return reads_member(key) ? &(found.*kSlots[key.size()]) : nullptr;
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
  const std::vector<refs::RefSpan> spans = refs::page_refs(content);
  names.reserve(spans.size());
  for (const refs::RefSpan& ref : spans) names.emplace_back(ref.name);
  return names;
}

std::vector<std::string> extract_tags(std::string_view content) {
  std::vector<std::string> names;
  for (const std::string_view tag : refs::tags(content)) names.emplace_back(tag);
  return names;
}

namespace {

// The members of the slim form of a block, in their order, handed to `out`: a value as the block
// holds it, a text, a list of texts, the properties that carry something, the mark of cut
// children, and the children. One walk gives both the object and its text, which cannot drift.
template <class Out>
void put_slim_members(const json::object& block, std::string_view page_name, Out& out) {
  const SlimMembers members = slim_members(block);
  if (members.uuid) out.value("uuid", *members.uuid);
  const json::value* content_value = members.content;
  const std::string_view content = content_value && content_value->is_string()
                                       ? std::string_view(content_value->get_string())
                                       : std::string_view();
  out.text("content", content);
  if (!text::is_blank(page_name)) out.text("pageName", page_name);
  if (const json::value* properties = members.properties;
      properties && properties->is_object() &&
      std::ranges::any_of(properties->get_object(),
                          [](const auto& member) { return carries_something(member.value()); })) {
    out.properties("properties", properties->get_object());
  }
  if (const json::value* marker = members.marker;
      marker && marker->is_string() && !marker->get_string().empty()) {
    out.value("marker", *marker);
  }
  if (const auto tags = refs::tags(content); !tags.empty()) out.texts("tags", tags);
  if (const auto spans = refs::page_refs(content); !spans.empty()) {
    std::vector<std::string_view> names;
    names.reserve(spans.size());
    for (const refs::RefSpan& ref : spans) names.push_back(ref.name);
    out.texts("pageRefs", names);
  }
  if (const json::value* resolved = members.resolved_content) {
    out.value("resolvedContent", *resolved);
  }
  if (non_empty_array(members.resolved_refs)) out.value("resolvedRefs", *members.resolved_refs);
  if (non_empty_array(members.ancestors)) out.value("ancestors", *members.ancestors);
  if (const json::value* cut = members.children_truncated; cut && is_set(*cut)) {
    out.flag("childrenTruncated");
  }
  if (const json::array* children = non_empty_array(members.children)) {
    out.children("children", *children);
  }
}

// The slim form built as an object.
struct SlimObject {
  json::object out;

  void value(std::string_view key, const json::value& v) { out.emplace(key, v); }
  void text(std::string_view key, std::string_view t) { out.emplace(key, t); }
  void texts(std::string_view key, std::span<const std::string_view> items) {
    json::array list;
    list.reserve(items.size());
    for (const std::string_view item : items) list.emplace_back(item);
    out.emplace(key, std::move(list));
  }
  void properties(std::string_view key, const json::object& given) {
    json::object kept;
    for (const auto& member : given) {
      if (carries_something(member.value())) kept.emplace(member.key(), member.value());
    }
    out.emplace(key, std::move(kept));
  }
  void flag(std::string_view key) { out.emplace(key, true); }
  void children(std::string_view key, const json::array& given) {
    json::array slim_children;
    slim_children.reserve(given.size());
    for (const json::value& child : given) {
      if (child.is_object()) slim_children.emplace_back(to_slim_block(child.get_object(), ""));
    }
    out.emplace(key, std::move(slim_children));
  }
};

// The slim form written as Boost.JSON's serialize writes the object: strings with the escapes
// json::append_quoted writes, which are Boost's, and any other value by Boost itself.
struct SlimText {
  std::string& out;
  bool first = true;

  // The slim form's own keys, plain ASCII, need no escape.
  void key(std::string_view k) {
    out += first ? '{' : ',';
    first = false;
    out += '"';
    out += k;
    out += "\":";
  }
  void put(const json::value& v) {
    if (v.is_string()) {
      json::append_quoted(out, v.get_string());
    } else {
      out += boost::json::serialize(v);
    }
  }
  void value(std::string_view k, const json::value& v) {
    key(k);
    put(v);
  }
  void text(std::string_view k, std::string_view t) {
    key(k);
    json::append_quoted(out, t);
  }
  void texts(std::string_view k, std::span<const std::string_view> items) {
    key(k);
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ',';
      json::append_quoted(out, items[i]);
    }
    out += ']';
  }
  void properties(std::string_view k, const json::object& given) {
    key(k);
    char separator = '{';
    for (const auto& member : given) {
      if (!carries_something(member.value())) continue;
      out += separator;
      separator = ',';
      json::append_quoted(out, member.key());
      out += ':';
      put(member.value());
    }
    out += '}';
  }
  void flag(std::string_view k) {
    key(k);
    out += "true";
  }
  void children(std::string_view k, const json::array& given) {
    key(k);
    out += '[';
    bool any = false;
    for (const json::value& child : given) {
      if (!child.is_object()) continue;
      if (any) out += ',';
      any = true;
      write_slim_block(out, child.get_object(), "");
    }
    out += ']';
  }
};

}  // namespace

json::object to_slim_block(const json::object& block, std::string_view page_name) {
  SlimObject slim;
  put_slim_members(block, page_name, slim);
  return std::move(slim.out);
}

void write_slim_block(std::string& out, const json::object& block, std::string_view page_name) {
  SlimText slim{out};
  put_slim_members(block, page_name, slim);
  // "content" is always there: the object is open.
  out += '}';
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
