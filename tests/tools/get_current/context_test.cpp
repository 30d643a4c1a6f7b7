/*
 * Tests how the answer about the open page, the focused block and the selected blocks is put
 * together and kept within 30000 characters. JSON fixtures become a Current, classify sorts it,
 * names_to_look_up splits the page names into those already known and those still to ask for, and
 * build_context joins the parts with the names found. The size tests skip those steps: they fill a
 * CurrentContext by hand and pass it to fit_to_budget. Query results are supplied as data, so no
 * Logseq is contacted.
 */
#include "tools/get_current/context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::tools::get_current {
namespace {

json::value parse(const std::string& text) {
  return json::parse(text, 64).value();
}

// Empty text stands for nothing being open or focused. The JSON text null would be a different
// input, since it parses to a value.
std::optional<json::value> maybe(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return parse(text);
}

Current current_of(const std::string& page, const std::string& block,
                   const std::string& selection) {
  Current current{maybe(page), maybe(block), std::nullopt};
  if (!selection.empty()) {
    // The list is held in a local because the parsed value is a temporary, gone after this
    // statement. An empty selection text leaves the member unset, while "[]" sets it to an empty
    // list; the cases use both.
    const json::array list = parse(selection).as_array();
    current.selection.emplace(list.begin(), list.end());
  }
  return current;
}

const std::string kPage = R"({"id":14,"name":"project atlas","originalName":"Project Atlas"})";
const std::string kNamesMissing =
    "LogSeq returned no answer when looking up the pages of the focused or selected blocks "
    "(possibly no graph open or a re-index in progress), so their page names are missing";
// Kept apart from the first half because the message gains a clause between the two when no page
// is open.
const std::string kNamesTail =
    ". This does not mean no page is open. Retry in a moment, or call logseq_get_graph to check "
    "which graph is open.";

TEST(GetCurrentContext, BuildsTheAnswerFromWhatIsOpen) {
  struct Case {
    const char* name;
    std::string page, block, selection;
    PageNames names;       // what the page-name query found, besides the open page
    bool names_available;  // false: it got no answer
    std::string expected;
  };
  // The page text of a case may also be a block in view: with a uuid and "page":{"id":14} it
  // becomes the focused block, and the page name is looked up by id 14. A block being edited takes
  // its place, and when that block's page 15 has no name, the answer has a null page and no
  // pageName. The lower-case name is derived from the queried one, Ä included.
  const Case cases[] = {
      {"nothing open",
       "",
       "",
       "",
       {},
       true,
       R"({"message":"No page is open in LogSeq (for example the All Pages view is showing).","page":null})"},
      {"a page alone",
       kPage,
       "",
       "",
       {},
       true,
       R"({"page":{"name":"project atlas","originalName":"Project Atlas"}})"},
      {"a block in view named by the query",
       R"({"id":30,"uuid":"b","content":"Goals","page":{"id":14}})",
       "",
       "",
       {{14, "Project Ätlas"}},
       true,
       R"({"page":{"name":"project ätlas","originalName":"Project Ätlas"},"focusedBlock":{"uuid":"b","content":"Goals","pageName":"Project Ätlas"}})"},
      {"the edited block wins over the block in view, a page it cannot name",
       R"({"id":30,"uuid":"b","content":"Goals","page":{"id":14}})",
       R"({"id":31,"uuid":"c","content":"Edit","page":{"id":15}})",
       "",
       {{14, "Atlas"}},
       true,
       R"({"message":"No page is open in LogSeq (for example the All Pages view is showing).","page":null,"focusedBlock":{"uuid":"c","content":"Edit"}})"},
      {"an empty selection is left out, uuid pairs of children dropped",
       kPage,
       R"({"id":31,"uuid":"c","content":"Edit","page":{"id":14},"children":[["uuid","d"],"e"]})",
       "[]",
       {},
       true,
       R"({"page":{"name":"project atlas","originalName":"Project Atlas"},"focusedBlock":{"uuid":"c","content":"Edit","pageName":"Project Atlas"}})"},
      {"fetched children kept in the slim block",
       kPage,
       R"({"id":31,"uuid":"c","content":"Edit","page":{"id":14},"children":[{"id":32,"uuid":"d","content":"Kid","children":[["uuid","x"]]},["uuid","e"]]})",
       "",
       {},
       true,
       R"({"page":{"name":"project atlas","originalName":"Project Atlas"},"focusedBlock":{"uuid":"c","content":"Edit","pageName":"Project Atlas","children":[{"uuid":"d","content":"Kid"}]}})"},
      {"names unavailable while a page is open",
       kPage,
       "",
       R"([{"id":40,"uuid":"s","content":"Sel","page":{"id":99}}])",
       {},
       false,
       R"({"hasMore":false,"warnings":[{"code":"page_names_unavailable","message":")" +
           kNamesMissing + kNamesTail +
           R"("}],"page":{"name":"project atlas","originalName":"Project Atlas"},"selectedBlocks":[{"uuid":"s","content":"Sel"}]})"},
      {"names unavailable and no page open",
       "",
       "",
       R"([{"id":40,"uuid":"s","content":"Sel","page":{"id":99}}])",
       {},
       false,
       R"({"hasMore":false,"warnings":[{"code":"page_names_unavailable","message":")" +
           kNamesMissing + " and the open page could not be determined" + kNamesTail +
           R"("}],"page":null,"selectedBlocks":[{"uuid":"s","content":"Sel"}]})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const Current current = current_of(c.page, c.block, c.selection);
    const Classified classified = classify(current);
    // The open page's own name is in the map before the query's names are added, so cases with
    // kPage can leave names empty and still get a pageName.
    PageNames names = names_to_look_up(classified).names;
    names.insert(c.names.begin(), c.names.end());
    const CurrentContext context = build_context(classified, names, c.names_available);
    EXPECT_EQ(json::write(context.into_value()), c.expected);
  });
}

TEST(GetCurrentContext, AsksOnlyForThePagesTheOpenPageDoesNotName) {
  const Current current = current_of(
      kPage, R"({"id":31,"uuid":"c","content":"x","page":{"id":14}})",
      R"([{"id":1,"uuid":"a","page":{"db/id":20}},{"id":2,"uuid":"b","page":{"id":14}},)"
      R"({"id":3,"uuid":"d","page":{"id":20}},{"id":4,"uuid":"e"},{"id":5,"uuid":"f","page":{"id":-3}}])");
  // Page 14 is the open one, so its name is known at once. Page 20 is asked for once although two
  // blocks lie on it, one of them giving the id as "db/id". The block without a page adds nothing,
  // a negative id is passed on, and the ids keep the order in which they first appear.
  const NameLookup lookup = names_to_look_up(classify(current));
  EXPECT_EQ(lookup.names, (PageNames{{14, "Project Atlas"}}));
  EXPECT_EQ(lookup.missing, (std::vector<std::int64_t>{20, -3}));
  EXPECT_TRUE(names_to_look_up(classify(current_of("", "", ""))).missing.empty());
}

// The cases take as a block an object with a string uuid, a page member and no name. A null page
// still counts as a member.
TEST(GetCurrentContext, TellsABlockInPlaceOfAPage) {
  EXPECT_TRUE(is_block_entity(parse(R"({"uuid":"b","page":null})")));
  EXPECT_FALSE(is_block_entity(parse(R"({"uuid":"b","page":{"id":1},"name":"x"})")));
  EXPECT_FALSE(is_block_entity(parse(R"({"uuid":5,"page":{"id":1}})")));
  EXPECT_FALSE(is_block_entity(parse(R"({"uuid":"b"})")));
  EXPECT_FALSE(is_block_entity(parse(R"(["uuid","b"])")));
}

// A selection of `count` blocks of `chars` characters each, on a page that is open.
CurrentContext selection_of(std::size_t count, std::size_t chars) {
  CurrentContext context;
  context.page = json::object{{"name", "p"}, {"originalName", "P"}};
  std::vector<json::value> blocks;
  for (std::size_t i = 0; i < count; ++i) {
    blocks.emplace_back(
        json::object{{"uuid", std::to_string(i)}, {"content", std::string(chars, 'x')}});
  }
  context.selected_blocks = std::move(blocks);
  return context;
}

std::size_t size_of(const CurrentContext& context) {
  return text::count_chars(json::write(context.into_value()));
}

TEST(GetCurrentContext, CutsTheSelectionToTheBudgetFromItsEnd) {
  struct Case {
    const char* name;
    std::size_t count, chars;
    std::optional<std::size_t> kept;  // none: unchanged
    bool even_those;
  };
  // A block costs its text plus about 26 characters of JSON around it. 29 blocks of 1000 come to
  // just under 30000 by themselves, but the truncation warning has to fit as well and pushes them
  // over, so 28 are kept. A lone block has nothing after it to drop, so it passes unchanged,
  // without a warning, even at 40000.
  const Case cases[] = {
      {"all fit", 20, 1000, std::nullopt, false},
      {"one block over the budget is never cut", 1, 40000, std::nullopt, false},
      {"two over the budget keep one", 2, 20000, 1, false},
      {"the first alone over the budget", 5, 40000, 1, true},
      {"the largest count that fits", 100, 1000, 28, false},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const CurrentContext context = selection_of(c.count, c.chars);
    const CurrentContext fitted = fit_to_budget(context);
    if (!c.kept) {
      EXPECT_EQ(json::write(fitted.into_value()), json::write(context.into_value()));
      return;
    }
    ASSERT_EQ(fitted.selected_blocks->size(), *c.kept);
    // One block is the floor and may itself exceed the budget, so the size is checked only above
    // that. There the result must fit and one block more must not, which shows the count is the
    // largest possible.
    if (!c.even_those && *c.kept > 1) {
      EXPECT_LE(size_of(fitted), 30000u);
      EXPECT_GT(rendered_size(context, *c.kept + 1), 30000u);
    }
    const std::string expected =
        "Showing " + std::to_string(*c.kept) + " of " + std::to_string(c.count) +
        " selected blocks: the result was cut to fit 30000 characters, since a larger one may be "
        "saved to a file by the host instead of shown." +
        (c.even_those ? " Even those are over that size, whether from the entry or from the "
                        "result around it: an entry is never cut inside its text."
                      : "") +
        " The last blocks of the selection are left out. A selection can't be paged and no "
        "parameter raises this limit: select fewer blocks, or read the page with "
        "logseq_get_page and detail \"full\".";
    ASSERT_TRUE(fitted.warnings.has_value());
    ASSERT_EQ(fitted.warnings->size(), 1u);
    EXPECT_EQ(fitted.warnings->back().code, "result_size_truncated");
    EXPECT_EQ(fitted.warnings->back().message, expected);
    EXPECT_FALSE(fitted.warnings->back().how_to_fetch_all.has_value());
    const json::object value = fitted.into_value();
    std::vector<std::string> keys;
    for (const auto& member : value) keys.emplace_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"hasMore", "warnings", "page", "selectedBlocks"}));
    // hasMore stays false although blocks were left out, because there is no further page of a
    // selection to ask for.
    EXPECT_EQ(value.at("hasMore"), json::value(false));
  });
}

TEST(GetCurrentContext, AResultOfExactlyTheBudgetFits) {
  // Grow the last block until the whole result is 30000 characters, then one more.
  CurrentContext context = selection_of(3, 9000);
  const std::size_t base = size_of(context);
  // A reference into the context, so assigning to it changes what the later calls measure.
  auto& last = context.selected_blocks->back().as_object()["content"];
  // The three blocks first write to 27137 characters, so the last one grows by 2863 to 11863. An x
  // takes one character in JSON, so text and result grow together.
  last = std::string(9000 + (30000 - base), 'x');
  ASSERT_EQ(size_of(context), 30000u);
  EXPECT_EQ(fit_to_budget(context).selected_blocks->size(), 3u);
  last = std::string(9000 + (30000 - base) + 1, 'x');
  EXPECT_EQ(fit_to_budget(context).selected_blocks->size(), 2u);
}

}  // namespace
}  // namespace quillmap::tools::get_current
