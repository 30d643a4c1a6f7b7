/*
 * Reads Logseq's pages and blocks from JSON in two ways. The functions in the shape namespace run
 * a declared table of keys and fields over a whole object and return a record or the Issue that
 * stopped them. The functions after it look up a single attribute in the raw JSON and treat a
 * missing or ill-typed member as absent, which lets them fall back from one spelling of a key to
 * the other. Pointers and views they return point into the JSON value, which must outlive them.
 */
#include "entity.hpp"

#include "wire/answers.hpp"

namespace quillmap::entity {
namespace shape {
namespace {

using wire::deserializer::field;
using wire::deserializer::kind_field;
using wire::deserializer::read_list;
using wire::deserializer::RecordShape;

const RecordShape<EntityRef>& entity_ref_shape() {
  // Built on the first call and kept for the rest of the program, as are the other shapes here, so
  // callers may hold the reference. C++ makes this first construction safe across threads.
  static const RecordShape<EntityRef> shape{
      field<&EntityRef::id>("id"),
      field<&EntityRef::db_id>("db/id"),
  };
  return shape;
}

const RecordShape<PageRef>& page_ref_shape() {
  static const RecordShape<PageRef> shape(page_ref_members());
  return shape;
}

}  // namespace

const RecordShape<PulledPage>& pulled_page_shape() {
  // No member is marked required, unlike the editor page's id and name. Only the attribute
  // spellings are listed, so a camel-case "originalName" is skipped.
  static const RecordShape<PulledPage> shape{
      field<&PulledPage::id>("id"),
      field<&PulledPage::db_id>("db/id"),
      field<&PulledPage::name>("name"),
      field<&PulledPage::original_name_attr>("original-name"),
      field<&PulledPage::journal_q>("journal?"),
      field<&PulledPage::journal>("journal"),
      field<&PulledPage::file>("file"),
      field<&PulledPage::alias>("alias"),
      field<&PulledPage::properties>("properties"),
      field<&PulledPage::journal_day_attr>("journal-day"),
  };
  return shape;
}

namespace {

// Has a result for each JSON kind and never fails, so a strange property value cannot make its
// page unreadable.
PropertyValue property_value(const json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return {PropertyValue::Text{std::string(v.get_string())}};
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      // Integers become doubles, so those beyond 2^53 may be rounded.
      return {PropertyValue::Number{v.to_number<double>()}};
    case boost::json::kind::bool_:
      return {PropertyValue::Bool{v.get_bool()}};
    case boost::json::kind::array: {
      PropertyValue::Texts texts;
      for (const json::value& item : v.get_array()) {
        // Other items are passed over without an error: ["a", 3, "b"] keeps a and b, and a list of
        // numbers gives an empty Texts, not Other.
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

// Only a value that is not an object is refused. The members are copied in the object's order, so
// the result does not depend on the JSON staying alive.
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

// The properties as `read_properties` refuses them, their members left unread: a listing of a
// large graph that filters on none spares a list and its texts per page.
Result<std::vector<std::pair<std::string, PropertyValue>>, Issue> check_properties(
    const json::value& v) {
  if (!v.is_object()) return err(Issue::invalid_type(v, "an object"));
  // The field is set to an empty list, not left unset, so a page read this way looks the same as
  // one whose properties object is empty.
  return std::vector<std::pair<std::string, PropertyValue>>();
}

}  // namespace

Result<EntityRef, Issue> read_entity_ref(const json::value& v) {
  return entity_ref_shape().read(v);
}

Result<PageRef, Issue> read_page_ref(const json::value& v) {
  return page_ref_shape().read(v);
}

Result<std::vector<PageRef>, Issue> read_page_ref_list(const json::value& v) {
  // Each item goes through read_page_ref, so a list in a block's refs follows the same rules as
  // its single page.
  return read_list(v, read_page_ref);
}

const RecordShape<Block>& block_shape() {
  static const RecordShape<Block> shape(block_members());
  return shape;
}

Result<Block, Issue> read_block(const json::value& v) {
  return block_shape().read(v);
}

Result<void, Issue> check_block(const json::value& v) {
  return block_shape().check(v);
}

// The editor page's members, the properties read by `ReadProperties`, which may look at nothing
// but their kind.
template <auto ReadProperties, bool kKindOnly>
const RecordShape<EditorPage>& editor_page_shape_reading() {
  // Each pair of template arguments has a static of its own, so the keeping and the checking shape
  // exist side by side and differ only in how "properties" is read.
  static const RecordShape<EditorPage> shape{
      field<&EditorPage::id>("id", /*required=*/true),
      field<&EditorPage::name>("name", /*required=*/true),
      field<&EditorPage::original_name>("originalName"),
      field<&EditorPage::journal_q>("journal?"),
      field<&EditorPage::journal>("journal"),
      field<&EditorPage::file>("file"),
      field<&EditorPage::alias>("alias"),
      kKindOnly ? kind_field<&EditorPage::properties, ReadProperties>("properties")
                : field<&EditorPage::properties, ReadProperties>("properties"),
      field<&EditorPage::journal_day>("journalDay"),
  };
  return shape;
}

Result<EditorPage, Issue> read_editor_page(const json::value& v, Properties properties) {
  return editor_page_shape(properties).read(v);
}

const RecordShape<EditorPage>& editor_page_shape(Properties properties) {
  // The two arguments must agree. read_properties walks the members and so needs the full value,
  // hence false; check_properties asks only whether the value is an object, hence true.
  switch (properties) {
    case Properties::Kept:
      return editor_page_shape_reading<read_properties, false>();
    case Properties::Checked:
      return editor_page_shape_reading<check_properties, true>();
  }
  // Unreachable: every choice is covered.
  return editor_page_shape_reading<read_properties, false>();
}

Result<PulledPage, Issue> read_pulled_page(const json::value& v) {
  return pulled_page_shape().read(v);
}

Result<void, Issue> check_pulled_page(const json::value& v) {
  return pulled_page_shape().check(v);
}

}  // namespace shape

namespace {

// A null pointer, a value that is not an object and a missing key all give nullptr, so one lookup
// can be fed straight into the next without a test between them.
const json::value* member_of(const json::value* v, std::string_view key) {
  const json::object* object = v != nullptr ? v->if_object() : nullptr;
  return object != nullptr ? object->if_contains(key) : nullptr;
}

// A member looked through in place, for the members a tool looks up in each block and reference
// of a tree: found among a block's first members, or in a reference of few.
const json::value* member_in_place(const json::value* v, std::string_view key) {
  const json::object* object = v != nullptr ? v->if_object() : nullptr;
  return object != nullptr ? json::member_in_place(*object, key) : nullptr;
}

// A member that is there but not a whole number gives nothing, just like a missing one; id_of
// needs this to go on to its second key.
std::optional<std::int64_t> whole_member(const json::value* v, std::string_view key) {
  const json::value* m = member_of(v, key);
  return m != nullptr ? wire::whole_number(*m) : std::nullopt;
}

// An empty optional means no boolean was found, which callers must keep apart from a stored false.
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
  // Tests whether an id was found, not its value, so an id of 0 is returned. With "id" a string
  // and "db/id" 7 the result is 7.
  if (auto id = whole_member(v, "id")) return id;
  return whole_member(v, "db/id");
}

std::optional<std::int64_t> own_id(const json::value* v) {
  const json::value* id = member_in_place(v, "id");
  return id != nullptr ? wire::whole_number(*id) : std::nullopt;
}

const json::value* page_of(const json::value* block) {
  return member_in_place(block, "page");
}

std::optional<std::string_view> original_name_of(const json::value* v) {
  const json::string* camel = string_member(v, "originalName");
  // An empty "originalName" gives way to the other spelling, whereas an empty "original-name" is
  // returned as it is.
  if (camel != nullptr && !camel->empty()) return std::string_view(*camel);
  if (const json::string* attr = string_member(v, "original-name")) return std::string_view(*attr);
  return std::nullopt;
}

std::string page_display_name(const json::value* v) {
  // The emptiness test is needed because original_name_of may return an empty "original-name";
  // with that and the name "home", the result is "home".
  if (auto original = original_name_of(v); original && !original->empty()) {
    return std::string(*original);
  }
  if (const json::string* name = string_member(v, "name")) return std::string(*name);
  return {};
}

std::optional<bool> journal_flag(const json::value* v) {
  // A false here is an answer and ends the search: "journal?" false with "journal" true gives
  // false.
  if (auto flag = bool_member(v, "journal?")) return flag;
  return bool_member(v, "journal");
}

std::optional<std::int64_t> journal_day_of(const json::value* v) {
  const json::object* object = v != nullptr ? v->if_object() : nullptr;
  if (object == nullptr) return std::nullopt;
  // Both keys found in one pass over the page's members, as an object's keys are distinct: the
  // day of a block's page is looked up for every block of a timeline.
  const json::value* camel = nullptr;
  const json::value* attr = nullptr;
  for (const auto& member : *object) {
    if (member.key() == "journalDay") {
      camel = &member.value();
    } else if (member.key() == "journal-day") {
      attr = &member.value();
    }
  }
  // Decided after the loop, so that "journalDay" wins wherever it stands among the members. When
  // it is null and "journal-day" is 20251115, the result is 20251115.
  if (camel != nullptr) {
    if (auto day = wire::whole_number(*camel)) return day;
  }
  return attr != nullptr ? wire::whole_number(*attr) : std::nullopt;
}

}  // namespace quillmap::entity
