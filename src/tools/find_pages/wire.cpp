/*
 * Packs the pages of an answer into compact records as they arrive. For each element the reader
 * fills one page record, `PagesReader::end` hands it to `Pages::push_back`, and `add` lays its
 * texts and alias ids in the arena. The first element of the wrong shape is kept as the failure,
 * and `take` moves out either that or the pages, so it is meant to be called once, after the last
 * element.
 */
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
  // Counted beforehand because the arena block is cut to its exact size. The loop below must
  // accept the same entries: ids 5, none and 9 give a count of 2 and the block 5, 9, and an entry
  // with both kinds of id takes one place.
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

std::int64_t* Pages::add(std::int64_t id, std::string_view name, std::string_view display,
                         bool has_file, std::size_t alias_count, PageProperties* properties) {
  ListedEntity out;
  out.name_size = static_cast<std::uint32_t>(name.size());
  out.display_size = static_cast<std::uint32_t>(display.size());
  // One block holds both texts without a separator: "foo" and "Foo" become "fooFoo", split by a
  // name size of 3.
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
    // Growing a deque at its end moves no element, so this pointer stays valid as more pages are
    // added.
    if (properties != nullptr)
      extras->properties = &properties_.emplace_back(std::move(*properties));
    out.extras = extras;
  }
  out.id = id;
  out.has_file = has_file;
  // The record is copied into the list, but the returned pointer leads into the arena, so the
  // caller can still fill in the ids. It is null when there are none.
  list_.push_back(out);
  return ids;
}

PagesReader::PagesReader(entity::shape::Properties properties)
    : reader_(entity::shape::editor_page_shape(properties)) {}

PagesReader::~PagesReader() = default;

bool PagesReader::end(std::size_t index) {
  std::optional<Issue> problem =
      reader_.end([this](entity::shape::EditorPage& page) { pages_.push_back(std::move(page)); });
  if (!problem) [[likely]]
    return true;
  // The index places the problem at its element in the answer.
  failure_ = ShapeError::make(kGetAllPages, std::move(*problem).within_index(index));
  return false;
}

Result<std::optional<Pages>, ShapeError> PagesReader::take(std::optional<json::value> whole) {
  return quillmap::wire::list_read(kGetAllPages, std::move(whole), std::move(failure_),
                                   std::move(pages_));
}

std::shared_ptr<PagesReader> pages_reader(entity::shape::Properties properties) {
  return std::make_shared<PagesReader>(properties);
}

}  // namespace quillmap::tools::find_pages::wire
