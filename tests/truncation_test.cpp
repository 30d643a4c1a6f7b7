/*
 * Checks, by comparing whole warnings, that a size cut yields the exact code, message and optional
 * hint, so any change of wording fails.
 */
#include "truncation.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::truncation {
namespace {

TEST(SizeTruncationWarning, PlainCountsAndOptionalSentences) {
  // Starts with a colon and ends with a full stop, so it joins straight onto the counted noun, and
  // each optional sentence after it brings its own leading blank.
  const std::string budget =
      ": the result was cut to fit 30000 characters, since a larger one may be saved to a file "
      "by the host instead of shown.";
  struct Case {
    const char* name;
    SizeCut cut;
    meta::Warning expected;
  };
  // An empty note must add nothing, not even a trailing blank; with the flag true, the over-size
  // sentence comes before the note.
  const Case cases[] = {
      {"plain",
       {std::nullopt, "selected blocks", "", 3, 10, false},
       {"result_size_truncated", "Showing 3 of 10 selected blocks" + budget, std::nullopt}},
      {"over budget, note and a way to fetch all",
       {"Read them one by one.", "resolved refs", "Some are left out.", 1, 4, true},
       {"result_size_truncated",
        "Showing 1 of 4 resolved refs" + budget +
            " Even those are over that size, whether from the entry or from the result around "
            "it: an entry is never cut inside its text. Some are left out.",
        "Read them one by one."}},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(size_truncation_warning(c.cut), c.expected); });
}

}  // namespace
}  // namespace quillmap::truncation
