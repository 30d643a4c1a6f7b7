#include "tools/find_pages/wire.hpp"

namespace quillmap::tools::find_pages::wire {
namespace {

using quillmap::wire::ShapeError;
using quillmap::wire::deserializer::Issue;

ListedEntity listed(entity::shape::EditorPage page) {
  ListedEntity out;
  out.display = page.original_name && !page.original_name->empty() ? std::move(*page.original_name)
                                                                   : page.name;
  out.name = std::move(page.name);
  if (page.alias) {
    for (const entity::shape::EntityRef& alias : *page.alias) {
      if (alias.id) {
        out.alias_ids.push_back(*alias.id);
      } else if (alias.db_id) {
        out.alias_ids.push_back(*alias.db_id);
      }
    }
  }
  out.properties = std::move(page.properties);
  out.id = page.id;
  out.journal = page.journal_q.value_or(page.journal.value_or(false));
  out.has_file = page.file.has_value();
  return out;
}

Result<ListedEntity, Issue> read_listed(const json::value& element,
                                        entity::shape::Properties properties) {
  QM_TRY(auto page, entity::shape::read_editor_page(element, properties));
  return listed(std::move(page));
}

}  // namespace

Result<std::optional<Pages>, ShapeError> pages(const json::value& answer,
                                               entity::shape::Properties properties) {
  if (answer.is_null()) return std::nullopt;
  const json::array* list = answer.if_array();
  if (list == nullptr)
    return err(ShapeError::make(kGetAllPages, Issue::invalid_type(answer, "a list")));
  Pages out;
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto page = read_listed((*list)[i], properties);
    if (!page.ok()) {
      return err(ShapeError::make(kGetAllPages, std::move(page).error().within_index(i)));
    }
    out.push_back(std::move(page).value());
  }
  return std::optional(std::move(out));
}

std::shared_ptr<quillmap::wire::ElementReader<ListedEntity, Pages>> pages_reader(
    entity::shape::Properties properties) {
  return std::make_shared<quillmap::wire::ElementReader<ListedEntity, Pages>>(
      kGetAllPages, quillmap::wire::Holds::Copies,
      [properties](const json::value& element) { return read_listed(element, properties); },
      entity::shape::editor_page_keys());
}

}  // namespace quillmap::tools::find_pages::wire
