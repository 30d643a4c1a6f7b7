#include "tools/find_pages/wire.hpp"

#include <algorithm>
#include <new>

namespace quillmap::tools::find_pages::wire {
namespace {

using quillmap::wire::ShapeError;
using quillmap::wire::deserializer::Issue;

}  // namespace

Pages::Pages() = default;
Pages::~Pages() = default;
Pages::Pages(Pages&&) noexcept = default;
Pages& Pages::operator=(Pages&&) noexcept = default;

void Pages::push_back(entity::shape::EditorPage&& page) {
  if (page.journal_q.value_or(page.journal.value_or(false))) return;
  const std::string& display =
      page.original_name && !page.original_name->empty() ? *page.original_name : page.name;
  std::size_t alias_count = 0;
  if (page.alias) {
    for (const entity::shape::EntityRef& alias : *page.alias)
      alias_count += alias.id || alias.db_id;
  }
  // A list with no property matches no filter, as no list does: only one with members is kept.
  const bool properties = page.properties && !page.properties->empty();
  std::int64_t* ids = add(page.id, page.name, display, page.file.has_value(), alias_count,
                          properties ? &*page.properties : nullptr);
  if (alias_count == 0) return;
  for (const entity::shape::EntityRef& alias : *page.alias) {
    if (alias.id) {
      *ids++ = *alias.id;
    } else if (alias.db_id) {
      *ids++ = *alias.db_id;
    }
  }
}

void Pages::push_back(const PageView& page) {
  if (page.journal_q.value_or(page.journal.value_or(false))) return;
  const std::string_view display =
      page.original_name && !page.original_name->empty() ? *page.original_name : page.name;
  std::int64_t* ids =
      add(page.id, page.name, display, page.has_file, page.alias_ids.size(), nullptr);
  std::copy(page.alias_ids.begin(), page.alias_ids.end(), ids);
}

std::int64_t* Pages::add(std::int64_t id, std::string_view name, std::string_view display,
                         bool has_file, std::size_t alias_count, PageProperties* properties) {
  ListedEntity out;
  out.name_size = static_cast<std::uint32_t>(name.size());
  out.display_size = static_cast<std::uint32_t>(display.size());
  char* text = static_cast<char*>(store_.cut(name.size() + display.size(), 1));
  std::copy(display.begin(), display.end(), std::copy(name.begin(), name.end(), text));
  out.text = text;
  std::int64_t* ids = nullptr;
  if (alias_count > 0 || properties != nullptr) {
    auto* extras = new (store_.cut(sizeof(PageExtras), alignof(PageExtras))) PageExtras;
    if (alias_count > 0) {
      ids = static_cast<std::int64_t*>(
          store_.cut(alias_count * sizeof(std::int64_t), alignof(std::int64_t)));
      extras->alias_ids_at = ids;
      extras->alias_count = static_cast<std::uint32_t>(alias_count);
    }
    if (properties != nullptr)
      extras->properties = &properties_.emplace_back(std::move(*properties));
    out.extras = extras;
  }
  out.id = id;
  out.has_file = has_file;
  list_.push_back(out);
  return ids;
}

Result<std::optional<Pages>, ShapeError> pages(const json::value& answer,
                                               entity::shape::Properties properties) {
  if (answer.is_null()) return std::nullopt;
  const json::array* list = answer.if_array();
  if (list == nullptr)
    return err(ShapeError::make(kGetAllPages, Issue::invalid_type(answer, "a list")));
  Pages out;
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto page = entity::shape::read_editor_page((*list)[i], properties);
    if (!page.ok()) {
      return err(ShapeError::make(kGetAllPages, std::move(page).error().within_index(i)));
    }
    out.push_back(std::move(page).value());
  }
  return std::optional(std::move(out));
}

PagesReader::PagesReader(entity::shape::Properties properties)
    : shape_(entity::shape::editor_page_shape(properties)),
      properties_checked_(properties == entity::shape::Properties::Checked),
      keys_(shape_.keys()),
      members_(shape_),
      record_text_(shape_.keys()) {
  // The fields by their keys, so that a shape that gains a member has it read by the shape.
  static constexpr std::pair<std::string_view, Field> kFields[] = {
      {"id", Field::Id},
      {"name", Field::Name},
      {"originalName", Field::OriginalName},
      {"journal?", Field::JournalQ},
      {"journal", Field::Journal},
      {"file", Field::File},
      {"alias", Field::Alias},
      {"properties", Field::Properties},
      {"journalDay", Field::JournalDay},
  };
  fields_.fill(Field::Unknown);
  fields_[key_set::KeySet::kNone] = Field::Other;
  for (const auto& [key, field] : kFields) {
    const std::size_t i = keys_.find(key);
    if (i != key_set::KeySet::kNone) fields_[i] = field;
  }
}

PagesReader::~PagesReader() = default;

bool PagesReader::element(std::size_t index, json::value& element) {
  auto page = shape_.read(element);
  if (!page.ok()) {
    failure_ = ShapeError::make(kGetAllPages, std::move(page).error().within_index(index));
    return false;
  }
  pages_.push_back(std::move(page).value());
  return true;
}

bool PagesReader::record_ends(std::size_t index) {
  std::optional<Issue> problem =
      members_.end([this](entity::shape::EditorPage& page) { pages_.push_back(std::move(page)); });
  if (!problem) [[likely]]
    return true;
  failure_ = ShapeError::make(kGetAllPages, std::move(*problem).within_index(index));
  return false;
}

const char* PagesReader::read(const char* p, const char* end) {
  if (const char* const closed = read_page(p, end)) {
    page_read_ = true;
    return closed;
  }
  page_read_ = false;
  return record_text_.read(p, end);
}

// The page that `read` read last, as element `index`.
bool PagesReader::take_read(std::size_t index) {
  if (page_read_) {
    pages_.push_back(page_);
    return true;
  }
  // The members come as the parser would have given them.
  record_text_.give(
      [this](std::size_t key, const json_stream::Cell& cell) { member_cell(key, cell); },
      [this](std::size_t key, json::value& value) { member_value(key, value); },
      [this](std::size_t key) { return kind_only(key); });
  return record_ends(index);
}

bool PagesReader::shaped_run(std::size_t index, const char*& p, const char* end,
                             std::size_t& taken) {
  taken = 0;
  while (true) {
    if (!take_read(index + taken++)) return false;
    const char* const closed = read(p, end);
    if (closed == nullptr || closed == end || *closed != ',') return true;
    p = closed + 1;
  }
}

// A page whose members the shape surely reads as they are read here, each given once, the
// required ones given: an id as Logseq writes ids, texts, booleans, a file and aliases of the
// form {"id":N}, any number as the journal day, properties only when they are only checked.
// Null for any other, which `record_text_` or the parser reads.
const char* PagesReader::read_page(const char* p, const char* end) {
  json_records::PlainReader reader(p, end);
  if (!reader.take('{')) return nullptr;
  page_ = PageView();
  alias_ids_.clear();
  const auto entity_ref = [&reader](std::int64_t& id) {
    return reader.take("{\"id\":") && reader.natural(id) && reader.take('}');
  };
  std::uint32_t given = 0;
  do {
    std::string_view key;
    if (!reader.key(key)) return nullptr;
    const Field field = fields_[keys_.find(key)];
    if (field == Field::Other) {
      if (!reader.pass_over(json_records::kDeepest - 1)) return nullptr;
      continue;
    }
    const std::uint32_t bit = 1u << static_cast<unsigned>(field);
    if ((given & bit) != 0) return nullptr;
    given |= bit;
    bool read = false;
    switch (field) {
      case Field::Id:
        read = reader.natural(page_.id);
        break;
      case Field::Name:
        read = reader.text(page_.name);
        break;
      case Field::OriginalName:
        read = reader.text(page_.original_name.emplace());
        break;
      case Field::JournalQ:
        read = reader.boolean(page_.journal_q.emplace());
        break;
      case Field::Journal:
        read = reader.boolean(page_.journal.emplace());
        break;
      case Field::File: {
        std::int64_t id = 0;
        read = entity_ref(id);
        page_.has_file = true;
        break;
      }
      case Field::Alias:
        read = reader.take('[');
        if (read && !reader.take(']')) {
          do {
            read = entity_ref(alias_ids_.emplace_back());
          } while (read && reader.take(','));
          read = read && reader.take(']');
        }
        break;
      case Field::Properties:
        read = properties_checked_ && reader.at() != end && *reader.at() == '{' &&
               reader.pass_over(json_records::kDeepest - 1);
        break;
      case Field::JournalDay:
        read = reader.skip_number();
        break;
      case Field::Unknown:
      case Field::Other:
        break;
    }
    if (!read) return nullptr;
  } while (reader.take(','));
  constexpr std::uint32_t kRequired =
      1u << static_cast<unsigned>(Field::Id) | 1u << static_cast<unsigned>(Field::Name);
  if ((given & kRequired) != kRequired || !reader.take('}')) return nullptr;
  page_.alias_ids = alias_ids_;
  return reader.at();
}

Result<std::optional<Pages>, ShapeError> PagesReader::take(std::optional<json::value> whole) {
  if (whole) {
    if (auto failure = quillmap::wire::not_a_list(kGetAllPages, *whole)) {
      return err(std::move(*failure));
    }
    return std::nullopt;
  }
  if (failure_) return err(std::move(*failure_));
  return std::optional(std::move(pages_));
}

std::shared_ptr<PagesReader> pages_reader(entity::shape::Properties properties) {
  return std::make_shared<PagesReader>(properties);
}

}  // namespace quillmap::tools::find_pages::wire
