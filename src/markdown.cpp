/*
 * Turns parsed JSON pages, blocks and results into Markdown text. A page or block is written as a
 * header followed by an indented list, which `write_tree` builds entry by entry, parent before
 * children. One `TreeWriter` is shared by all levels of that recursion: it carries the lines
 * written, the characters left and the last ancestor trail, and its `truncated` flag stops every
 * level at once. Missing or blank values mostly travel as an empty optional, which makes the
 * caller leave out the line. The footer is made apart from this, gathered into a `FooterMeta` and
 * appended to a finished text by `with_footer`.
 */
#include "markdown.hpp"

#include <utility>

#include "block_budget.hpp"
#include "snippet.hpp"
#include "text.hpp"
#include "tips.hpp"

namespace quillmap::markdown {
namespace {

constexpr std::string_view kBlockCutNote =
    "\n[This block is longer than the limit and was truncated here.]";
// The cut note's 62 characters and the line feed before it: what a cut first block keeps room
// for within the budget.
constexpr std::size_t kBlockCutNoteChars = 63;

// Looked through in place: a block's or a page's few members are found sooner so than by
// Boost's lookup.
const json::value* member(const json::value& v, std::string_view key) {
  // A value that is not an object has no members, so callers can ask a value of any kind without
  // checking it first.
  const json::object* object = v.if_object();
  return object ? json::member_in_place(*object, key) : nullptr;
}

// The text a member found holds, if it is one.
std::optional<std::string_view> text_of(const json::value* found) {
  // The view points into the JSON value, so it must not outlive that value or a change to it.
  if (found && found->is_string()) return std::string_view(found->get_string());
  return std::nullopt;
}

std::optional<std::string_view> text_member(const json::value& v, std::string_view key) {
  return text_of(member(v, key));
}

// Treats a blank text as a missing one, so that no empty pair of brackets is written for it.
std::optional<std::string_view> non_blank_text_member(const json::value& v, std::string_view key) {
  auto found = text_member(v, key);
  if (found && text::is_blank(*found)) return std::nullopt;
  return found;
}

// A block's (or a page's) children, none when it has none.
std::span<const json::value> children_of(const json::value& v) {
  const json::array* children = block_budget::children_of(v);
  if (children != nullptr) return *children;
  return {};
}

// Counts a separator after every line, one more than `append_joined` writes between them. It is
// used to reserve room, where a little too much does no harm.
std::size_t joined_size(std::span<const std::string> lines, std::size_t separator) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + separator;
  return size;
}

void append_joined(std::string& out, std::span<const std::string> lines, std::string_view sep) {
  // A flag rather than a test of `out.empty()`: `out` may already hold text, and the first line
  // may itself be empty and still needs a separator after it.
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) out += sep;
    first = false;
    out += line;
  }
}

std::string joined(std::span<const std::string> lines, std::string_view sep) {
  std::string out;
  out.reserve(joined_size(lines, sep.size()));
  append_joined(out, lines, sep);
  return out;
}

// Appends the text cut at every line feed (empty pieces kept), the first piece after `first`
// and every later one after `later`, each on a line of its own.
void append_pieces(std::string& out, std::string_view text, std::string_view indent,
                   std::string_view first, std::string_view later) {
  // With a tab as indent, "- " first and two spaces later, "a\nb" gives "\t- a\n\t  b". An empty
  // text still gives one piece, so a block without content keeps its bullet. No line feed is
  // written after the last piece.
  std::size_t start = 0;
  bool first_piece = true;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (!first_piece) out += '\n';
    out += indent;
    out += first_piece ? first : later;
    out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    first_piece = false;
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// An empty text gives one empty line, and a line feed at the end gives an empty last line; a
// caller that wants neither trims the text first.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// The members of a block that its entry reads, found in one pass over the block's members: a
// lookup of each would pass over most of a block's dozen members, and over all of them for the
// members most blocks lack ("resolvedContent", "ancestors"). The first member of a key is taken,
// as a lookup takes it.
struct EntryMembers {
  const json::value* content = nullptr;
  const json::value* resolved_content = nullptr;
  const json::value* uuid = nullptr;
  const json::value* ancestors = nullptr;
};

// The pointers lead into `block` and hold only while it stays unchanged. A member that is missing
// stays null, as do all four for a value that is not an object, and the readers of the result
// accept null.
EntryMembers entry_members(const json::value& block) {
  EntryMembers found;
  const json::object* object = block.if_object();
  if (object == nullptr) return found;
  const auto take = [](const json::value*& slot, const json::value& value) {
    if (slot == nullptr) slot = &value;
  };
  for (const auto& member : *object) {
    const std::string_view key = member.key();
    // Told apart by their lengths first, which few other keys share.
    switch (key.size()) {
      case 4:
        if (key == "uuid") take(found.uuid, member.value());
        break;
      case 7:
        if (key == "content") take(found.content, member.value());
        break;
      case 9:
        if (key == "ancestors") take(found.ancestors, member.value());
        break;
      case 15:
        if (key == "resolvedContent") take(found.resolved_content, member.value());
        break;
      default:
        break;
    }
  }
  return found;
}

// The snippets of the block's ancestors joined by " > "; none when it names none.
std::optional<std::string> ancestors_trail(const json::value* ancestors) {
  std::optional<std::string> trail;
  if (ancestors == nullptr || !ancestors->is_array()) return trail;
  for (const json::value& ancestor : ancestors->get_array()) {
    // An ancestor without a text snippet is passed over, with no gap left in the trail. An empty
    // snippet does count, which is why the separator depends on whether the trail exists and not
    // on its length.
    const auto snippet = text_member(ancestor, "snippet");
    if (!snippet) continue;
    if (trail) {
      *trail += " > ";
    } else {
      trail.emplace();
    }
    *trail += *snippet;
  }
  return trail;
}

bool is_ascii_lower_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// createdAt gives created-at: a "-" between a lower-case letter or digit and the upper-case
// letter after it, then the whole key in lower case.
std::string property_key(std::string_view key) {
  std::string spaced;
  spaced.reserve(key.size() + 4);
  for (std::size_t i = 0; i < key.size(); ++i) {
    spaced += key[i];
    // Both letters are copied here and the second is skipped. No boundary is missed by that, since
    // an upper-case letter cannot start one: "HTMLPage" becomes "HTMLPage", then "htmlpage", while
    // "page2Name" becomes "page2-Name", then "page2-name".
    if (i + 1 < key.size() && is_ascii_lower_or_digit(key[i]) && is_ascii_upper(key[i + 1])) {
      spaced += '-';
      spaced += key[++i];
    }
  }
  return text::to_lower(spaced);
}

}  // namespace

// Without a budget, `remaining` keeps the value its declaration gives it.
TreeWriter::TreeWriter(std::optional<std::size_t> budget, LineFlags flags) : flags(flags) {
  if (budget) remaining = *budget;
}

// The fallback is used when the page yields no title of its own. With neither, the title is empty
// and the page's heading is a bare "# ".
std::string page_title(const json::value& page, std::optional<std::string_view> fallback) {
  if (auto title = tips::page_title(page.if_object())) return std::move(*title);
  return std::string(fallback.value_or(""));
}

// Needs both members, though a member that is present with a JSON null counts as present. The name
// is written as JSON, so a text keeps its quotes, while a text in `matchedBy` is written bare:
// (resolved from "foo", matched by alias).
std::optional<std::string> resolved_from_line(const json::value* value) {
  if (!value) return std::nullopt;
  const json::value* name = member(*value, "name");
  const json::value* matched_by = member(*value, "matchedBy");
  if (!name || !matched_by) return std::nullopt;
  std::string line = "(resolved from " + json::write(*name) + ", matched by ";
  line +=
      matched_by->is_string() ? std::string(matched_by->get_string()) : json::write(*matched_by);
  line += ')';
  return line;
}

// Returns nothing for null, for a blank text and for an array in which no item has a text, and the
// property is then left out. A false is a value like any other and is written.
std::optional<std::string> property_text(const json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return std::nullopt;
    case boost::json::kind::bool_:
      return value.get_bool() ? "true" : "false";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
    case boost::json::kind::object:
      return json::write(value);
    case boost::json::kind::string:
      if (text::is_blank(value.get_string())) return std::nullopt;
      return std::string(value.get_string());
    // Works together with `list_item_text`, which calls back here for items that are not text.
    // Nested arrays are therefore flattened into one list: [["a"], "b"] gives "[[a]], [[b]]".
    case boost::json::kind::array: {
      std::optional<std::string> out;
      for (const json::value& item : value.get_array()) {
        auto item_text = list_item_text(item);
        if (!item_text) continue;
        if (out) {
          *out += ", ";
          *out += *item_text;
        } else {
          out = std::move(item_text);
        }
      }
      return out;
    }
  }
  return std::nullopt;
}

std::optional<std::string> list_item_text(const json::value& value) {
  if (value.is_string() && !text::is_blank(value.get_string())) {
    const std::string_view item = value.get_string();
    // An item that has a link anywhere in it is kept as it is, since wrapping it again would nest
    // the brackets: "see [[x]]" stays, "x" becomes "[[x]]".
    if (item.find("[[") != std::string_view::npos) return std::string(item);
    std::string link = "[[";
    link += item;
    link += "]]";
    return link;
  }
  // Blank texts arrive here too, and get nothing back.
  return property_text(value);
}

// For example, `createdAt` with ["a", "b"] gives "created-at:: [[a]], [[b]]".
std::optional<std::string> property_line(std::string_view key, const json::value& value) {
  auto value_text = property_text(value);
  if (!value_text) return std::nullopt;
  std::string line = property_key(key);
  line += ":: ";
  line += *value_text;
  return line;
}

// Lines come in the order of the object's members. A property without a text adds no line, so the
// result may be empty even for an object that has members.
std::vector<std::string> render_properties(const json::value* value) {
  std::vector<std::string> lines;
  if (!value || !value->is_object()) return lines;
  for (const auto& property : value->get_object()) {
    if (auto line = property_line(property.key(), property.value())) {
      lines.push_back(std::move(*line));
    }
  }
  return lines;
}

bool is_pre_block(const json::value& block) {
  // The flag is looked for under both spellings, and one that is true is enough: a false or a
  // value of another kind under the first does not end the search.
  for (const std::string_view key : {"pre-block?", "preBlock?"}) {
    const json::value* flag = member(block, key);
    if (flag && flag->is_bool() && flag->get_bool()) return true;
  }
  return false;
}

// `write_tree` passes over a block refused here together with its children.
bool writes(const json::value& block, LineFlags flags) {
  return block.is_object() && !(flags.skip_pre_blocks && is_pre_block(block));
}

// Such a block stands for the rest of one already shown: `render_block` writes its children
// without its own line.
bool is_continued(const json::value& block) {
  const json::value* continued = member(block, "continued");
  return continued && continued->is_bool() && continued->get_bool();
}

// Takes the lines of the first pre-block with content that is not blank, among the given blocks
// but not their children. Returning nothing tells `render_page` to show the page's `properties`
// member instead.
std::optional<std::vector<std::string>> pre_block_lines(std::span<const json::value> blocks) {
  for (const json::value& block : blocks) {
    if (!is_pre_block(block)) continue;
    const auto content = text_member(block, "content");
    if (!content || text::is_blank(*content)) continue;
    return split_lines(text::trim_end(*content));
  }
  return std::nullopt;
}

namespace {

// block_line of the block whose members are `block`, appended to `out`.
void append_block_line(std::string& out, const EntryMembers& block, std::size_t depth,
                       LineFlags flags) {
  // A tree's lines are written block by block: the indent of most is a view of these tabs.
  static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  // Declared outside the choice below because `indent` may be a view of it, and must stay valid
  // until the block is written.
  const std::string deep_indent = depth > kTabs.size() ? std::string(depth, '\t') : std::string();
  const std::string_view indent = depth > kTabs.size() ? deep_indent : kTabs.substr(0, depth);
  const std::string_view content = text_of(block.content).value_or("");
  if (flags.snippet_lines) {
    // `out` may already hold earlier text, so lengths are measured from here, and the trimming at
    // the end touches nothing before it.
    const std::size_t start = out.size();
    const auto uuid = text_of(block.uuid);
    out += indent;
    out += "- ";
    out += snippet::Snippet::of(content);
    if (uuid && !text::is_blank(*uuid)) {
      // Adds the space only when the snippet wrote something after the indent and the two
      // characters of "- "; an empty snippet gives "- ((uuid))" with a single space.
      if (out.size() > start + indent.size() + 2) out += ' ';
      out += "((";
      out += *uuid;
      out += "))";
    }
    // Drops the space after the bullet when neither a snippet nor a uuid followed it.
    out.resize(start + text::trim_end(std::string_view(out).substr(start)).size());
    return;
  }
  // Room for a content of one line, as most are.
  out.reserve(out.size() + indent.size() + 2 + content.size());
  append_pieces(out, content, indent, "- ", "  ");
  const auto resolved = text_of(block.resolved_content);
  // The resolved text is shown only when it differs from the content. Its later lines are set two
  // spaces deeper than the content's, which keeps the two apart.
  if (resolved && *resolved != content) {
    out += '\n';
    append_pieces(out, *resolved, indent, "  [resolved] ", "    ");
  }
}

}  // namespace

std::string block_line(const json::value& block, std::size_t depth, LineFlags flags) {
  std::string line;
  append_block_line(line, entry_members(block), depth, flags);
  return line;
}

std::size_t append_entry(std::string& out, const json::value& block, std::size_t depth,
                         LineFlags flags, std::optional<std::string>& last_trail) {
  const std::size_t start = out.size();
  const EntryMembers members = entry_members(block);
  if (auto trail = ancestors_trail(members.ancestors)) {
    // Blocks that follow each other under the same ancestors share one "[under: ...]" line,
    // written above the first of them.
    if (trail != last_trail) {
      out.append(depth, '\t');
      out += "[under: ";
      out += *trail;
      out += "]\n";
      last_trail = std::move(trail);
    }
  } else if (depth == 0) {
    // A top-level block without ancestors ends the group, so the next block with the same trail
    // names it again. A nested block without them leaves the trail alone: it sits below a block
    // whose trail still holds for the siblings that come after.
    last_trail.reset();
  }
  append_block_line(out, members, depth, flags);
  // Counts characters, not bytes, because the budget is in characters, and includes the "[under:
  // ...]" line if one was written.
  return text::count_chars(std::string_view(out).substr(start));
}

BlockEntry block_entry(const json::value& block, std::size_t depth, LineFlags flags,
                       std::optional<std::string>& last_trail) {
  BlockEntry entry;
  entry.chars = append_entry(entry.text, block, depth, flags, last_trail);
  return entry;
}

void write_tree(TreeWriter& writer, std::span<const json::value> blocks, std::size_t depth) {
  for (const json::value& block : blocks) {
    // A deeper call may have run out of budget; this check makes each level above it stop as well,
    // so that no later, shorter entry slips in after the gap.
    if (writer.truncated) return;
    if (!writes(block, writer.flags)) continue;
    BlockEntry entry = block_entry(block, depth, writer.flags, writer.last_trail);
    // One more for the line feed that joins two entries; an entry that fills the budget exactly
    // still fits.
    if (entry.chars >= writer.remaining) {
      writer.truncated = true;
      // An entry that does not fit is dropped whole, except the very first, which is cut so that
      // the reader gets something. With a budget of 100, 37 characters of it are kept before the
      // note; with 63 or less, the note stands alone.
      if (writer.lines.empty()) {
        const std::size_t keep =
            writer.remaining >= kBlockCutNoteChars ? writer.remaining - kBlockCutNoteChars : 0;
        std::string cut(text::first_chars(entry.text, keep));
        cut += kBlockCutNote;
        writer.lines.push_back(std::move(cut));
      }
      return;
    }
    // Cannot wrap below zero, since the test above leaves `chars` smaller than `remaining`. With
    // 10 left, an entry of 9 characters brings it to 0, and whatever comes next is truncated.
    writer.remaining -= entry.chars + 1;
    writer.lines.push_back(std::move(entry.text));
    write_tree(writer, children_of(block), depth + 1);
  }
}

std::string render_page(const json::value& page, const PageOptions& options) {
  std::vector<std::string> header;
  header.push_back("# " + page_title(page, options.fallback_title));
  // Each part of the header is followed by an empty line of its own. The header thus ends with an
  // empty string, and joining it leaves the line feed that the blank line before the blocks is
  // built on.
  header.emplace_back();
  if (auto line = resolved_from_line(member(page, "resolvedFrom"))) {
    header.push_back(std::move(*line));
    header.emplace_back();
  }
  const std::span<const json::value> blocks = children_of(page);
  LineFlags flags;
  std::vector<std::string> properties;
  if (options.with_blocks) {
    // The pre-block's own lines take the place of the `properties` member, and pre-blocks are then
    // skipped in the tree, or the same properties would be shown twice.
    if (auto lines = pre_block_lines(blocks)) {
      properties = std::move(*lines);
      flags.skip_pre_blocks = true;
    }
  }
  if (!flags.skip_pre_blocks) properties = render_properties(member(page, "properties"));
  if (!properties.empty()) {
    for (std::string& line : properties) header.push_back(std::move(line));
    header.emplace_back();
  }

  if (!options.with_blocks) {
    std::string out = joined(header, "\n");
    // Removes the blank line that ends the header, so the text closes with exactly one line feed.
    out.resize(text::trim_end(out).size());
    out += '\n';
    return out;
  }

  // The budget covers the tree's lines alone; the header and the cut note come on top of it.
  TreeWriter writer(options.budget, flags);
  write_tree(writer, blocks, 0);
  std::string out;
  out.reserve(joined_size(header, 1) + joined_size(writer.lines, 1) +
              (options.cut_note ? options.cut_note->size() : 0) + kNoBlocks.size() + 4);
  append_joined(out, header, "\n");
  out += '\n';
  // Also reached when the page has blocks but none is written, such as a page that holds just its
  // pre-block.
  if (writer.lines.empty() && !writer.truncated) {
    out += kNoBlocks;
  } else {
    append_joined(out, writer.lines, "\n");
  }
  if (writer.truncated && options.cut_note) {
    out += "\n\n";
    out += *options.cut_note;
  }
  out += '\n';
  return out;
}

std::string render_block(const json::value& block) {
  TreeWriter writer;
  if (is_continued(block)) {
    write_tree(writer, children_of(block), 0);
  } else {
    // The block itself is passed as a list of one, so it and its children take the same path as a
    // page's tree, here with no budget given.
    write_tree(writer, std::span<const json::value>(&block, 1), 0);
  }
  std::string entries;
  entries.reserve(joined_size(writer.lines, 1));
  for (const std::string& line : writer.lines) {
    entries += line;
    entries += '\n';
  }
  return render_block_entries(block, entries);
}

// Each entry in `entries` must already end with its own line feed, as `render_block` writes them;
// nothing is added after the last.
std::string render_block_entries(const json::value& block, std::string_view entries) {
  std::string out = "# Block";
  if (auto uuid = non_blank_text_member(block, "uuid")) {
    out += " ((";
    out += *uuid;
    out += "))";
  }
  if (is_continued(block)) out += " (continued)";
  out.reserve(out.size() + entries.size() + 3);
  out += "\n\n";
  out += entries;
  // No entry: the line feed that would end the last one ends the text all the same.
  if (entries.empty()) out += '\n';
  return out;
}

FooterMeta FooterMeta::of_result(const json::value& result, std::span<const std::string> tips) {
  // A result that is not an object can carry no warnings or cursor, so its footer holds the tips
  // alone.
  if (const json::object* object = result.if_object()) return of_result(*object, tips);
  FooterMeta meta;
  meta.tips.assign(tips.begin(), tips.end());
  return meta;
}

FooterMeta FooterMeta::of_result(const json::object& result, std::span<const std::string> tips) {
  FooterMeta meta;
  meta.tips.assign(tips.begin(), tips.end());
  // Turns an empty text into a missing one, so that the footer shows no bare label. The text is
  // copied, which lets the footer outlive the result.
  const auto non_empty = [](const json::value* found) {
    const auto text = text_of(found);
    return text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
  };
  const json::value* warnings = json::member_in_place(result, "warnings");
  if (warnings != nullptr && warnings->is_array()) {
    for (const json::value& warning : warnings->get_array()) {
      // Every item of the array is kept, even one that lacks a message, which is then empty.
      meta.warnings.push_back({non_empty(member(warning, "code")),
                               std::string(text_member(warning, "message").value_or("")),
                               non_empty(member(warning, "howToFetchAll"))});
    }
  }
  const json::value* has_more = json::member_in_place(result, "hasMore");
  meta.has_more = has_more && has_more->is_bool() && has_more->get_bool();
  meta.next_cursor = non_empty(json::member_in_place(result, "nextCursor"));
  return meta;
}

// True in exactly the cases where `render_footer` returns an empty text; a new field has to be
// added to both.
bool FooterMeta::empty() const {
  return warnings.empty() && !has_more && !next_cursor && tips.empty();
}

std::string render_footer(const FooterMeta& meta) {
  std::vector<std::string> lines;
  if (!meta.warnings.empty()) {
    lines.emplace_back("Warnings:");
    for (const FooterWarning& warning : meta.warnings) {
      // With all three parts the line reads "- code: message howToFetchAll"; a missing part takes
      // its separator with it.
      std::string line = "- ";
      if (warning.code) {
        line += *warning.code;
        line += ": ";
      }
      line += warning.message;
      if (warning.how_to_fetch_all) {
        line += ' ';
        line += *warning.how_to_fetch_all;
      }
      lines.push_back(std::move(line));
    }
  }
  if (meta.has_more) lines.emplace_back("hasMore: true");
  if (meta.next_cursor) lines.push_back("nextCursor: " + *meta.next_cursor);
  if (!meta.tips.empty()) {
    lines.emplace_back("Tips:");
    for (const std::string& tip : meta.tips) lines.push_back("- " + tip);
  }
  if (lines.empty()) return {};
  return "---\n" + joined(lines, "\n");
}

std::string with_footer(std::string text, const FooterMeta& meta) {
  const std::string footer = render_footer(meta);
  // Without a footer the text goes back untouched, including any white space at its end.
  if (footer.empty()) return text;
  text.resize(text::trim_end(text).size());
  // The blank line is needed: in Markdown, "---" directly below a line of text turns that line
  // into a heading instead of drawing a rule.
  text += "\n\n";
  text += footer;
  text += '\n';
  return text;
}

}  // namespace quillmap::markdown
