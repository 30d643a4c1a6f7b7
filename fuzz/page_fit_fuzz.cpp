// How the tree-paged tools fit a page of a block tree to the result budget. The first byte picks
// the reading: "a" a page as Markdown without tips, "b" with tips, "c" a block with its children
// as Markdown, "d" a page as JSON with tips, "e" a block as JSON. The rest describes the tree,
// one line each:
//
//   =key:value     a page property (with the key "title" the page's name, with "from" the name
//                  it was resolved from, with "warn" a warning of the read, with "root" the
//                  block root's content)
//   TABS MARKS content   a block, as deep as its tabs (at most one deeper than the block before)
//
// where MARKS, up to the first space, are any of "-" (nothing), "*" ("preBlock?": true), "%"
// ("pre-block?": true), "^" (an "ancestors" member of its own), "~" (a "resolvedContent" that
// differs from the content), "#" (no uuid) and "!" (not an object but a number). In the
// content "\n" is a line feed and "{N}" repeats the character before it N times, so that a
// short input reaches the budget. What must hold: every page of the read, from the first to
// the last, shows the blocks that rendering each candidate page and counting its characters
// would show, and the size measured for it is the size of its text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "paging.hpp"
#include "support.hpp"
#include "text.hpp"
#include "tools/get_block/mod.hpp"
#include "tools/get_page/mod.hpp"
#include "tree_paging.hpp"

namespace quillmap::fuzz {
namespace {

// Enough for a few pages of the budget, few enough for quick runs.
constexpr std::size_t kMaxChars = 4 * 30000;
constexpr std::size_t kMaxRepeat = 40000;
constexpr std::size_t kMaxPages = 12;

struct Reading {
  bool block = false;
  bool markdown = false;
  bool tips = false;
};

constexpr Reading kReadings[] = {
    {false, true, false}, {false, true, true},  {true, true, false},
    {false, false, true}, {true, false, false},
};

// The content of a line: "\n" a line feed, "{N}" the character before it N more times, as far
// as `budget` allows.
std::string content_of(std::string_view raw, std::size_t& budget) {
  const std::string text = text::from_bytes_lossy(raw);
  std::string out;
  std::string last;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\\n") == 0) {
      last = "\n";
      out += last;
      i += 2;
      continue;
    }
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      const std::string_view digits = close == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(text).substr(i + 1, close - i - 1);
      if (!digits.empty() && digits.size() <= 6 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::size_t times =
            std::min<std::size_t>(std::stoul(std::string(digits)), kMaxRepeat);
        for (std::size_t n = 0; n < times && budget > 0 && !last.empty(); ++n, --budget) {
          out += last;
        }
        i = close + 1;
        continue;
      }
    }
    std::size_t at = i;
    text::next_code_point(text, at);
    last = text.substr(i, at - i);
    out += last;
    i = at;
  }
  return out;
}

// The tree the lines describe: a page, or a block root with the lines' blocks below it.
json::object tree_of(std::string_view description, bool block_root) {
  json::object root;
  json::object properties;
  json::array warnings;
  std::optional<std::string> root_content;
  // The open blocks, outermost first: each holds the children of the next.
  std::vector<json::array> open(1);
  std::vector<json::object> holders;
  std::size_t budget = kMaxChars;
  int next_uuid = 0;
  const auto close_to = [&](std::size_t depth) {
    while (holders.size() > depth) {
      json::object holder = std::move(holders.back());
      holders.pop_back();
      json::array children = std::move(open.back());
      open.pop_back();
      if (!children.empty()) holder["children"] = std::move(children);
      open.back().push_back(std::move(holder));
    }
  };
  for (const std::string_view line : split(description, '\n')) {
    if (line.starts_with("=")) {
      const std::size_t colon = line.find(':');
      const std::string key(line.substr(1, colon == std::string_view::npos ? 0 : colon - 1));
      const std::string value =
          content_of(colon == std::string_view::npos ? "" : line.substr(colon + 1), budget);
      if (key == "title") {
        root["originalName"] = value;
      } else if (key == "from") {
        root["resolvedFrom"] = json::object{{"name", value}, {"matchedBy", "alias"}};
      } else if (key == "warn") {
        warnings.push_back(json::object{{"code", "x"}, {"message", value}});
      } else if (key == "root") {
        root_content = value;
      } else {
        properties[key] = value;
      }
      continue;
    }
    std::size_t depth = 0;
    while (depth < line.size() && line[depth] == '\t') ++depth;
    depth = std::min(depth, holders.size());
    std::string_view rest = line.substr(depth);
    const std::size_t space = rest.find(' ');
    const std::string_view marks = space == std::string_view::npos ? "" : rest.substr(0, space);
    if (space != std::string_view::npos &&
        marks.find_first_not_of("-*%^~#!") == std::string_view::npos) {
      rest.remove_prefix(space + 1);
    }
    const auto marked = [&](char mark) { return marks.find(mark) != std::string_view::npos; };
    close_to(depth);
    if (marked('!')) {
      open.back().push_back(next_uuid++);
      continue;
    }
    json::object b;
    if (!marked('#')) b["uuid"] = "u" + std::to_string(next_uuid++);
    const std::string content = content_of(rest, budget);
    b["content"] = content;
    if (marked('*')) b["preBlock?"] = true;
    if (marked('%')) b["pre-block?"] = true;
    if (marked('~'))
      b["resolvedContent"] =
          text::to_lower(content) == content ? content + "!" : text::to_lower(content);
    if (marked('^'))
      b["ancestors"] = json::array{json::object{{"snippet", text::first_chars(content, 12)}}};
    holders.push_back(std::move(b));
    open.emplace_back();
  }
  close_to(0);
  if (!block_root) {
    if (!root.contains("originalName")) root["originalName"] = "Page";
    if (!properties.empty()) root["properties"] = std::move(properties);
  } else {
    root["uuid"] = "root";
    root["content"] = root_content.value_or("root");
  }
  root["children"] = std::move(open.back());
  if (!warnings.empty()) root["warnings"] = std::move(warnings);
  return root;
}

// The reading's sizer and the size of a rendered page, as the tool writes it.
tree_paging::Sizer sizer_of(const Reading& reading) {
  if (reading.block) return tools::get_block::page_sizer(reading.markdown);
  return tools::get_page::page_sizer({reading.tips, "Page", true, reading.markdown});
}

std::uint64_t rendered_size(const Reading& reading, const json::object& page) {
  if (reading.block) {
    return text::count_chars(tools::get_block::render(reading.markdown, json::value(page)));
  }
  return tools::get_page::rendered_size({reading.tips, "Page", true, reading.markdown}, page);
}

void read_through(const Reading& reading, std::string_view description) {
  const auto tree = std::make_shared<const tree_paging::Tree>(
      json::value(tree_of(description, reading.block)), reading.block);
  const tree_paging::Caller caller{reading.block ? "logseq_get_block" : "logseq_get_page",
                                   reading.block, reading.markdown};
  const std::function<std::uint64_t(const json::object&)> size = [&](const json::object& page) {
    return rendered_size(reading, page);
  };
  std::uint64_t start = 0;
  for (std::size_t page = 0; page < kMaxPages; ++page) {
    const tree_paging::View view{
        {1, 1}, start, caller, tree, json::object{{"page", "Page"}}, std::nullopt, page == 0};
    const paging::Fit probed = tree_paging::fit(view, sizer_of(reading));
    const paging::Fit counted = tree_paging::fit_by_rendering(view, size);
    check(probed.count == counted.count && probed.cut == counted.cut,
          "a page shows the blocks that counting its rendering shows",
          "page " + std::to_string(page) + ": " + std::to_string(probed.count) + " blocks, not " +
              std::to_string(counted.count));
    for (const std::uint64_t count : {std::uint64_t{1}, probed.count, probed.count + 1}) {
      if (count == 0 || start + count > tree->nodes.size()) continue;
      const bool more = start + count < tree->nodes.size();
      const std::uint64_t written =
          size(view.result(count, more ? std::optional(paging::Cut::Budget) : std::nullopt));
      tree_paging::PageSizes sizes(view, sizer_of(reading));
      check(sizes.of(count) == written, "a page measures as many characters as it is written with",
            std::to_string(count) + " blocks from " + std::to_string(start));
    }
    if (!probed.cut) return;
    start += probed.count;
  }
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap::fuzz;
  const auto [mode, rest] = choose(as_text(data, size), std::size(kReadings));
  read_through(kReadings[mode], rest);
  return 0;
}
