#include "pages_by_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resolve/mod.hpp"
#include "support/logseq.hpp"

namespace quillmap::pages_by_ids {
namespace {

TEST(PagesByIds, WritesTheIdsIntoTheText) {
  const std::vector<std::uint64_t> ids = {5, 7};
  const edn::Query query = pages_by_ids(ids);
  // The ground clause binds ?p to the ids in turn, and the :block/name clause then drops those
  // that are not pages. As the ids are in the text, the query needs no inputs.
  EXPECT_EQ(query.text, "[:find (pull ?p [*]) :where [(ground [5 7]) [?p ...]] [?p :block/name]]");
  EXPECT_TRUE(query.inputs.empty());
  EXPECT_EQ(pages_by_ids({}).text,
            "[:find (pull ?p [*]) :where [(ground []) [?p ...]] [?p :block/name]]");
}

class PagesByIdsOnSampleGraph : public testing::StandinSuite {};

TEST_F(PagesByIdsOnSampleGraph, PullsOnlyThePagesAmongTheIds) {
  const auto client = testing::client_for(standin());
  std::vector<std::uint64_t> ids;
  for (const char* name : {"Project Atlas", "Books"}) {
    auto page = testing::run(resolve::resolve_page_name(client, name));
    ASSERT_TRUE(page.ok()) << name;
    ids.push_back(static_cast<std::uint64_t>(*page->page.entity_id()));
  }
  // A block's id among them gives no row.
  auto block = testing::run(resolve::query_rows(
      client,
      {"[:find ?b . :where [?b :block/uuid #uuid \"65a00000-0000-4000-8000-000000000001\"]]", {}}));
  ASSERT_TRUE(block.ok());
  ids.push_back(block->to_number<std::uint64_t>());

  auto answer = testing::run(resolve::query_rows(client, pages_by_ids(ids)));
  ASSERT_TRUE(answer.ok());
  auto rows = resolve::wire::page_rows(answer.value());
  // The rows come as an optional inside a result, so both are checked before the double
  // dereference below.
  ASSERT_TRUE(rows.ok() && rows->has_value());
  std::vector<std::string> names;
  for (const auto& row : **rows) names.push_back(row.display_name());
  // The query asks for no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Books", "Project Atlas"}));

  // Without ids the query is still well formed and gives an empty list, not an error.
  auto none = testing::run(resolve::query_rows(client, pages_by_ids({})));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(json::write(none.value()), "[]");
}

}  // namespace
}  // namespace quillmap::pages_by_ids
