#include "tools/find_blocks/wire.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/whole_answers.hpp"
#include "tools/find_blocks/render.hpp"

namespace quillmap::tools::find_blocks::wire {
namespace {

// A hit's slim members make the very results of the whole hit: a member a slim result shows that
// a search keeping slim hits left out would show here.
TEST(SlimHits, MakeTheSlimResultsOfTheWholeHits) {
  std::vector<std::string_view> texts = {
      R"({"id":9,"uuid":"u","content":"see [[P]] #t","format":"markdown","page":{"id":1,"original-name":"A","name":"a"},"properties":{"status":"x","rating":3},"properties-text-values":{"status":"x"},"marker":"TODO","resolvedContent":"r","resolvedRefs":[{"id":2}],"ancestors":[{"content":"up"}],"childrenTruncated":true,"children":[{"uuid":"c","content":"child","left":{"id":9},"children":[]}],"refs":[{"id":3}]})",
      R"({"uuid":"v","page":{"id":2,"name":"b"},"parent":{"id":4}})",
      R"({"id":7})",
      // Members of every kind: floats, numbers past 18 digits, escapes, deep nesting.
      R"({"uuid":"f","content":"x","properties":{"rating":2.5,"n":-0.5,"e":1e+300}})",
      R"({"uuid":"l","content":"y","properties":{"big":12345678901234567890,"neg":-123456789012345678}})",
      R"({"uuid":"c","content":"a\u0001b\u001fc","marker":"\u0007"})",
      R"({"uuid":"e","content":"q\"b\\s\n\t\b\f\r é ✓","properties":{"k\"ey":"v\\"}})",
  };
  std::string deep = R"({"uuid":"d","properties":{"p":)";
  for (int i = 0; i < 70; ++i) deep += "[";
  for (int i = 0; i < 70; ++i) deep += "]";
  deep += "}}";
  texts.push_back(deep);
  const json::array whole = json::read_written(texts);
  json::array slim;
  for (const json::value& block : whole) {
    slim.push_back(testing::whole_answers::slim_members(block.get_object()));
  }
  const HitContext context{json::object{{"id", 1}, {"name", "a"}}, {}, {}};
  for (std::size_t i = 0; i < whole.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    // The slim members are the whole hit's, in its order.
    json::object members;
    for (const auto& member : whole[i].get_object()) {
      for (const std::string_view key :
           {"uuid", "content", "page", "properties", "marker", "resolvedContent", "resolvedRefs",
            "ancestors", "children", "childrenTruncated"}) {
        if (member.key() == key) members.emplace(key, member.value());
      }
    }
    EXPECT_EQ(json::write(slim[i]), json::write(members));
    EXPECT_EQ(json::write(slim_result(slim[i].get_object(), context)),
              json::write(slim_result(whole[i].get_object(), context)));
    EXPECT_EQ(json::write(slim_result(slim[i].get_object(), std::nullopt)),
              json::write(slim_result(whole[i].get_object(), std::nullopt)));
  }
  // A context is looked up by the hit's page and shows its content.
  EXPECT_EQ(json::write(slim[0].at("page")), json::write(whole[0].at("page")));
  EXPECT_EQ(json::write(slim[0].at("content")), json::write(whole[0].at("content")));
}

}  // namespace
}  // namespace quillmap::tools::find_blocks::wire
