#include "entity.hpp"

#include "wire/answers.hpp"

namespace quillmap::entity {
namespace shape {
namespace {

using wire::deserializer::FieldWalk;
using wire::deserializer::read_list;

Result<std::vector<PageRef>, Issue> read_page_ref_list(const json::value& v) {
  return read_list(v, read_page_ref);
}

PropertyValue property_value(const json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return {PropertyValue::Text{std::string(v.get_string())}};
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return {PropertyValue::Number{v.to_number<double>()}};
    case boost::json::kind::bool_:
      return {PropertyValue::Bool{v.get_bool()}};
    case boost::json::kind::array: {
      PropertyValue::Texts texts;
      for (const json::value& item : v.get_array()) {
        if (const json::string* s = item.if_string()) texts.texts.emplace_back(*s);
      }
      return {std::move(texts)};
    }
    case boost::json::kind::null:
    case boost::json::kind::object:
      return {PropertyValue::Other{}};
  }
  return {PropertyValue::Other{}};
}

Result<std::vector<std::pair<std::string, PropertyValue>>, Issue> read_properties(
    const json::value& v) {
  const json::object* object = v.if_object();
  if (object == nullptr) return err(Issue::invalid_type(v, "an object"));
  std::vector<std::pair<std::string, PropertyValue>> properties;
  properties.reserve(object->size());
  for (const auto& member : *object) {
    properties.emplace_back(std::string(member.key()), property_value(member.value()));
  }
  return properties;
}

}  // namespace

Result<EntityRef, Issue> read_entity_ref(const json::value& v) {
  static constexpr std::string_view kFields[] = {"id", "db/id"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  EntityRef ref;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(ref.id, walk.next_id());
    } else if (*key == "db/id") {
      QM_TRY(ref.db_id, walk.next_id());
    }
  }
  return ref;
}

Result<PageRef, Issue> read_page_ref(const json::value& v) {
  static constexpr std::string_view kFields[] = {"id",           "db/id",         "name",
                                                 "originalName", "original-name", "journal?",
                                                 "journal",      "journalDay",    "journal-day"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  PageRef page;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(page.id, walk.next_id());
    } else if (*key == "db/id") {
      QM_TRY(page.db_id, walk.next_id());
    } else if (*key == "name") {
      QM_TRY(page.name, walk.next_optional_string());
    } else if (*key == "originalName") {
      QM_TRY(page.original_name, walk.next_optional_string());
    } else if (*key == "original-name") {
      QM_TRY(page.original_name_attr, walk.next_optional_string());
    } else if (*key == "journal?") {
      QM_TRY(page.journal_q, walk.next_optional_bool());
    } else if (*key == "journal") {
      QM_TRY(page.journal, walk.next_optional_bool());
    } else if (*key == "journalDay") {
      QM_TRY(page.journal_day, walk.next_optional_number());
    } else if (*key == "journal-day") {
      QM_TRY(page.journal_day_attr, walk.next_optional_number());
    }
  }
  return page;
}

Result<Block, Issue> read_block(const json::value& v) {
  static constexpr std::string_view kFields[] = {"id",   "uuid",       "content", "page", "parent",
                                                 "left", "properties", "marker",  "refs"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  std::optional<std::int64_t> id;
  std::optional<std::string> uuid;
  Block block;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(id, walk.next_whole_number());
    } else if (*key == "uuid") {
      QM_TRY(uuid, walk.next_string());
    } else if (*key == "content") {
      QM_TRY(block.content, walk.next_optional_string());
    } else if (*key == "page") {
      QM_TRY(block.page, walk.next_value(read_page_ref));
    } else if (*key == "parent") {
      QM_TRY(block.parent, walk.next_entity_ref());
    } else if (*key == "left") {
      QM_TRY(block.left, walk.next_entity_ref());
    } else if (*key == "properties") {
      QM_TRY(block.properties, walk.next_optional_object());
    } else if (*key == "marker") {
      QM_TRY(block.marker, walk.next_optional_string());
    } else if (*key == "refs") {
      QM_TRY(block.refs, walk.next_value(read_page_ref_list));
    }
  }
  if (!id) return err(Issue::missing("id"));
  if (!uuid) return err(Issue::missing("uuid"));
  block.id = *id;
  block.uuid = std::move(*uuid);
  return block;
}

Result<EditorPage, Issue> read_editor_page(const json::value& v) {
  static constexpr std::string_view kFields[] = {"id",       "name",       "originalName",
                                                 "journal?", "journal",    "file",
                                                 "alias",    "properties", "journalDay"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  std::optional<std::int64_t> id;
  std::optional<std::string> name;
  EditorPage page;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(id, walk.next_whole_number());
    } else if (*key == "name") {
      QM_TRY(name, walk.next_string());
    } else if (*key == "originalName") {
      QM_TRY(page.original_name, walk.next_optional_string());
    } else if (*key == "journal?") {
      QM_TRY(page.journal_q, walk.next_optional_bool());
    } else if (*key == "journal") {
      QM_TRY(page.journal, walk.next_optional_bool());
    } else if (*key == "file") {
      QM_TRY(page.file, walk.next_entity_ref());
    } else if (*key == "alias") {
      QM_TRY(page.alias, walk.next_entity_ref_list());
    } else if (*key == "properties") {
      QM_TRY(page.properties, walk.next_value(read_properties));
    } else if (*key == "journalDay") {
      QM_TRY(page.journal_day, walk.next_optional_number());
    }
  }
  if (!id) return err(Issue::missing("id"));
  if (!name) return err(Issue::missing("name"));
  page.id = *id;
  page.name = std::move(*name);
  return page;
}

Result<PulledPage, Issue> read_pulled_page(const json::value& v) {
  static constexpr std::string_view kFields[] = {
      "id",      "db/id", "name",  "original-name", "journal?",
      "journal", "file",  "alias", "properties",    "journal-day"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  PulledPage page;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(page.id, walk.next_id());
    } else if (*key == "db/id") {
      QM_TRY(page.db_id, walk.next_id());
    } else if (*key == "name") {
      QM_TRY(page.name, walk.next_optional_string());
    } else if (*key == "original-name") {
      QM_TRY(page.original_name_attr, walk.next_optional_string());
    } else if (*key == "journal?") {
      QM_TRY(page.journal_q, walk.next_optional_bool());
    } else if (*key == "journal") {
      QM_TRY(page.journal, walk.next_optional_bool());
    } else if (*key == "file") {
      QM_TRY(page.file, walk.next_entity_ref());
    } else if (*key == "alias") {
      QM_TRY(page.alias, walk.next_entity_ref_list());
    } else if (*key == "properties") {
      QM_TRY(page.properties, walk.next_optional_object());
    } else if (*key == "journal-day") {
      QM_TRY(page.journal_day_attr, walk.next_optional_number());
    }
  }
  return page;
}

}  // namespace shape

namespace {

const json::value* member_of(const json::value* v, std::string_view key) {
  const json::object* object = v != nullptr ? v->if_object() : nullptr;
  return object != nullptr ? object->if_contains(key) : nullptr;
}

std::optional<std::int64_t> whole_member(const json::value* v, std::string_view key) {
  const json::value* m = member_of(v, key);
  return m != nullptr ? wire::whole_number(*m) : std::nullopt;
}

std::optional<bool> bool_member(const json::value* v, std::string_view key) {
  const json::value* m = member_of(v, key);
  return m != nullptr && m->is_bool() ? std::optional<bool>(m->get_bool()) : std::nullopt;
}

const json::string* string_member(const json::value* v, std::string_view key) {
  const json::value* m = member_of(v, key);
  return m != nullptr ? m->if_string() : nullptr;
}

}  // namespace

std::optional<std::int64_t> id_of(const json::value* v) {
  if (auto id = whole_member(v, "id")) return id;
  return whole_member(v, "db/id");
}

std::optional<std::string_view> original_name_of(const json::value* v) {
  const json::string* camel = string_member(v, "originalName");
  if (camel != nullptr && !camel->empty()) return std::string_view(*camel);
  if (const json::string* attr = string_member(v, "original-name")) return std::string_view(*attr);
  return std::nullopt;
}

std::string page_display_name(const json::value* v) {
  if (auto original = original_name_of(v); original && !original->empty()) {
    return std::string(*original);
  }
  if (const json::string* name = string_member(v, "name")) return std::string(*name);
  return {};
}

std::optional<bool> journal_flag(const json::value* v) {
  if (auto flag = bool_member(v, "journal?")) return flag;
  return bool_member(v, "journal");
}

std::optional<std::int64_t> journal_day_of(const json::value* v) {
  if (auto day = whole_member(v, "journalDay")) return day;
  return whole_member(v, "journal-day");
}

}  // namespace quillmap::entity
