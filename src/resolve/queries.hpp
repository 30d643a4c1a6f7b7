// The Datalog queries of graph resolution. Each builder is a pure function of its arguments:
// names and dates go into the inputs, never into the text, so no name can change what a query
// asks; only entity ids, which are numbers, are written into the text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edn.hpp"

namespace quillmap::resolve::queries {

/// The pages a lower-cased name may mean, each with how it matched: "name" (its name is the
/// name), "alias" (it declares the page of that name as an alias) and, when a journal day is
/// given, "journal-date" (it is the named page of that day).
edn::Query resolve_page(std::string_view lowered_name, std::optional<edn::JournalDay> day);

/// The pages of a namespace whose lower-case name ends with "/" and the lower-cased name.
edn::Query namespace_leaf_pages(std::string_view lowered_name);

/// For each page id, the pages one or two alias links away from it in either direction, as rows
/// of the start id and the page. The list must not be empty.
edn::Query alias_sets(std::span<const std::uint64_t> page_ids);

/// The pages that the names stand for, by name or by alias, as rows of the page, how it matched
/// and the name. The list must not be empty.
edn::Query link_targets(std::span<const std::string> names);

/// The blocks that refer to any of the pages (through their path refs) and lie on none of them,
/// each pulled whole with its page's id, names and journal day. The list must not be empty.
edn::Query linked_references_of_pages(std::span<const std::uint64_t> page_ids);

}  // namespace quillmap::resolve::queries
