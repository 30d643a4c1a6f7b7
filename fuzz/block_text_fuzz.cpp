// The scanners of block text and of the names and words that come with it. The first byte picks
// the scanner, the rest is the text (any bytes: the scanners must take them all). What must hold:
// each page reference, tag and token lies in the text as written and in order; the two readers
// of page references agree; a text whose references have no targets renders as it is; snippets
// keep their size; texts that were UTF-8 stay UTF-8; a block's text weighs at most its length;
// names order one way; suggestions point at names that exist; a date read from a name exists; a
// name written into a query reads back; the checks of a link pass (its two texts split at the
// first NUL byte) agree with each other.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_tree.hpp"
#include "edn.hpp"
#include "errors.hpp"
#include "escape.hpp"
#include "fuzzy.hpp"
#include "json.hpp"
#include "markdown_measure.hpp"
#include "order.hpp"
#include "property.hpp"
#include "refs.hpp"
#include "resolve/mod.hpp"
#include "resolve_refs/mod.hpp"
#include "resolve_refs/render.hpp"
#include "resolve_refs/tokens.hpp"
#include "resolve_refs/wire.hpp"
#include "snippet.hpp"
#include "support.hpp"
#include "text.hpp"
#include "tools/check_links/mod.hpp"
#include "tools/check_links/text.hpp"

namespace quillmap::fuzz {
namespace {

// Whether `part` is a view into `whole`.
bool lies_in(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void page_refs(std::string_view text) {
  const std::vector<refs::RefSpan> found = refs::page_refs(text);
  std::optional<std::size_t> previous;
  for (const refs::RefSpan& ref : found) {
    check(ref.start + 4 <= ref.end && ref.end <= text.size(), "a reference lies in the text");
    check(!previous || *previous < ref.start, "references are ordered by start, once each");
    previous = ref.start;
    const std::string_view written = text.substr(ref.start, ref.end - ref.start);
    check(written.starts_with("[[") && written.ends_with("]]"), "a reference is bracketed");
    check(ref.name.data() == written.data() + 2 && ref.name.size() == written.size() - 4,
          "a reference's name is what its brackets hold");
    check(written.find('\n') == std::string_view::npos, "a reference stays on its line");
  }
  // The reader of one offset finds the reference the whole scan finds there, and no other.
  refs::Lines lines(text);
  std::size_t next = 0;
  for (std::size_t at = text.find("[["); at != std::string_view::npos;
       at = text.find("[[", at + 1)) {
    while (next < found.size() && found[next].start < at) ++next;
    const bool listed = next < found.size() && found[next].start == at;
    const std::optional<refs::RefSpan> one = lines.ref_at(at);
    check(one.has_value() == listed, "ref_at finds what page_refs finds", text.substr(at));
    if (one) {
      check(one->end == found[next].end && one->name == found[next].name,
            "ref_at and page_refs read the same reference");
    }
  }
}

void tags(std::string_view text) {
  for (const std::string_view tag : refs::tags(text)) {
    check(lies_in(tag, text), "a tag lies in the text");
    check(tag.find('\n') == std::string_view::npos, "a tag stays on its line");
  }
}

void tokens(std::string_view text) {
  using resolve_refs::tokens::TokenKind;
  const std::vector<resolve_refs::tokens::Token> found = resolve_refs::tokens::scan(text);
  std::size_t end = 0;
  for (const auto& token : found) {
    check(end <= token.start && token.start < token.end && token.end <= text.size(),
          "tokens lie in the text in order, apart");
    end = token.end;
    check(token.raw == text.substr(token.start, token.end - token.start),
          "a token's raw text is the text it spans");
    if (token.kind == TokenKind::PageEmbed) {
      check(text::trim(token.key) == token.key, "a page embed's name is trimmed");
      continue;
    }
    const auto uuid = edn::BlockUuid::parse(token.key);
    check(uuid.ok() && uuid->text() == token.key && token.lookup == token.key,
          "a block reference's key is its uuid in lower case", token.key);
  }
  // Without any fetched target each token is kept as written, with one entry each.
  const resolve_refs::Targets none;
  resolve_refs::Renderer renderer(none, resolve_refs::ResolveLimits{});
  std::vector<resolve_refs::ResolvedRef> refs;
  check(renderer.render(text, {}, 1, refs) == text, "a text without targets renders as it is");
  check(refs.size() == found.size(), "one entry per token");
}

void texts(std::string_view bytes) {
  const std::string lossy = text::from_bytes_lossy(bytes);
  check(text::is_valid_utf8(lossy), "lossy decoding gives UTF-8");
  const bool valid = text::is_valid_utf8(bytes);
  check(!valid || lossy == bytes, "lossy decoding keeps UTF-8 as it is");

  const std::string snippet = snippet::Snippet::of(bytes);
  check(snippet.find('\n') == std::string::npos, "a snippet is one line");
  check(text::count_chars(snippet) <= 80, "a snippet holds at most 80 characters", snippet);
  check(!valid || text::is_valid_utf8(snippet), "the snippet of UTF-8 is UTF-8", snippet);

  const std::size_t chars = text::count_chars(lossy);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, chars / 2, chars + 1}) {
    const std::string_view head = text::first_chars(lossy, n);
    check(lossy.starts_with(head) && text::count_chars(head) == std::min(n, chars),
          "first_chars takes the first characters");
  }
  for (const std::string_view trimmed : {text::trim(lossy), text::trim_end(lossy)}) {
    check(lies_in(trimmed, lossy), "a trimmed text lies in the text");
  }
  // trim_end reads from the end; reading every character from the front ends at the same place.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (!text::is_white_space(text::next_code_point(bytes, pos))) end = pos;
  }
  check(text::trim_end(bytes).size() == end, "trim_end ends where reading from the front does");
  // Read as a block's text, each content found weighs at most its key's and its own bytes.
  check(markdown_measure::least_of_written(bytes) <= bytes.size(),
        "a block's text weighs at most its length");
  for (const std::string& changed :
       {text::to_lower(lossy), text::to_nfd(lossy), text::upper_first(lossy),
        escape::escape_regex(lossy), block_tree::camelize(lossy), fuzzy::normalize(lossy)}) {
    check(text::is_valid_utf8(changed), "a changed text stays UTF-8", changed);
  }
}

void target_text(std::string_view content) {
  resolve_refs::wire::TargetRow row;
  row.content = text::from_bytes_lossy(content);
  const std::string shown = resolve_refs::tokens::target_text(row);
  check(text::trim_end(shown) == shown, "a target's text has no white space at its end");
  check(text::is_valid_utf8(shown), "a target's text is UTF-8");
}

void property_key(std::string_view key) {
  const std::string normal = property::normalize_key(key);
  check(property::normalize_key(normal) == normal, "a normal key is its own normal form");
  const auto parsed = property::PropertyKey::parse(key, "property");
  if (parsed.ok()) {
    check(parsed->normalized() == normal, "a property key is held in its normal form");
  } else if (text::is_valid_utf8(key)) {
    check_client_text(parsed.error().text(), "a refused key has a text");
  }
}

// The first line is the query, each further line a name.
void suggestions(std::string_view input) {
  std::vector<std::string_view> lines = split(input, '\n');
  const std::string_view query = lines.front();
  std::vector<std::string> names(lines.begin() + 1, lines.end());
  const std::vector<std::size_t> picked = fuzzy::go(query, names, 3);
  check(picked.size() <= 3, "at most as many suggestions as asked for");
  for (std::size_t i = 0; i < picked.size(); ++i) {
    check(picked[i] < names.size() && !names[picked[i]].empty(), "a suggestion is a name");
    for (std::size_t j = 0; j < i; ++j) {
      check(names[picked[j]] != names[picked[i]], "a name is suggested once");
    }
  }
}

// Two names separated by the first line feed.
void name_order(std::string_view input) {
  const std::size_t at = input.find('\n');
  const std::string_view a = input.substr(0, at);
  const std::string_view b = at == std::string_view::npos ? input : input.substr(at + 1);
  const std::strong_ordering ab = order::by_name(a, b);
  const std::strong_ordering ba = order::by_name(b, a);
  check(ab == 0 ? ba == 0 : (ab < 0) == (ba > 0), "the order of names is antisymmetric");
  check((ab == 0) == (a == b), "only identical names are equal");
}

void iso_date(std::string_view name) {
  const auto day = resolve::iso_date_to_journal_day(name);
  if (!day) return;
  const std::uint32_t n = day->number();
  check(edn::JournalDay::from_ymd(n / 10000, n / 100 % 100, n % 100).ok(), "an ISO date exists");
}

// A name travels to Logseq as a string literal that must read back as the name itself.
void query_input(std::string_view bytes) {
  const std::string name = text::from_bytes_lossy(bytes);
  const edn::DatalogInput input{edn::DatalogInput::Texts{{name, name}}};
  const auto read = json::parse(input.to_edn(), 2);
  check(read.ok() && read->is_array() && read->as_array().size() == 2 &&
            read->as_array()[0] == json::value(name),
        "a name written into a query reads back", input.to_edn());
}

void check_excerpt(std::string_view excerpt) {
  check(excerpt.find('\n') == std::string_view::npos, "an excerpt holds no line feed", excerpt);
  check(text::count_chars(excerpt) <= 30 + 50 + 6, "an excerpt is short", excerpt);
}

// A link pass: `before` and `after` split at the first NUL byte; without one, `after` alone
// against itself.
void link_pass(std::string_view input) {
  namespace links = tools::check_links;
  const std::size_t at = input.find('\0');
  const std::string_view after = at == std::string_view::npos ? input : input.substr(at + 1);
  const std::string_view before = at == std::string_view::npos ? input : input.substr(0, at);

  const std::string stripped = links::text::strip_refs(after);
  check(stripped.size() == after.size() - 4 * refs::page_refs(after).size(),
        "stripping takes out four bytes per reference");
  check(links::text::check_prose(after, after).ok, "a text is its own prose");
  check(links::text::check_refs_preserved(after, after).ok, "a text keeps its own references");

  const links::text::ProseResult prose = links::text::check_prose(before, after);
  // Ill-formed bytes compare as U+FFFD each, so only UTF-8 texts compare byte for byte.
  if (text::is_valid_utf8(input)) {
    check(prose.ok == (links::text::strip_refs(before) == stripped),
          "the prose is unchanged exactly when the stripped texts are equal");
  }
  check(prose.ok != prose.first_difference.has_value(), "a difference comes with a change");
  if (const auto& difference = prose.first_difference) {
    check(difference->line >= 1 && difference->column >= 1, "lines and columns count from 1");
    check_excerpt(difference->before);
    check_excerpt(difference->after);
  }

  const links::text::BracketResult brackets = links::text::check_brackets(after);
  check(brackets.ok == (brackets.opens == brackets.closes && !brackets.nested),
        "brackets are ok when they balance and do not nest");
  if (brackets.nested) check_excerpt(brackets.nested->excerpt);

  const links::text::RefsPreservedResult preserved =
      links::text::check_refs_preserved(before, after);
  for (std::size_t i = 0; i < preserved.removed.size(); ++i) {
    const links::text::Removed& removed = preserved.removed[i];
    check(removed.after < removed.before, "a removed term is held less often after");
    check(i == 0 || preserved.removed[i - 1].term < removed.term, "removed terms in byte order");
  }

  const links::Terms terms = links::terms_of(after);
  check(std::is_sorted(terms.names.begin(), terms.names.end()), "names in byte order");
  check(std::adjacent_find(terms.names.begin(), terms.names.end()) == terms.names.end(),
        "names are distinct");
  check(terms.term_of.size() == terms.names.size() && terms.lookups.size() == terms.terms.size(),
        "every name has a term and every term a lookup");
  for (const std::size_t term : terms.term_of) check(term < terms.terms.size(), "a term exists");

  // Without an answer nothing resolves; with an answer of no rows nothing does either.
  const json::object unchecked = links::answer(before, after, terms, std::nullopt);
  check(unchecked.at("ok") == false, "unchecked terms are not ok");
  const std::vector<resolve::wire::LinkTargetRow> no_rows;
  const json::object answered =
      links::answer(before, after, terms, links::resolve_terms(terms, no_rows));
  check(answered.at("refs").at("unresolved").as_array().size() == terms.names.size(),
        "with no rows every name is unresolved");
  const std::string written = json::write(links::fit_to_budget(answered));
  check(text::is_valid_utf8(written) || !text::is_valid_utf8(input),
        "the answer of UTF-8 is UTF-8");
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap::fuzz;
  const auto [scanner, text] = choose(as_text(data, size), 11);
  switch (scanner) {
    case 0:
      page_refs(text);
      break;
    case 1:
      tags(text);
      break;
    case 2:
      tokens(text);
      break;
    case 3:
      texts(text);
      break;
    case 4:
      target_text(text);
      break;
    case 5:
      property_key(text);
      break;
    case 6:
      suggestions(text);
      break;
    case 7:
      name_order(text);
      break;
    case 8:
      iso_date(text);
      break;
    case 9:
      query_input(text);
      break;
    default:
      link_pass(text);
      break;
  }
  return 0;
}
