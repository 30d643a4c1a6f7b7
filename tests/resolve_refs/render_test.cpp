/*
 * Feeds JSON blocks to Renderer together with hand-built Targets and compares the annotated blocks
 * and the warnings as one compact JSON string. Targets holds the rows that the blocks refer to, so
 * no query runs here. annotate expands the references and embeds of a block, while warnings gather
 * in the renderer and are read with all_warnings after the last block. The final test calls
 * embed_truncation directly, to see its note and warning without the rendering around them.
 */
#include "resolve_refs/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table.hpp"

namespace quillmap::resolve_refs {
namespace {

// Uuids of the fixture, by their last digits.
std::string uuid(int n) {
  // n fills the last group in decimal, padded with zeros to twelve characters, so 50 ends in
  // 000000000050. A 32-bit int needs at most 11 characters, so the padding length cannot go below
  // one.
  std::string tail = std::to_string(n);
  return "65a00000-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
}

// Content is what marks a row as a block. Passing std::nullopt for the page builds a block that
// belongs to no page, reported with "page":null. The row is shared and const, so one row can serve
// both by_uuid and embeds.
Row block(std::string content, std::optional<std::string> page = "Project") {
  wire::TargetRow row;
  row.id = 1;
  row.content = std::move(content);
  if (page) row.page = wire::TargetPage{2, std::nullopt, std::move(page)};
  return std::make_shared<const wire::TargetRow>(std::move(row));
}

// Content stays unset, so the row is rendered as a page. Without an original name the output falls
// back to name, as for "tasks".
Row page(std::optional<std::string> original_name, std::string name) {
  wire::TargetRow row;
  row.id = 3;
  row.name = std::move(name);
  row.original_name = std::move(original_name);
  return std::make_shared<const wire::TargetRow>(std::move(row));
}

// The annotated blocks and the warnings, as compact JSON.
std::string annotated(const Targets& targets, const std::vector<std::string>& blocks,
                      ResolveLimits limits = {}) {
  // One renderer handles all blocks of a call, so that a warning raised by several blocks comes
  // out once. The warnings must be read after the loop, when the last block has been annotated.
  Renderer renderer(targets, limits);
  json::array out;
  for (const std::string& b : blocks) out.push_back(renderer.annotate(json::parse(b, 64).value()));
  json::array warnings;
  for (const meta::Warning& w : renderer.all_warnings()) warnings.push_back(w.to_json());
  return json::write(json::object{{"blocks", std::move(out)}, {"warnings", std::move(warnings)}});
}

// A block embed of uuid(50): the block, five children with four children each.
Targets truncated_embed() {
  Targets targets;
  targets.by_uuid[uuid(50)] = block("Embedded");
  auto& items = targets.embeds[uuid(50)];
  // Entries are in reading order, parent before children, each with its depth below the embedded
  // block. The block itself comes first and counts too: 1 + 5 + 5 * 4 = 26.
  items.push_back({block("Embedded"), 0});
  for (int c = 1; c <= 5; ++c) {
    items.push_back({block("c" + std::to_string(c)), 1});
    for (int g = 1; g <= 4; ++g) {
      items.push_back({block("c" + std::to_string(c) + "." + std::to_string(g)), 2});
    }
  }
  return targets;
}

TEST(Annotate, RewritesContentAndListsEachReference) {
  Targets targets;
  targets.by_uuid[uuid(1)] = block("Target text\nid:: " + uuid(1) + "\n");
  // Inside a block with this same uuid the reference is a cycle at once, even when the letter case
  // of the two uuids differs. A block without a uuid cannot be recognised, so the text is expanded
  // one time and the inner reference becomes the cycle. The page is still reported, but the
  // content is null.
  targets.by_uuid[uuid(2)] = block("Self ((" + uuid(2) + "))", "Home");
  targets.by_uuid[uuid(3)] = page("Alpha Page", "alpha page");
  // A null row stands for a block that was looked up and not found, status "missing". uuid(9) has
  // no entry in by_uuid and is listed in unanswered instead, which gives "unavailable" and a
  // warning.
  targets.by_uuid[uuid(4)] = nullptr;
  // Links 5 to 6 to 7. Starting from 5, block 7 is at level three, past the limit of two, and
  // stays as written; starting from 6 it is at level two and expands to "Too deep". The second
  // input block does both, so it lists 7 once as ok and once as depth_limit, while 6 is listed
  // once although it appears with two different contents.
  targets.by_uuid[uuid(5)] = block("Points on: ((" + uuid(6) + "))");
  targets.by_uuid[uuid(6)] = block("Then: ((" + uuid(7) + "))");
  targets.by_uuid[uuid(7)] = block("Too deep");
  targets.by_uuid[uuid(8)] = block("No page", std::nullopt);
  // A page row without blocks is an existing, empty page: its embed becomes an empty string with
  // status ok.
  targets.pages["empty page"] = PageEntry{{}, page("Empty Page", "empty page")};
  // With neither blocks nor a page row the page counts as missing: the embed stays as written and
  // the name is reported as the text spells it, "Gone".
  targets.pages["gone"] = PageEntry{};
  // The keys of pages are trimmed, lower-case names, so "[[ Tasks ]]" finds this entry. References
  // inside the embedded blocks are resolved as well and listed after the embed.
  targets.pages["tasks"] =
      PageEntry{{block("one ((" + uuid(1) + "))"), block("two")}, page(std::nullopt, "tasks")};
  targets.unanswered.insert("ref:" + uuid(9));
  // Must follow the assignment of uuid(1), because operator[] would otherwise insert a null row
  // and embed that. Depth sets the indent, two spaces per level: "child" gets two and "grandchild"
  // four before the dash, while the block at depth 0 has no bullet.
  targets.embeds[uuid(1)] = {
      {targets.by_uuid[uuid(1)], 0}, {block("child\n"), 1}, {block("grandchild"), 2}};

  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::string expected;
  };
  // The comparison is on strings, so key order counts: newly added resolvedContent and
  // resolvedRefs follow the keys a block already has, and an old resolvedContent is overwritten. A
  // block with no token gets neither key. Uuids in resolvedRefs are in lower case whatever the
  // text used. A token that is not expanded stays as written in resolvedContent and has null
  // content in its entry. Entries are repeats when target, kind and status agree, so a reference
  // and an embed of one block are both listed.
  const Case cases[] = {
      {"not an object and no token stay as they are",
       {R"j(5)j", R"j({"content":"plain [[page]]","uuid":"x"})j", R"j({"content":7})j"},
       R"j({"blocks":[5,{"content":"plain [[page]]","uuid":"x"},{"content":7}],"warnings":[]})j"},
      {"a block reference shows its target's text without the id line",
       {R"j({"uuid":"u","content":"See ((65A00000-0000-4000-8000-000000000001)).","children":[]})j"},
       R"j({"blocks":[{"uuid":"u","content":"See ((65A00000-0000-4000-8000-000000000001)).",)j"
       R"j("children":[],"resolvedContent":"See Target text.","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000001","content":"Target text","page":"Project",)j"
       R"j("status":"ok"}]}],"warnings":[]})j"},
      {"a block referring to itself is a cycle",
       {R"j({"uuid":"65A00000-0000-4000-8000-000000000002","content":"Self ((65a00000-0000-4000-8000-000000000002))"})j"},
       R"j({"blocks":[{"uuid":"65A00000-0000-4000-8000-000000000002","content":"Self )j"
       R"j(((65a00000-0000-4000-8000-000000000002))","resolvedContent":"Self )j"
       R"j(((65a00000-0000-4000-8000-000000000002))","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000002","content":null,"page":"Home","status":)j"
       R"j("cycle"}]}],"warnings":[]})j"},
      {"without a uuid a self reference is expanded once",
       {R"j({"content":"((65a00000-0000-4000-8000-000000000002))"})j"},
       R"j({"blocks":[{"content":"((65a00000-0000-4000-8000-000000000002))","resolvedContent":)j"
       R"j("Self ((65a00000-0000-4000-8000-000000000002))","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000002","content":"Self )j"
       R"j(((65a00000-0000-4000-8000-000000000002))","page":"Home","status":"ok"},{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000002","content":null,"page":"Home","status":)j"
       R"j("cycle"}]}],"warnings":[]})j"},
      {"a page named by its uuid, a missing block, an unanswered one, a block without page",
       {R"j({"content":"((65a00000-0000-4000-8000-000000000003)) ((65a00000-0000-4000-8000-000000000004)) ((65a00000-0000-4000-8000-000000000009)) ((65a00000-0000-4000-8000-000000000008))"})j"},
       R"j({"blocks":[{"content":"((65a00000-0000-4000-8000-000000000003)) )j"
       R"j(((65a00000-0000-4000-8000-000000000004)) ((65a00000-0000-4000-8000-000000000009)) )j"
       R"j(((65a00000-0000-4000-8000-000000000008))","resolvedContent":"Alpha Page )j"
       R"j(((65a00000-0000-4000-8000-000000000004)) ((65a00000-0000-4000-8000-000000000009)) No )j"
       R"j(page","resolvedRefs":[{"uuid":"65a00000-0000-4000-8000-000000000003","content":"Alpha )j"
       R"j(Page","page":"Alpha Page","status":"ok"},{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000004","content":null,"page":null,"status":)j"
       R"j("missing"},{"uuid":"65a00000-0000-4000-8000-000000000009","content":null,"page":null,)j"
       R"j("status":"unavailable"},{"uuid":"65a00000-0000-4000-8000-000000000008","content":"No )j"
       R"j(page","page":null,"status":"ok"}]}],"warnings":[{"code":"refs_unavailable","message":)j"
       R"j("LogSeq returned no answer when looking up 1 reference(s) (possibly no graph open or )j"
       R"j(a re-index in progress), so they were not resolved and are left as written with )j"
       R"j(status \"unavailable\". This does not mean they are missing. Retry in a moment, or )j"
       R"j(call logseq_get_graph to check which graph is open."}]})j"},
      {"a reference three levels down stays as written, counted once",
       {R"j({"content":"((65a00000-0000-4000-8000-000000000005))"})j",
        R"j({"content":"((65a00000-0000-4000-8000-000000000006)) again ((65a00000-0000-4000-8000-000000000005))"})j"},
       R"j({"blocks":[{"content":"((65a00000-0000-4000-8000-000000000005))","resolvedContent":)j"
       R"j("Points on: Then: ((65a00000-0000-4000-8000-000000000007))","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000005","content":"Points on: Then: )j"
       R"j(((65a00000-0000-4000-8000-000000000007))","page":"Project","status":"ok"},{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000006","content":"Then: )j"
       R"j(((65a00000-0000-4000-8000-000000000007))","page":"Project","status":"ok"},{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000007","content":null,"page":null,"status":)j"
       R"j("depth_limit"}]},{"content":"((65a00000-0000-4000-8000-000000000006)) again )j"
       R"j(((65a00000-0000-4000-8000-000000000005))","resolvedContent":"Then: Too deep again )j"
       R"j(Points on: Then: ((65a00000-0000-4000-8000-000000000007))","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000006","content":"Then: Too deep","page":"Project",)j"
       R"j("status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000007","content":"Too deep",)j"
       R"j("page":"Project","status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000005",)j"
       R"j("content":"Points on: Then: ((65a00000-0000-4000-8000-000000000007))","page":)j"
       R"j("Project","status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000007","content":)j"
       R"j(null,"page":null,"status":"depth_limit"}]}],"warnings":[{"code":"refs_depth_limit",)j"
       R"j("message":"1 reference(s) were not followed because they are more than 2 levels deep. )j"
       R"j(They are left as written.","howToFetchAll":"Fetch each ref whose status is )j"
       R"j(\"depth_limit\" with logseq_get_block (its uuid) or logseq_get_page (its page)."}]})j"},
      {"repeats are listed once; a reference and an embed of one block twice",
       {R"j({"content":"((65a00000-0000-4000-8000-000000000001)) ((65a00000-0000-4000-8000-000000000001)) {{embed ((65a00000-0000-4000-8000-000000000001))}}"})j"},
       R"j({"blocks":[{"content":"((65a00000-0000-4000-8000-000000000001)) )j"
       R"j(((65a00000-0000-4000-8000-000000000001)) {{embed )j"
       R"j(((65a00000-0000-4000-8000-000000000001))}}","resolvedContent":"Target text Target )j"
       R"j(text Target text\n  - child\n    - grandchild","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000001","content":"Target text","page":"Project",)j"
       R"j("status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000001","embed":"block",)j"
       R"j("content":"Target text\n  - child\n    - grandchild","page":"Project","status":)j"
       R"j("ok"}]}],"warnings":[]})j"},
      {"page embeds: blocks as a list, an empty page, a page that is not there",
       {R"j({"content":"{{embed [[ Tasks ]]}}|{{embed [[Empty Page]]}}|{{embed [[Gone]]}}"})j"},
       R"j({"blocks":[{"content":"{{embed [[ Tasks ]]}}|{{embed [[Empty Page]]}}|{{embed )j"
       R"j([[Gone]]}}","resolvedContent":"- one Target text\n- two||{{embed [[Gone]]}}",)j"
       R"j("resolvedRefs":[{"embed":"page","content":"- one Target text\n- two","page":"tasks",)j"
       R"j("status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000001","content":"Target )j"
       R"j(text","page":"Project","status":"ok"},{"embed":"page","content":"","page":"Empty )j"
       R"j(Page","status":"ok"},{"embed":"page","content":null,"page":"Gone","status":)j"
       R"j("missing"}]}],"warnings":[]})j"},
      {"annotated children keep their place",
       {R"j({"children":[{"content":"((65a00000-0000-4000-8000-000000000008))","resolvedContent":"old"}],"content":"none","x":1})j"},
       R"j({"blocks":[{"children":[{"content":"((65a00000-0000-4000-8000-000000000008))",)j"
       R"j("resolvedContent":"No page","resolvedRefs":[{"uuid":)j"
       R"j("65a00000-0000-4000-8000-000000000008","content":"No page","page":null,"status":)j"
       R"j("ok"}]}],"content":"none","x":1}],"warnings":[]})j"},
  };
  // annotated builds a new renderer per case, so the warnings of one case cannot reach the next.
  testing::for_each_case(
      cases, [&](const Case& c) { EXPECT_EQ(annotated(targets, c.blocks), c.expected); });
}

TEST(Annotate, CutsEmbedsAndWarnsOncePerEmbed) {
  const Targets targets = truncated_embed();
  const std::string block = R"j({"content":"{{embed ((65a00000-0000-4000-8000-000000000050))}}"})j";
  // Twenty entries are shown: the block, c1 to c3 with four children each (15), then c4 with
  // three. Left out are c4.4, c5 and its four children, 6 of 26. The cut follows list order, so a
  // parent may lose some of its children. Both input blocks carry the note, yet only one warning
  // results, and the status stays ok.
  EXPECT_EQ(
      annotated(targets, {block, block}),
      R"j({"blocks":[{"content":"{{embed ((65a00000-0000-4000-8000-000000000050))}}",)j"
      R"j("resolvedContent":"Embedded\n  - c1\n    - c1.1\n    - c1.2\n    - c1.3\n    - )j"
      R"j(c1.4\n  - c2\n    - c2.1\n    - c2.2\n    - c2.3\n    - c2.4\n  - c3\n    - c3.1\n )j"
      R"j(   - c3.2\n    - c3.3\n    - c3.4\n  - c4\n    - c4.1\n    - c4.2\n    - c4.3\n[... 6 )j"
      R"j(more blocks not shown]","resolvedRefs":[{"uuid":"65a00000-0000-4000-8000-000000000050",)j"
      R"j("embed":"block","content":"Embedded\n  - c1\n    - c1.1\n    - c1.2\n    - c1.3\n    )j"
      R"j(- c1.4\n  - c2\n    - c2.1\n    - c2.2\n    - c2.3\n    - c2.4\n  - c3\n    - c3.1\n  )j"
      R"j(  - c3.2\n    - c3.3\n    - c3.4\n  - c4\n    - c4.1\n    - c4.2\n    - c4.3\n[... 6 )j"
      R"j(more blocks not shown]","page":"Project","status":"ok"}]},{"content":"{{embed )j"
      R"j(((65a00000-0000-4000-8000-000000000050))}}","resolvedContent":"Embedded\n  - c1\n    )j"
      R"j(- c1.1\n    - c1.2\n    - c1.3\n    - c1.4\n  - c2\n    - c2.1\n    - c2.2\n    - )j"
      R"j(c2.3\n    - c2.4\n  - c3\n    - c3.1\n    - c3.2\n    - c3.3\n    - c3.4\n  - c4\n   )j"
      R"j( - c4.1\n    - c4.2\n    - c4.3\n[... 6 more blocks not shown]","resolvedRefs":[{)j"
      R"j("uuid":"65a00000-0000-4000-8000-000000000050","embed":"block","content":"Embedded\n  )j"
      R"j(- c1\n    - c1.1\n    - c1.2\n    - c1.3\n    - c1.4\n  - c2\n    - c2.1\n    - c2.2\n )j"
      R"j(   - c2.3\n    - c2.4\n  - c3\n    - c3.1\n    - c3.2\n    - c3.3\n    - c3.4\n  - )j"
      R"j(c4\n    - c4.1\n    - c4.2\n    - c4.3\n[... 6 more blocks not shown]","page":)j"
      R"j("Project","status":"ok"}]}],"warnings":[{"code":"embed_truncated","message":"Embed )j"
      R"j(of block 65a00000-0000-4000-8000-000000000050 shows 20 of 26 blocks.","howToFetchAll":)j"
      R"j("Call logseq_get_block with uuid \"65a00000-0000-4000-8000-000000000050\" and )j"
      R"j(include_children true."}]})j");
}

TEST(EmbedTruncation, NotesWhatWasLeftOutAndKeepsOneWarningPerEmbed) {
  const Targets targets;
  Renderer renderer(targets, {});
  // The fields are, in order, an identifier, the label used in the warning, the advice on getting
  // the rest and the noun for what is counted. The identifier shows up in neither the note nor the
  // warning.
  const EmbedNote note{"page:big", "page \"Big\"",
                       "Call logseq_get_page with page \"Big\" and detail \"full\".",
                       "top-level blocks"};
  EXPECT_EQ(renderer.embed_truncation(note, 3, 3), "");
  // The number is total minus shown: 5 - 2 = 3.
  EXPECT_EQ(renderer.embed_truncation(note, 2, 5), "\n[... 3 more top-level blocks not shown]");
  EXPECT_EQ(renderer.embed_truncation({"b", "block b", "how", "blocks"}, 1, 2),
            "\n[... 1 more blocks not shown]");
  // The same embed with a new total: the note counts afresh, 4 - 2 = 2, while the stored warning
  // is replaced and keeps its first position, so warnings[0] reads 2 of 4 and not 2 of 5.
  EXPECT_EQ(renderer.embed_truncation(note, 2, 4), "\n[... 2 more top-level blocks not shown]");
  const auto warnings = renderer.all_warnings();
  // Must be fatal, since the checks after it index both entries.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], (meta::Warning{"embed_truncated",
                                        "Embed of page \"Big\" shows 2 of 4 top-level blocks.",
                                        "Call logseq_get_page with page \"Big\" and detail "
                                        "\"full\"."}));
  EXPECT_EQ(warnings[1],
            (meta::Warning{"embed_truncated", "Embed of block b shows 1 of 2 blocks.", "how"}));
}

}  // namespace
}  // namespace quillmap::resolve_refs
