// The page search's listing: from the pages of one getAllPages answer to the non-journal pages
// with their alias pages nested under them, sorted by name, filtered by text, asked names and a
// property, with an answer for each asked name. Built once per fresh read and never changed, so
// a snapshot and the calls that read from it share it without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "arena.hpp"
#include "meta.hpp"
#include "property.hpp"
#include "tools/find_pages/wire.hpp"

namespace quillmap::tools::find_pages {

using wire::ListedEntity;

/// The answer to one asked name.
struct Answer {
  std::string name;                              // as asked
  std::optional<std::string> page;               // the one page it means
  std::vector<std::string> candidates;           // two or more pages: the first 10
  std::optional<std::uint64_t> candidate_count;  // only when more than 10
  std::vector<std::string> suggestions;          // no page: up to 3 close names

  /// {"name","page" (null when none),"candidates"?, "candidateCount"?, "suggestions"?}
  json::object to_json() const;

  friend bool operator==(const Answer&, const Answer&) = default;
};

/// What one fresh read produces and a snapshot keeps: the listed pages in name order, each with
/// its display name, the display names of its nested aliases, and its Logseq name, which cursors
/// anchor on. The texts lie in one store rather than in a string or two per page: the pages' own
/// store when the listing holds every page, else copies of the few it holds.
class Listing {
 public:
  Listing();
  ~Listing();
  Listing(Listing&&) noexcept;
  Listing& operator=(Listing&&) noexcept;

  std::optional<std::vector<Answer>> answers;  // when names were asked and Logseq listed pages
  std::optional<meta::Warning> unavailable;    // only when Logseq gave no page list

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  /// The display name of entry `i`.
  std::string_view display(std::size_t i) const {
    const Entry& entry = entries_[i];
    return {entry.names.data() + entry.name_size, entry.names.size() - entry.name_size};
  }
  /// The Logseq name of entry `i`.
  std::string_view name(std::size_t i) const {
    return {entries_[i].names.data(), entries_[i].name_size};
  }
  /// The display names of entry `i`'s nested aliases, sorted by name.
  std::size_t alias_count(std::size_t i) const {
    const std::size_t end = i + 1 < entries_.size() ? entries_[i + 1].aliases_at : aliases_.size();
    return end - entries_[i].aliases_at;
  }
  std::string_view alias(std::size_t i, std::size_t k) const {
    return aliases_[entries_[i].aliases_at + k];
  }
  /// Entry `i` as the result shows it: {"name"} with "aliases" when there are any.
  json::object entry_json(std::size_t i) const;

  /// Room for `entries` entries and `aliases` aliases.
  void reserve(std::size_t entries, std::size_t aliases);
  /// Keeps `store`, in which the texts of the entries added from now on lie: `add` then takes
  /// them as they are instead of copying them, when an entry's display name follows its name.
  void keep_texts(arena::Pieces store);
  /// Adds an entry after the others.
  void add(std::string_view display, std::string_view name,
           std::span<const std::string_view> aliases = {});
  /// Gives back most of the room reserved and not taken.
  void fit();

  /// The store's weight: 13 times the bytes of the entries' and answers' compact JSON.
  std::uint64_t weight() const;
  /// Whether every page of `other` is written as this one's: the same search of unchanged pages.
  bool same_pages(const Listing& other) const;

 private:
  // Its texts lie in the store: equal entries hold equal texts, wherever these lie. Its aliases
  // run up to the next entry's: a count of its own would make every entry a word longer, which a
  // listing of many pages pays in memory touched for the first time.
  struct Entry {
    std::string_view names;  // the name, then the display name
    // An answer is far below 4 GiB, which bounds a name and the number of aliases alike.
    std::uint32_t name_size = 0;
    std::uint32_t aliases_at = 0;  // in aliases_

    friend bool operator==(const Entry&, const Entry&) = default;
  };
  // The texts side by side in the store.
  std::string_view copy(std::span<const std::string_view> texts);

  arena::Pieces store_;
  bool kept_ = false;  // whether the store is one the texts were given in
  std::vector<Entry> entries_;
  std::vector<std::string_view> aliases_;  // in the store
};

/// Builds the listing of a getAllPages answer (nothing for a null answer) for the call's filters
/// in slices: on a graph of 100 000 pages the whole work takes long enough to hold up every other
/// request of the server, which may run between two slices. The records of the non-journal pages
/// (journal pages take no part at all) are nested in answer order, sorted by their page's name
/// (`order::by_name`, equal names in answer order), then filtered into the listing: a text (a
/// substring of the lower-cased name of the page or of a nested alias), the asked names (each
/// trimmed and lower-cased, matched against those names; a name that matches nothing gets close
/// names from all the non-journal pages), a property.
class ListingBuilder {
 public:
  ListingBuilder(std::optional<wire::Pages> pages, const std::optional<std::string>& text,
                 std::optional<std::vector<std::string>> names,
                 std::optional<property::PropertyFilter> property);
  ~ListingBuilder();
  ListingBuilder(const ListingBuilder&) = delete;
  ListingBuilder& operator=(const ListingBuilder&) = delete;

  /// Does the next slice of the work; false once the listing is complete.
  bool step();
  /// The listing, once `step` gave false.
  Listing take() { return std::move(listing_); }

 private:
  // A page of the answer with the alias pages nested under it (in `nested_`, sorted by name).
  struct Record {
    const ListedEntity* page = nullptr;
    std::uint32_t aliases_at = 0;
    std::uint32_t alias_count = 0;
  };
  enum class Stage { Link, Nest, Sort, Names, Entries, Done };
  struct Nesting;

  std::span<const ListedEntity* const> aliases(const Record& record) const {
    return std::span(nested_).subspan(record.aliases_at, record.alias_count);
  }
  void nest(const ListedEntity& page);
  void answer_names();
  void prepare_entries();
  bool passes(const Record& record, std::size_t position) const;
  void add_entries();

  std::optional<wire::Pages> pages_;
  std::optional<std::string> text_;  // lower-cased; only when not empty
  std::optional<std::vector<std::string>> names_;
  std::optional<property::PropertyFilter> property_;
  std::unique_ptr<Nesting> nesting_;
  std::vector<Record> records_;
  std::vector<const ListedEntity*> nested_;
  std::vector<std::size_t> order_;  // of the records by name

  // the positions in name order of the records an asked name matched
  std::unordered_set<std::size_t> named_;
  std::size_t next_ = 0;  // the next page to nest, then the position of the next record to list
  Stage stage_ = Stage::Link;
  Listing listing_;
};

/// The listing of a getAllPages answer (nothing for a null answer) for the call's filters, built
/// in one go.
Listing build_listing(std::optional<wire::Pages> pages, const std::optional<std::string>& text,
                      const std::optional<std::vector<std::string>>& names,
                      const std::optional<property::PropertyFilter>& property);

}  // namespace quillmap::tools::find_pages
