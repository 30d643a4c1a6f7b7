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
#include <unordered_set>
#include <vector>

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
};

/// One listed page: its display name and those of its nested aliases.
struct Entry {
  std::string name;
  std::vector<std::string> aliases;

  /// {"name"} with "aliases" when there are any.
  json::object to_json() const;
};

/// What one fresh read produces and a snapshot keeps.
struct Listing {
  std::vector<Entry> entries;                  // in name order
  std::vector<std::string> names;              // the entries' Logseq names, which cursors anchor on
  std::optional<std::vector<Answer>> answers;  // when names were asked and Logseq listed pages
  std::optional<meta::Warning> unavailable;    // only when Logseq gave no page list

  /// The store's weight: 13 times the bytes of the entries' and answers' compact JSON.
  std::uint64_t weight() const;
};

/// A page of the answer with the alias pages nested under it; the records point into the answer.
struct Record {
  const ListedEntity* page = nullptr;
  std::vector<const ListedEntity*> aliases;  // sorted by name
};

/// The answers for the asked names, and the positions of the records that any of them matched.
struct Named {
  std::vector<Answer> answers;
  std::unordered_set<std::size_t> positions;
};

/// Matches each asked name, trimmed and lower-cased, against the lower-cased names of the
/// records' pages and nested aliases; a name that matches nothing gets close names from all the
/// non-journal `pages`.
Named answer_names(std::span<const std::string> names, std::span<const Record> records,
                   const wire::Pages& pages);

/// What a record must pass to be listed.
struct Filter {
  std::optional<std::string> text;  // lower-cased; an empty text filters nothing
  const std::unordered_set<std::size_t>* named = nullptr;  // when names were asked
  const property::PropertyFilter* property = nullptr;
};

/// Whether the record at `position` (in sorted order) passes every filter.
bool page_filter(const Record& record, std::size_t position, const Filter& filter);

/// Builds the listing of a getAllPages answer (nothing for a null answer) for the call's filters
/// in slices: on a graph of 100 000 pages the whole work takes long enough to hold up every other
/// request of the server, which may run between two slices. The records of the non-journal pages
/// (journal pages take no part at all) are nested in answer order, sorted by their page's name
/// (`order::by_name`, equal names in answer order), then filtered into the listing.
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
  enum class Stage { Link, Nest, Sort, Arrange, Names, Entries, Release, Done };
  struct Nesting;

  void add_entries();

  std::optional<wire::Pages> pages_;
  std::optional<std::vector<std::string>> names_;
  std::optional<property::PropertyFilter> property_;
  std::unique_ptr<Nesting> nesting_;
  std::vector<Record> records_;
  std::vector<std::size_t> order_;  // of the records by name, until they are arranged in it
  std::optional<Named> named_;
  Filter filter_;
  std::size_t next_ = 0;  // the next page to nest, then the next record to list
  Stage stage_ = Stage::Link;
  Listing listing_;
};

/// The listing of a getAllPages answer (nothing for a null answer) for the call's filters, built
/// in one go.
Listing build_listing(std::optional<wire::Pages> pages, const std::optional<std::string>& text,
                      const std::optional<std::vector<std::string>>& names,
                      const std::optional<property::PropertyFilter>& property);

}  // namespace quillmap::tools::find_pages
