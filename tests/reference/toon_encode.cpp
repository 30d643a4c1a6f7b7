// Test helper for the TOON agreement test: reads one JSON text per line from standard input and
// writes, per line, the TOON text as a JSON string, or {"error": text} when encoding fails or
// the line is no JSON. One process serves a whole table of values.
#include <iostream>
#include <string>

#include "json.hpp"
#include "toon.hpp"

int main() {
  using namespace quillmap;
  std::ios::sync_with_stdio(false);
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    out.clear();
    auto value = json::parse(line, 512);
    if (!value) {
      out = "{\"error\":" + json::quote(value.error().message) + "}";
    } else if (auto text = toon::encode(*value)) {
      json::append_quoted(out, *text);
    } else {
      out = "{\"error\":" + json::quote(text.error().text()) + "}";
    }
    out += '\n';
    std::cout << out;
  }
  std::cout.flush();
  return 0;
}
