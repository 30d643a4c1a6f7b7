// The one Datalog query of a block search, written from its scoped filters. Page and link scopes
// are grounded entity ids in the text; days, the property and the text pattern travel as inputs,
// never spliced into the text.
#pragma once

#include "edn.hpp"
#include "tools/find_blocks/filters.hpp"

namespace quillmap::tools::find_blocks::queries {

/// Every block that meets all the filters, each pulled whole with its page's id and names.
/// Filters always hold at least one data pattern, since a call without a filter is refused.
edn::Query find_blocks(const Filters& filters);

/// Every attribute of the pages with these ids (the pages of one result page's hits).
edn::Query pages(std::span<const std::uint64_t> ids);

}  // namespace quillmap::tools::find_blocks::queries
