/*
 * Pins the exact JSON text of errors: the code, then the message with its quotes escaped, then a
 * data member that is left out when there is none.
 */
#include "mcp_error.hpp"

#include <gtest/gtest.h>

namespace quillmap::mcp_error {
namespace {

TEST(McpError, CodeAndMessageWithoutData) {
  EXPECT_EQ(json::write(mcp_error(-32602, "\"Tea\" matches 2 pages").to_json()),
            R"({"code":-32602,"message":"\"Tea\" matches 2 pages"})");
}

TEST(ResourceNotFound, CarriesTheUri) {
  EXPECT_EQ(json::write(resource_not_found("No page \"x\".", "logseq://page/x%20y").to_json()),
            R"({"code":-32002,"message":"No page \"x\".","data":{"uri":"logseq://page/x%20y"}})");
}

}  // namespace
}  // namespace quillmap::mcp_error
