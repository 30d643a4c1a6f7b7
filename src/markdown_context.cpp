/*
 * Renders a topic context as one Markdown text by gathering lines in a single vector and joining
 * them at the end. The title comes first, then the resolved-from and journal lines, the
 * properties, the page's blocks, the related pages and the references grouped by source page. Each
 * part that is written adds an empty line after itself, so parts can be left out freely, and the
 * final trim drops the surplus one. Blocks are copied out of the context before trees are built
 * from them, so the input stays unchanged.
 */
#include "markdown_context.hpp"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "block_tree.hpp"
#include "entity.hpp"
#include "markdown.hpp"
#include "text.hpp"
#include "wire/answers.hpp"

namespace quillmap::markdown_context {
namespace {

const json::value* member(const json::value& object, std::string_view key) {
  const json::object* o = object.if_object();
  return o != nullptr ? o->if_contains(key) : nullptr;
}

// The span points into the given value's array, so that value must outlive it. A missing member
// and one that is no array both give an empty span.
std::span<const json::value> array_of(const json::value* value) {
  const json::array* array = value != nullptr ? value->if_array() : nullptr;
  if (array == nullptr) return {};
  return {array->data(), array->size()};
}

// Marks stop at six: level 5 gives the title five, the sections six, and the source pages six as
// well rather than seven.
std::string heading(std::uint64_t level, std::string_view words) {
  std::string out(std::min<std::uint64_t>(level, 6), '#');
  out += ' ';
  out += words;
  return out;
}

// The matching member of "totals" when it is a non-negative integer.
std::optional<std::uint64_t> total_of(const json::value& context, std::string_view key) {
  const json::value* totals = member(context, "totals");
  const json::value* total = totals != nullptr ? member(*totals, key) : nullptr;
  if (total == nullptr) return std::nullopt;
  if (total->is_uint64()) return total->get_uint64();
  // The same number may be held signed or unsigned, so both kinds are read; a negative or
  // fractional total counts as none.
  if (total->is_int64() && total->get_int64() >= 0) {
    return static_cast<std::uint64_t>(total->get_int64());
  }
  return std::nullopt;
}

// Any other value, the number 0 included, counts as present.
bool missing_null_or_false(const json::value* value) {
  return value == nullptr || value->is_null() || (value->is_bool() && !value->get_bool());
}

void append_lines(std::vector<std::string>& lines, std::vector<std::string>&& more) {
  for (std::string& line : more) lines.push_back(std::move(line));
}

}  // namespace

// 3 of a total of 10 gives "3 of 10"; 10 of 10, or 12 of 10, gives just the first number.
std::string count_text(std::uint64_t shown, std::optional<std::uint64_t> total) {
  if (total && shown < *total) return std::to_string(shown) + " of " + std::to_string(*total);
  return std::to_string(shown);
}

std::string render_topic_context(const json::value& context, std::uint64_t level,
                                 bool snippet_lines) {
  // Static, so that the reference `main` can bind to it without a copy and stay valid for the
  // whole call.
  static const json::value empty_object = json::object();
  const json::value* main_member = member(context, "mainPage");
  const json::value& main =
      main_member != nullptr && main_member->is_object() ? *main_member : empty_object;
  std::optional<std::string_view> fallback;
  if (const json::value* page = member(context, "page"); page != nullptr && page->is_string()) {
    fallback = page->get_string();
  }

  std::vector<std::string> lines;
  lines.push_back(heading(level, markdown::page_title(main, fallback)));
  lines.emplace_back();
  if (auto line = markdown::resolved_from_line(member(context, "resolvedFrom"))) {
    lines.push_back(std::move(*line));
    lines.emplace_back();
  }
  if (const json::value* temporal = member(context, "temporalContext")) {
    const json::value* journal = member(*temporal, "isJournal");
    const json::value* date = member(*temporal, "date");
    // The date is written only when "isJournal" is JSON true; a date alone adds no line.
    if (journal != nullptr && journal->is_bool() && journal->get_bool() && date != nullptr) {
      if (const auto day = wire::whole_number(*date)) {
        lines.push_back("Journal: " + std::to_string(*day));
        lines.emplace_back();
      }
    }
  }

  // The page's blocks as trees, whatever follows.
  const std::span<const json::value> direct = array_of(member(context, "directBlocks"));
  const std::int64_t page_id = entity::id_of(&main).value_or(0);
  std::vector<json::object> rows;
  rows.reserve(direct.size());
  for (const json::value& element : direct) {
    json::object row = element.is_object() ? element.get_object() : json::object();
    // A row naming neither page nor parent is assigned to the main page, under the same id that
    // `order` lists. That id is 0 when the main page has none, so such rows still share one page.
    if (missing_null_or_false(row.if_contains("page")) &&
        missing_null_or_false(row.if_contains("parent"))) {
      row["page"] = json::object{{"id", page_id}};
    }
    rows.push_back(std::move(row));
  }
  const std::int64_t order[] = {page_id};
  std::vector<json::value> roots;
  for (block_tree::PageRoots& page :
       block_tree::build_block_trees_ordered(std::move(rows), order)) {
    for (json::value& root : page.roots) roots.push_back(std::move(root));
  }

  markdown::LineFlags flags;
  flags.snippet_lines = snippet_lines;
  std::vector<std::string> properties;
  // Once a pre-block supplies the property lines, pre-blocks are skipped in the tree, or the same
  // text would appear twice. Without one, the lines come from the main page's "properties" and
  // nothing is skipped.
  if (auto pre = markdown::pre_block_lines(roots)) {
    properties = std::move(*pre);
    flags.skip_pre_blocks = true;
  } else {
    properties = markdown::render_properties(member(main, "properties"));
  }
  if (!properties.empty()) {
    append_lines(lines, std::move(properties));
    lines.emplace_back();
  }

  // The count is of the elements in "directBlocks", not of the roots built from them, so nested
  // blocks and pre-blocks are included.
  if (!direct.empty()) {
    lines.push_back(heading(
        level + 1, "Blocks (" + count_text(direct.size(), total_of(context, "blocks")) + ")"));
    lines.emplace_back();
    markdown::TreeWriter writer(std::nullopt, flags);
    markdown::write_tree(writer, roots, 0);
    append_lines(lines, std::move(writer.lines));
    lines.emplace_back();
  } else {
    lines.emplace_back("(this page has no blocks)");
    lines.emplace_back();
  }

  const std::span<const json::value> related = array_of(member(context, "relatedPages"));
  if (!related.empty()) {
    lines.push_back(heading(
        level + 1,
        "Related pages (" + count_text(related.size(), total_of(context, "relatedPages")) + ")"));
    lines.emplace_back();
    std::string items;
    for (const json::value& element : related) {
      if (!items.empty()) items += ", ";
      const json::value* page = member(element, "page");
      items +=
          "[[" + markdown::page_title(page != nullptr ? *page : json::value(), std::nullopt) + "]]";
      const json::value* type = member(element, "relationshipType");
      // Only a type other than "inbound" is spelled out: A as "inbound" and B as "outbound" give
      // "[[A]], [[B]] (outbound)".
      if (type != nullptr && type->is_string() && type->get_string() != "inbound") {
        items += " (" + std::string(type->get_string()) + ")";
      }
    }
    lines.push_back(std::move(items));
    lines.emplace_back();
  }

  const std::span<const json::value> references = array_of(member(context, "references"));
  if (!references.empty()) {
    lines.push_back(heading(
        level + 1,
        "References (" + count_text(references.size(), total_of(context, "references")) + ")"));
    lines.emplace_back();
    struct Group {
      json::value source;
      std::vector<json::value> blocks;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> by_key;
    for (const json::value& element : references) {
      const json::value* source_member = member(element, "sourcePage");
      const json::value source = source_member != nullptr && source_member->is_object()
                                     ? *source_member
                                     : json::value(json::object());
      const auto id = entity::id_of(&source);
      // The leading control character keeps titles apart from ids: a page with id 12 has the key
      // "12", while one without an id but titled "12" has another. Sources with neither id nor
      // title share one group.
      const std::string key =
          id ? std::to_string(*id) : "\x01" + markdown::page_title(source, std::nullopt);
      // The map holds an index rather than a pointer because `groups` may reallocate as it grows.
      // Groups keep the order of first appearance, and the first reference's source page supplies
      // the heading.
      auto [at, created] = by_key.try_emplace(key, groups.size());
      if (created) groups.push_back({source, {}});
      const json::value* block = member(element, "block");
      groups[at->second].blocks.push_back(block != nullptr ? *block : json::value());
    }
    for (Group& group : groups) {
      lines.push_back(
          heading(level + 2, "[[" + markdown::page_title(group.source, std::nullopt) + "]]"));
      lines.emplace_back();
      std::vector<json::value> shown;
      shown.reserve(group.blocks.size());
      for (const json::value& block : group.blocks) {
        json::object copy = block.is_object() ? block.get_object() : json::object();
        // Emptying the children limits each reference to its own entry. An element that is no
        // object became an empty object above, so it still gets an entry, since write_tree passes
        // over non-objects.
        copy["children"] = json::array();
        shown.emplace_back(std::move(copy));
      }
      markdown::LineFlags reference_flags;
      reference_flags.snippet_lines = snippet_lines;
      // A new writer per group starts with no last trail, so an ancestors trail written under one
      // source page does not suppress the same trail under the next.
      markdown::TreeWriter writer(std::nullopt, reference_flags);
      markdown::write_tree(writer, shown, 0);
      append_lines(lines, std::move(writer.lines));
      lines.emplace_back();
    }
  }

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  // Removes the empty line left by the last part, so that the text ends in exactly one line feed.
  out.resize(text::trim_end(out).size());
  out += '\n';
  return out;
}

}  // namespace quillmap::markdown_context
