/*
 * Shrinks a topic context by rebuilding its pages and blocks from a few members each. The context
 * function copies its input, then overwrites four members with compact forms made by the page and
 * block functions. Lookups go through helpers that turn a missing member or a wrong type into
 * null, so malformed input yields empty objects and arrays instead of an error.
 */
#include "compact.hpp"

#include <string>
#include <utility>

#include "entity.hpp"
#include "snippet.hpp"
#include "wire/answers.hpp"  // before entity.hpp, which it completes

namespace quillmap::compact {
namespace {

// Returns a reference, so the fallback null is static and outlives the call; a found member lives
// only as long as the object passed in. Callers can't tell an absent member from an explicit null.
const json::value& member_or_null(const json::value& object, std::string_view key) {
  static const json::value null;
  const json::object* o = object.if_object();
  const json::value* found = o != nullptr ? o->if_contains(key) : nullptr;
  return found != nullptr ? *found : null;
}

const json::array* array_member(const json::value& object, std::string_view key) {
  return member_or_null(object, key).if_array();
}

// Replaces the member in its place, or appends it.
void put(json::object& object, std::string_view key, json::value value) {
  object[key] = std::move(value);
}

}  // namespace

json::object compact_page(const json::value& page) {
  json::object out;
  const json::object* object = page.if_object();
  if (object == nullptr) return out;
  if (const auto id = entity::id_of(&page)) out["id"] = *id;
  // The name is copied with whatever type it has, even null, while the id and original name appear
  // only when the entity helpers return a value.
  if (const json::value* name = object->if_contains("name")) out["name"] = *name;
  if (const auto original = entity::original_name_of(&page)) out["originalName"] = *original;
  return out;
}

json::object compact_block(const json::value& block) {
  json::object out;
  const json::object* object = block.if_object();
  if (object != nullptr) {
    if (const json::value* uuid = object->if_contains("uuid")) out["uuid"] = *uuid;
  }
  const json::value& content = member_or_null(block, "content");
  // Content that is missing or not a string is passed as empty text, so the "snippet" member is
  // set for every block, even one that isn't an object.
  out["snippet"] = snippet::Snippet::of(content.is_string()
                                            ? std::optional<std::string_view>(content.get_string())
                                            : std::optional<std::string_view>(""));
  return out;
}

json::object compact_topic_context(const json::value& context) {
  // Starting from a copy carries unknown members through and fixes the order: keys "topic",
  // "references" come out as "topic", "references", "mainPage", "directBlocks", "relatedPages".
  // The lists below are read from the context, not from this copy, so replacing members here can't
  // disturb them.
  json::object out = context.is_object() ? context.get_object() : json::object();
  put(out, "mainPage", compact_page(member_or_null(context, "mainPage")));

  json::array blocks;
  if (const json::array* given = array_member(context, "directBlocks")) {
    blocks.reserve(given->size());
    for (const json::value& block : *given) blocks.push_back(compact_block(block));
  }
  put(out, "directBlocks", std::move(blocks));

  json::array related;
  if (const json::array* given = array_member(context, "relatedPages")) {
    related.reserve(given->size());
    for (const json::value& element : *given) {
      // Other members of a related entry survive beside its page; an element that isn't an object
      // becomes one holding just an empty page.
      json::object copy = element.is_object() ? element.get_object() : json::object();
      put(copy, "page", compact_page(member_or_null(element, "page")));
      related.push_back(std::move(copy));
    }
  }
  put(out, "relatedPages", std::move(related));

  json::array references;
  if (const json::array* given = array_member(context, "references")) {
    references.reserve(given->size());
    for (const json::value& element : *given) {
      // Built afresh rather than copied, so any other member of a reference is dropped. Each
      // element still gives one entry, which keeps the count and order.
      references.push_back(
          json::object{{"block", compact_block(member_or_null(element, "block"))},
                       {"sourcePage", compact_page(member_or_null(element, "sourcePage"))}});
    }
  }
  put(out, "references", std::move(references));
  return out;
}

}  // namespace quillmap::compact
