/*
 * Checks the Markdown written for a topic context: the wording of counts, and the sections made
 * from JSON contexts, from a bare page name to a journal with references. Outputs are compared
 * whole, so section order, blank lines and the final newline count too.
 */
#include "markdown_context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::markdown_context {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

TEST(CountText, ShownOfTotalOnlyWhenFewerAreShown) {
  EXPECT_EQ(count_text(50, 120), "50 of 120");
  EXPECT_EQ(count_text(50, 50), "50");
  // An unknown total reads the same as one that is fully shown.
  EXPECT_EQ(count_text(50, std::nullopt), "50");
}

TEST(RenderTopicContext, WritesEachSectionInItsPlace) {
  struct Case {
    const char* name;
    const char* context;
    std::uint64_t level;
    bool snippets;
    const char* expected;
  };
  // In the journal row the blocks come in reverse: 10 has its parent 7 on the left and 11 has 10,
  // so "first" is written first. Two blocks given against a total of 3 make "2 of 3". References
  // r1 and r3 are gathered under [[a]] although one from [[b]] lies between them, and the child
  // "hidden" is left out.
  const Case cases[] = {
      {"only a page", R"({"page":"Tea"})", 1, false, "# Tea\n\n(this page has no blocks)\n"},
      {"a journal with blocks, related pages and references",
       R"({"page":"x","resolvedFrom":{"name":"x","matchedBy":"alias","resolvedTo":"jan"},)"
       R"("mainPage":{"id":7,"original-name":"Jan 5th, 2024","properties":{"type":"day"}},)"
       R"("temporalContext":{"isJournal":true,"date":20240105.0},)"
       R"("directBlocks":[{"id":11,"uuid":"b","content":"second","left":{"id":10},"parent":{"id":7},"page":{"id":7}},)"
       R"({"id":10,"uuid":"a","content":"first","left":{"id":7},"parent":{"id":7}}],)"
       R"("totals":{"blocks":3,"relatedPages":2,"references":3},)"
       R"("relatedPages":[{"page":{"id":2,"name":"a"},"relationshipType":"inbound"},{"page":{"name":"b"},"relationshipType":"outbound"}],)"
       R"("references":[{"sourcePage":{"id":2,"name":"a"},"block":{"uuid":"r1","content":"one [[Jan 5th, 2024]]","children":[{"content":"hidden"}]}},)"
       R"({"sourcePage":{"name":"b"},"block":{"uuid":"r2","content":"two"}},)"
       R"({"sourcePage":{"id":2,"name":"a"},"block":{"uuid":"r3","content":"three"}}]})",
       1, false,
       "# Jan 5th, 2024\n\n(resolved from \"x\", matched by alias)\n\nJournal: 20240105\n\ntype:: "
       "day\n\n"
       "## Blocks (2 of 3)\n\n- first\n- second\n\n## Related pages (2)\n\n[[a]], [[b]] "
       "(outbound)\n\n"
       "## References (3)\n\n### [[a]]\n\n- one [[Jan 5th, 2024]]\n- three\n\n### [[b]]\n\n- "
       "two\n"},
      {"snippet lines at level 6",
       R"({"mainPage":{"name":"p","id":1},"directBlocks":[{"id":2,"uuid":"u","content":"a\nb"}],)"
       R"("references":[{"sourcePage":{"id":3,"name":"q"},"block":{"uuid":"v","content":"c"}}]})",
       6, true,
       "###### p\n\n###### Blocks (1)\n\n- a ((u))\n\n###### References (1)\n\n###### [[q]]\n\n- c "
       "((v))\n"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // Headings go one deeper for sections and two for reference sources, but stop at six marks, as
    // the level 6 row shows. With snippets on, "a\nb" shrinks to its first line, followed by the
    // block's uuid.
    EXPECT_EQ(render_topic_context(parse(c.context), c.level, c.snippets), c.expected);
  });
}

}  // namespace
}  // namespace quillmap::markdown_context
