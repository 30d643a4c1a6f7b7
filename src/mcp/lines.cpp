#include "mcp/lines.hpp"

#include <cstring>
#include <utility>

namespace quillmap::mcp {
namespace {

// Gives back the memory of an over-long line at once. (Swapping with an empty string does the
// same, but g++ -O2 then warns of a copy into the small-string buffer that cannot happen.)
void release(std::string& line) {
  line.clear();
  line.shrink_to_fit();
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, std::vector<InputEvent>& out) {
  while (!bytes.empty()) {
    const char* nl = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - bytes.data()) : bytes.size();
    if (!oversized_) {
      line_.append(bytes.data(), end);
      if (line_.size() > kMaxLineBytes + 1) {  // + 1: room for a carriage return
        oversized_ = true;
        release(line_);
      }
    }
    if (!nl) return;
    bytes.remove_prefix(end + 1);
    if (oversized_) {
      oversized_ = false;
      out.emplace_back(OversizedLine{});
      continue;
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > kMaxLineBytes) {
      release(line_);
      out.emplace_back(OversizedLine{});
      continue;
    }
    out.emplace_back(InputLine{std::exchange(line_, {})});
  }
}

void LineSplitter::finish(std::vector<InputEvent>& out) {
  if (oversized_) {
    oversized_ = false;
    out.emplace_back(OversizedLine{});
  } else if (!line_.empty()) {
    out.emplace_back(InputLine{std::exchange(line_, {})});
  }
  out.emplace_back(EndOfInput{});
}

}  // namespace quillmap::mcp
