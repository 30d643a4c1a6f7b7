/*
 * Pins the schemas of the two format parameters as written text, so the order of members and of
 * enum words counts too.
 */
#include "output_format.hpp"

#include <gtest/gtest.h>

#include "json.hpp"

namespace quillmap::output_format {
namespace {

TEST(OutputFormatSchemas, HoldTheTypeThenTheWordsAndNothingElse) {
  EXPECT_EQ(json::write(output_format_schema()), R"({"type":"string","enum":["json","markdown"]})");
  EXPECT_EQ(json::write(list_format_schema()), R"({"type":"string","enum":["json","toon"]})");
}

}  // namespace
}  // namespace quillmap::output_format
