// The warning for a result cut to the result budget where no cursor continues it: the current
// selection, the resolved references of a link check, the entries of a context exploration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "meta.hpp"

namespace quillmap::truncation {

/// What the size warning is told about a result cut to the budget.
struct SizeCut {
  std::optional<std::string> how_to_fetch_all;
  std::string unit;          // what the entries are called, in the plural
  std::string note;          // a further sentence; may be empty
  std::uint64_t listed = 0;  // entries kept
  std::uint64_t total = 0;   // entries there were
  bool over_budget = false;  // even the entries kept are over the budget by themselves
};

/// "Showing <listed> of <total> <unit>: the result was cut to fit ...", code
/// "result_size_truncated".
meta::Warning size_truncation_warning(const SizeCut& cut);

}  // namespace quillmap::truncation
