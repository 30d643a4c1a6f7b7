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
  ListedEntity out;
  const std::string& display =
      page.original_name && !page.original_name->empty() ? *page.original_name : page.name;
  out.name_size = static_cast<std::uint32_t>(page.name.size());
  out.display_size = static_cast<std::uint32_t>(display.size());
  char* text = static_cast<char*>(store_.cut(page.name.size() + display.size(), 1));
  std::copy(display.begin(), display.end(), std::copy(page.name.begin(), page.name.end(), text));
  out.text = text;
  std::size_t alias_count = 0;
  if (page.alias) {
    for (const entity::shape::EntityRef& alias : *page.alias)
      alias_count += alias.id || alias.db_id;
  }
  // A list with no property matches no filter, as no list does: only one with members is kept.
  const bool properties = page.properties && !page.properties->empty();
  if (alias_count > 0 || properties) {
    auto* extras = new (store_.cut(sizeof(PageExtras), alignof(PageExtras))) PageExtras;
    if (alias_count > 0) {
      auto* ids = static_cast<std::int64_t*>(
          store_.cut(alias_count * sizeof(std::int64_t), alignof(std::int64_t)));
      extras->alias_ids_at = ids;
      for (const entity::shape::EntityRef& alias : *page.alias) {
        if (alias.id) {
          ids[extras->alias_count++] = *alias.id;
        } else if (alias.db_id) {
          ids[extras->alias_count++] = *alias.db_id;
        }
      }
    }
    if (properties) extras->properties = &properties_.emplace_back(std::move(*page.properties));
    out.extras = extras;
  }
  out.id = page.id;
  out.has_file = page.file.has_value();
  list_.push_back(out);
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

std::shared_ptr<quillmap::wire::ElementReader<entity::shape::EditorPage, Pages>> pages_reader(
    entity::shape::Properties properties) {
  return std::make_shared<quillmap::wire::ElementReader<entity::shape::EditorPage, Pages>>(
      kGetAllPages, entity::shape::editor_page_shape(properties));
}

}  // namespace quillmap::tools::find_pages::wire
