#include "refs.hpp"

#include <algorithm>

#include "text.hpp"

namespace quillmap::refs {
namespace {

using detail::BracketPair;

bool opens_at(std::string_view s, std::size_t pos) {
  return pos + 1 < s.size() && s[pos] == '[' && s[pos + 1] == '[';
}

bool closes_at(std::string_view s, std::size_t pos) {
  return pos + 1 < s.size() && s[pos] == ']' && s[pos + 1] == ']';
}

// "[[", one or more characters none of which is a bracket or a line feed, "]]".
std::optional<RefSpan> simple_ref_at(std::string_view s, std::size_t pos) {
  if (!opens_at(s, pos)) return std::nullopt;
  const std::size_t name_start = pos + 2;
  const std::size_t stop = s.find_first_of("[]\n", name_start);
  if (stop == std::string_view::npos || stop == name_start || !closes_at(s, stop)) {
    return std::nullopt;
  }
  return RefSpan{s.substr(name_start, stop - name_start), pos, stop + 2};
}

// Pairs every "[[" of the stretch with its "]]". Openers are taken from the last to the first,
// so a nested pair is known when its enclosing opener's scan reaches it and is skipped whole:
// each character is scanned by at most a couple of openers, which keeps long runs of brackets
// linear.
std::vector<BracketPair> pair_brackets(std::string_view s) {
  std::vector<std::size_t> openers;
  // Found by a search for each "[" rather than a look at every character: most of a block's
  // text holds no bracket.
  for (std::size_t i = s.find('['); i != std::string_view::npos; i = s.find('[', i + 1)) {
    if (opens_at(s, i)) openers.push_back(i);
  }
  if (openers.empty()) return {};
  std::vector<BracketPair> pairs(openers.size());  // end 0: no pair
  const auto pair_starting_at = [&](std::size_t pos) -> const BracketPair& {
    const auto found = std::lower_bound(openers.begin(), openers.end(), pos);
    return pairs[static_cast<std::size_t>(found - openers.begin())];
  };
  for (std::size_t i = openers.size(); i-- > 0;) {
    const std::size_t opener = openers[i];
    bool has_content = false;
    bool has_nested = false;
    std::size_t pos = opener + 2;
    while (pos < s.size()) {
      if (opens_at(s, pos)) {
        const BracketPair& nested = pair_starting_at(pos);
        if (nested.end == 0) break;
        has_nested = true;
        pos = nested.end;
      } else if (s[pos] == '[' || s[pos] == '\n') {
        break;
      } else if (s[pos] == ']') {
        if (closes_at(s, pos) && pos > opener + 2) {
          pairs[i] = {opener, pos + 2, has_content || !has_nested};
        }
        break;
      } else if (has_content) {
        // Past the first character that is no white space, only brackets and line feeds count:
        // they are ASCII, which no byte of a longer UTF-8 character is.
        ++pos;
      } else if (!text::is_white_space(text::next_code_point(s, pos))) {
        has_content = true;
      }
    }
  }
  std::erase_if(pairs, [](const BracketPair& p) { return p.end == 0; });
  return pairs;
}

}  // namespace

std::vector<RefSpan> page_refs(std::string_view text) {
  std::vector<RefSpan> refs;
  const std::vector<BracketPair> pairs = pair_brackets(text);
  refs.reserve(pairs.size());
  for (const BracketPair& pair : pairs) {
    if (!pair.is_reference) continue;
    const std::size_t name_start = pair.opener + 2;
    refs.push_back({text.substr(name_start, pair.end - 2 - name_start), pair.opener, pair.end});
  }
  return refs;
}

std::vector<std::string_view> tags(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t pos = 0;
  while ((pos = text.find('#', pos)) != std::string_view::npos) {
    ++pos;
    if (const auto ref = simple_ref_at(text, pos)) {
      found.push_back(ref->name);
      pos = ref->end;
      continue;
    }
    std::size_t run_end = pos;
    while (run_end < text.size()) {
      std::size_t next = run_end;
      const char32_t c = text::next_code_point(text, next);
      if (c == '#' || text::is_white_space(c)) break;
      run_end = next;
    }
    if (run_end > pos) found.push_back(text.substr(pos, run_end - pos));
    pos = run_end;
  }
  return found;
}

std::optional<RefSpan> Lines::ref_at(std::size_t offset) {
  if (const auto simple = simple_ref_at(text_, offset)) return simple;
  if (!opens_at(text_, offset)) return std::nullopt;
  if (!cached_ || offset < line_start_ || offset >= line_end_) {
    const std::size_t before = text_.rfind('\n', offset);
    line_start_ = before == std::string_view::npos ? 0 : before + 1;
    line_end_ = std::min(text_.find('\n', offset), text_.size());
    line_pairs_ = pair_brackets(text_.substr(line_start_, line_end_ - line_start_));
    cached_ = true;
  }
  const std::size_t opener = offset - line_start_;
  const auto found =
      std::lower_bound(line_pairs_.begin(), line_pairs_.end(), opener,
                       [](const BracketPair& pair, std::size_t at) { return pair.opener < at; });
  if (found == line_pairs_.end() || found->opener != opener || !found->is_reference) {
    return std::nullopt;
  }
  const std::size_t end = line_start_ + found->end;
  return RefSpan{text_.substr(offset + 2, end - 2 - (offset + 2)), offset, end};
}

}  // namespace quillmap::refs
