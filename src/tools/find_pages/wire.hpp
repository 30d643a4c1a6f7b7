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
#include <type_traits>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "entity.hpp"
#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "result.hpp"
#include "wire/answers.hpp"
#include "wire/deserializer.hpp"
#include "wire/records.hpp"

namespace quillmap::tools::find_pages::wire {

inline constexpr std::string_view kGetAllPages = "logseq.Editor.getAllPages";

/// A page's properties as the reader keeps them.
using PageProperties = std::vector<std::pair<std::string, entity::shape::PropertyValue>>;

/// What few pages carry besides their names: alias ids, and properties when they are kept. Placed
/// in the store of the `Pages` that holds the page, which runs no destructor: the properties lie
/// in a list of their own.
struct PageExtras {
  const std::int64_t* alias_ids_at = nullptr;
  const PageProperties* properties = nullptr;  // null when the page has none or they were checked
  std::uint32_t alias_count = 0;
};
static_assert(std::is_trivially_destructible_v<PageExtras>);

/// One non-journal page of the answer. Its texts and extras lie in the store of the `Pages` that
/// holds it: every page is kept until the listing is built, and strings and lists of its own
/// would be allocations per page, each in memory touched for the first time, which on a large
/// graph cost the call far more than the few words a page takes here. Views of its texts would
/// take a word more per page, which a large graph pays in the same memory.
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
  // Lists a page whose texts the store takes, with room for `alias_count` alias ids for the
  // caller to write where the answer points.
  std::int64_t* add(std::int64_t id, std::string_view name, std::string_view display, bool has_file,
                    std::size_t alias_count, PageProperties* properties);

  std::deque<ListedEntity> list_;
  arena::Pieces store_;
  std::deque<PageProperties> properties_;
};

/// The pages of a getAllPages answer that the client gives element by element as it arrives: each
/// page read as `entity::shape::editor_page_shape` reads one, its members filled as they come.
class PagesReader final : public json_list::ElementSink {
 public:
  explicit PagesReader(entity::shape::Properties properties);
  ~PagesReader() override;
  PagesReader(const PagesReader&) = delete;
  PagesReader& operator=(const PagesReader&) = delete;

  json_events::Reader& begin(std::size_t) override { return reader_; }
  bool end(std::size_t index) override;

  /// Once the answer was read: its non-journal pages in answer order, or the shape error of the
  /// first element that is no editor page. `whole` is the answer when it was no list: null gives
  /// nothing, any other value is not the list expected.
  Result<std::optional<Pages>, quillmap::wire::ShapeError> take(std::optional<json::value> whole);

 private:
  quillmap::wire::RecordReader<entity::shape::EditorPage> reader_;
  Pages pages_;
  std::optional<quillmap::wire::ShapeError> failure_;
};

/// A reader of the pages, their properties read as `properties` says.
std::shared_ptr<PagesReader> pages_reader(
    entity::shape::Properties properties = entity::shape::Properties::Kept);

}  // namespace quillmap::tools::find_pages::wire
