// The answer of logseq.Editor.getAllPages as the page search reads it: one record per page with
// what the listing needs (names, alias ids, properties, journal and file flags).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "entity.hpp"
#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::find_pages::wire {

inline constexpr std::string_view kGetAllPages = "logseq.Editor.getAllPages";

/// A page's properties as the reader keeps them.
using PageProperties = std::vector<std::pair<std::string, entity::shape::PropertyValue>>;

/// What few pages carry besides their names: alias ids, and properties when they are kept.
struct PageExtras {
  const std::int64_t* alias_ids_at = nullptr;
  const PageProperties* properties = nullptr;  // null when the page has none or they were checked
  std::uint32_t alias_count = 0;
};

/// One non-journal page of the answer. Its texts and extras lie in the store of the `Pages` that
/// holds it: a graph of 100 000 pages then costs 32 bytes per page besides its names, where a
/// string and a list of its own per page would be several allocations each.
struct ListedEntity {
  std::int64_t id = 0;
  const char* text = nullptr;          // the name, then the display name
  const PageExtras* extras = nullptr;  // null when the page has no alias id and no property kept
  // A text is at most an answer long, which the client keeps far below 2 GiB.
  std::uint32_t name_size = 0;
  std::uint32_t display_size : 31 = 0;
  std::uint32_t has_file : 1 = 0;

  /// Logseq's lower-case page name.
  std::string_view name() const { return {text, name_size}; }
  /// "originalName" when not empty, else the name.
  std::string_view display() const { return {text + name_size, display_size}; }
  /// The ids of the "alias" entries that carry one, in order.
  std::span<const std::int64_t> alias_ids() const {
    if (extras == nullptr) return {};
    return {extras->alias_ids_at, extras->alias_count};
  }
  /// The page's properties; null when it has none, or when the reader only checked them.
  const PageProperties* properties() const {
    return extras == nullptr ? nullptr : extras->properties;
  }
};

/// The non-journal pages of an answer, in answer order: a journal page takes no part in the
/// listing, not even as an alias, so none is kept. A graph lists up to some 100 000 pages: the
/// records lie in a deque, which grows without moving them, and their texts in the arena's
/// chunks, let go at once.
class Pages {
 public:
  Pages();
  ~Pages();
  Pages(Pages&&) noexcept;
  Pages& operator=(Pages&&) noexcept;

  /// Adds a page as read from the answer, its texts copied into the store; a journal page is
  /// skipped ("journal?", else "journal", else false).
  void push_back(entity::shape::EditorPage&& page);
  /// Gives up the store, for the pages' texts to outlive them; the pages take no new page then.
  arena::Pieces take_store() && { return std::move(store_); }

  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const ListedEntity& operator[](std::size_t i) const { return list_[i]; }
  std::deque<ListedEntity>::const_iterator begin() const { return list_.begin(); }
  std::deque<ListedEntity>::const_iterator end() const { return list_.end(); }

 private:
  std::deque<ListedEntity> list_;
  arena::Pieces store_;
  std::deque<PageProperties> properties_;
};

/// The non-journal pages of a getAllPages answer in answer order, their properties read as
/// `properties` says; nothing for a null answer; the shape error of the first element that is no
/// editor page, or of an answer that is no list.
Result<std::optional<Pages>, quillmap::wire::ShapeError> pages(
    const json::value& answer,
    entity::shape::Properties properties = entity::shape::Properties::Kept);

/// `pages` for an answer that the client gives element by element as it arrives.
std::shared_ptr<quillmap::wire::ElementReader<entity::shape::EditorPage, Pages>> pages_reader(
    entity::shape::Properties properties = entity::shape::Properties::Kept);

}  // namespace quillmap::tools::find_pages::wire
