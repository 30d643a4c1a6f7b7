// Standard input cut into the session's input events, however its bytes are split by the reads
// that bring them: lines end at a line feed (a carriage return before it is dropped), a last line
// without one still counts, and a line longer than kMaxLineBytes is dropped with a notice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mcp/input.hpp"

namespace quillmap::mcp {

class LineSplitter {
 public:
  /// Appends to `out` the events that `bytes`, the next bytes of the input, complete.
  void feed(std::string_view bytes, std::vector<InputEvent>& out);
  /// The input has ended: appends the last line, if one was left open, and EndOfInput.
  void finish(std::vector<InputEvent>& out);

 private:
  std::string line_;
  bool oversized_ = false;  // the open line passed the limit; its bytes are dropped
};

}  // namespace quillmap::mcp
