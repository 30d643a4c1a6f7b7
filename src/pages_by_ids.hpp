// The Datalog query that pulls whole pages by their entity ids.
#pragma once

#include <cstdint>
#include <span>

#include "edn.hpp"

namespace quillmap::pages_by_ids {

/// Every listed id that is a page (has a name), pulled with all its attributes, one page per
/// row; the ids are written into the text and there are no inputs. Ids of other entities give no
/// row, and an empty list asks for nothing.
edn::Query pages_by_ids(std::span<const std::uint64_t> ids);

}  // namespace quillmap::pages_by_ids
