// Table-driven tests: one array of cases per behaviour, each run under its own trace so a
// failure names the case.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quillmap::testing {

/// Runs `check` on every case of `cases` (anything with a `name` member) under SCOPED_TRACE.
template <class Cases, class Check>
void for_each_case(const Cases& cases, Check check) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    check(c);
  }
}

}  // namespace quillmap::testing
