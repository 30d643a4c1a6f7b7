// Cursor tokens as a client passes them back. First byte "a": the rest is the token. "b": the
// rest is what a token holds, and the target writes it as a token first, so that the fuzzer
// reaches the reading of the content without having to find base64url. Every token gets a
// cursor or the cursor's invalid-parameter error; a cursor that decodes encodes to a token that
// decodes to the same cursor, and the tree-paged tools read the same token alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cursor.hpp"
#include "errors.hpp"
#include "support.hpp"
#include "tree_paging.hpp"

namespace quillmap::fuzz {
namespace {

constexpr std::string_view kTool = "logseq_get_page";

void check_cursor_error(const errors::ToolError& error) {
  const auto* invalid = std::get_if<errors::ToolError::InvalidParameter>(&error.kind);
  check(invalid != nullptr && invalid->parameter == "cursor",
        "a bad cursor is an invalid cursor parameter", error.text());
  check_client_text(error.text(), "a cursor error has a text");
}

void read_token(std::string_view token) {
  const auto cursor = cursor::decode(token, kTool);
  const auto resume = tree_paging::Resume::read(token, kTool);
  if (!cursor.ok()) {
    check_cursor_error(cursor.error());
    check(!resume.ok(), "what cursors refuse, tree paging refuses");
    return;
  }
  const std::string again = cursor::encode(*cursor);
  const auto reread = cursor::decode(again, kTool);
  check(reread.ok(), "an encoded cursor decodes", again);
  check(*reread == *cursor, "an encoded cursor decodes to itself", again);
  check(cursor::encode(*reread) == again, "encoding is stable", again);

  const auto* index = std::get_if<cursor::Position::Index>(&cursor->position.kind);
  check(resume.ok() == (index != nullptr), "tree paging reads exactly the cursors of one index");
  if (resume.ok()) {
    check(resume->cursor == *cursor && resume->at == index->at && resume->token == token,
          "tree paging reads the cursor as it is");
  } else {
    check_cursor_error(resume.error());
  }
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap::fuzz;
  const auto [mode, rest] = choose(as_text(data, size), 2);
  if (mode == 0) {
    read_token(rest);
  } else {
    read_token(quillmap::cursor::base64url_encode(rest));
  }
  return 0;
}
