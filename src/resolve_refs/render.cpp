/*
 * Replaces tokens in a block's text with their targets' text, drawing on the Targets index.
 * annotate starts render at depth 1; render hands each token to resolve_token, which either leaves
 * it as written with a status or passes the target's texts through render again, one deeper. The
 * path of ids on the current branch stops loops, and the depth stops long chains. Entries for the
 * tokens gather in refs, while the renderer's own members gather warnings over all annotated
 * blocks, so all_warnings belongs after the last annotate.
 */
#include "resolve_refs/render.hpp"

#include <algorithm>

#include "text.hpp"

namespace quillmap::resolve_refs {
namespace {

using tokens::Token;
using tokens::TokenKind;

std::optional<std::string> title_of_page(const std::optional<std::string>& original_name,
                                         const std::optional<std::string>& name) {
  return original_name ? original_name : name;
}

// The title of the page a block row is on.
std::optional<std::string> page_title(const wire::TargetRow& row) {
  if (!row.page) return std::nullopt;
  return title_of_page(row.page->original_name, row.page->name);
}

// The reference id of a token: what a path holds and what the warnings count.
std::string reference_id(const Token& token) {
  // A ref and a block embed of one uuid share an id, so a loop is caught across both forms; the
  // prefix keeps page names apart from uuids. token_key, in contrast, tells the two forms apart.
  return token.kind == TokenKind::PageEmbed ? "page:" + token.lookup : token.lookup;
}

// Works on a copy so that neighbouring tokens keep the outer path: the same target twice in a row
// is no cycle.
Path extended(const Path& path, std::string id) {
  Path inner = path;
  inner.push_back(std::move(id));
  return inner;
}

ResolvedRef first_entry(const Token& token) {
  ResolvedRef ref;
  switch (token.kind) {
    case TokenKind::Ref:
      ref.uuid = token.lookup;
      break;
    case TokenKind::BlockEmbed:
      ref.uuid = token.lookup;
      ref.embed = "block";
      break;
    case TokenKind::PageEmbed:
      ref.page = token.key;
      ref.embed = "page";
      break;
  }
  return ref;
}

// Entries that agree in kind, target and status say the same thing; the first stays.
json::array distinct_entries(const std::vector<ResolvedRef>& refs) {
  std::unordered_set<std::string> seen;
  json::array out;
  for (const ResolvedRef& ref : refs) {
    std::string key = ref.embed.value_or("ref");
    key += '\n';
    // Page names are compared in lower case, so two spellings of one page merge. The status is
    // part of the key: a target shown in one place and cut by depth in another keeps both entries.
    key += ref.uuid ? *ref.uuid : text::to_lower(ref.page.value_or(""));
    key += '\n';
    key += status_name(ref.status);
    if (seen.insert(std::move(key)).second) out.push_back(ref.to_json());
  }
  return out;
}

}  // namespace

std::string_view status_name(RefStatus status) {
  switch (status) {
    case RefStatus::Ok:
      return "ok";
    case RefStatus::Cycle:
      return "cycle";
    case RefStatus::Unavailable:
      return "unavailable";
    case RefStatus::DepthLimit:
      return "depth_limit";
    case RefStatus::Missing:
      return "missing";
  }
  return "ok";  // unreachable: the switch covers every status
}

json::object ResolvedRef::to_json() const {
  json::object out;
  if (uuid) out["uuid"] = *uuid;
  if (embed) out["embed"] = *embed;
  out["content"] = content ? json::value(*content) : json::value(nullptr);
  out["page"] = page ? json::value(*page) : json::value(nullptr);
  out["status"] = status_name(status);
  return out;
}

Renderer::Renderer(const Targets& targets, ResolveLimits limits)
    : targets_(targets), limits_(limits) {}

json::value Renderer::annotate(json::value block) {
  json::object* object = block.if_object();
  if (object == nullptr) return block;
  const json::value* content = object->if_contains("content");
  if (content && content->is_string()) {
    const std::string_view text = content->get_string();
    if (!tokens::scan(text).empty()) {
      const json::value* uuid = object->if_contains("uuid");
      Path path;
      // Seeding the path with the block's own uuid makes a reference to itself a cycle at once;
      // without a uuid its text could be inserted once before the loop is seen.
      if (uuid && uuid->is_string()) path.push_back(text::to_lower(uuid->get_string()));
      std::vector<ResolvedRef> refs;
      // text views the string inside the object, so rendering has to finish before the two new
      // keys are inserted, which may move the object's contents.
      std::string resolved = render(text, path, 1, refs);
      (*object)["resolvedContent"] = std::move(resolved);
      (*object)["resolvedRefs"] = distinct_entries(refs);
    }
  }
  // Looked up after those inserts, since they may invalidate element pointers taken earlier. Each
  // child starts again at depth 1 with its own path.
  if (json::value* children = object->if_contains("children"); children && children->is_array()) {
    for (json::value& child : children->get_array()) child = annotate(std::move(child));
  }
  return block;
}

std::string Renderer::render(std::string_view text, const Path& path, std::uint64_t depth,
                             std::vector<ResolvedRef>& refs) {
  std::string out;
  std::size_t copied = 0;
  for (const Token& token : tokens::scan(text)) {
    // For "see ((u)) now" the token spans 4 to 9: "see " is copied, then the replacement, and "
    // now" after the loop. The tokens must come in ascending order without overlap, or the
    // subtraction wraps around.
    out.append(text.substr(copied, token.start - copied));
    copied = token.end;
    // Nested rendering appends to `refs`, so the entry is held by its position.
    const std::size_t entry = refs.size();
    refs.push_back(first_entry(token));
    const std::optional<std::string> replacement = resolve_token(token, path, depth, refs, entry);
    out += replacement ? *replacement : token.raw;
  }
  out.append(text.substr(copied));
  return out;
}

std::optional<std::string> Renderer::resolve_token(const Token& token, const Path& path,
                                                   std::uint64_t depth,
                                                   std::vector<ResolvedRef>& refs,
                                                   std::size_t entry) {
  std::string id = reference_id(token);
  const bool is_page_embed = token.kind == TokenKind::PageEmbed;
  const auto row_of_uuid = targets_.by_uuid.find(token.lookup);
  const bool has_uuid_entry = row_of_uuid != targets_.by_uuid.end();

  // The order of the checks decides the status. The cycle check leads because the given block's
  // own uuid may never have been fetched and would otherwise end as depth_limit.
  if (std::find(path.begin(), path.end(), id) != path.end()) {
    refs[entry].status = RefStatus::Cycle;
    if (!is_page_embed && has_uuid_entry && row_of_uuid->second) {
      refs[entry].page = page_title(*row_of_uuid->second);
    }
    return std::nullopt;
  }
  // An unanswered token usually has no entry in the index, so this has to precede the depth check,
  // which would claim it.
  if (targets_.unanswered.contains(token_key(token))) {
    refs[entry].status = RefStatus::Unavailable;
    unavailable_.insert(std::move(id));
    return std::nullopt;
  }
  // The depth check comes before the missing check: a target beyond the limit is reported as
  // such whether or not it exists.
  const auto page_entry = targets_.pages.find(token.lookup);
  const bool has_entry = is_page_embed ? page_entry != targets_.pages.end() : has_uuid_entry;
  // The depth test is needed even with an entry: a target fetched for a token at level 1 may turn
  // up again at depth 3, where a max_depth of 2 leaves it as written.
  if (!has_entry || depth > limits_.max_depth) {
    refs[entry].status = RefStatus::DepthLimit;
    beyond_depth_.insert(std::move(id));
    return std::nullopt;
  }
  const bool has_target =
      is_page_embed ? page_entry->second.page != nullptr : row_of_uuid->second != nullptr;
  if (!has_target) {
    refs[entry].status = RefStatus::Missing;
    return std::nullopt;
  }

  const Path inner = extended(path, std::move(id));
  std::string content;
  switch (token.kind) {
    case TokenKind::Ref: {
      const wire::TargetRow& row = *row_of_uuid->second;
      std::optional<std::string> page = page_title(row);
      // A row without a page title falls back to its own names, as for a reference to a page
      // itself.
      refs[entry].page = page ? std::move(page) : title_of_page(row.original_name, row.name);
      content = render(tokens::target_text(row), inner, depth + 1, refs);
      break;
    }
    case TokenKind::BlockEmbed:
      refs[entry].page = page_title(*row_of_uuid->second);
      content = expand_block_embed(token, inner, depth, refs);
      break;
    case TokenKind::PageEmbed: {
      const wire::TargetRow& page = *page_entry->second.page;
      std::string title = title_of_page(page.original_name, page.name).value_or(token.key);
      refs[entry].page = title;
      content = expand_page_embed(token, page_entry->second, title, inner, depth, refs);
      break;
    }
  }
  refs[entry].content = content;
  return content;
}

std::string Renderer::expand_block_embed(const Token& token, const Path& inner, std::uint64_t depth,
                                         std::vector<ResolvedRef>& refs) {
  const auto items = targets_.embeds.find(token.lookup);
  const std::size_t total = items == targets_.embeds.end() ? 0 : items->second.size();
  const std::size_t shown = std::min<std::uint64_t>(total, limits_.max_embed);
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) {
    const EmbedItem& item = items->second[i];
    if (i > 0) out += '\n';
    if (item.level > 0) {
      // Level 1 starts with two spaces and a dash, level 2 with four spaces and a dash; level 0
      // has neither.
      out.append(2 * item.level, ' ');
      out += "- ";
    }
    // All items share inner, which holds the embedded block's id but not its children's, so a
    // child may expand a sibling within the depth limit.
    out += render(tokens::target_text(*item.row), inner, depth + 1, refs);
  }
  const EmbedNote note{
      token.lookup, "block " + token.lookup,
      "Call logseq_get_block with uuid \"" + token.lookup + "\" and include_children true.",
      "blocks"};
  return out + embed_truncation(note, shown, total);
}

std::string Renderer::expand_page_embed(const Token& token, const PageEntry& entry,
                                        const std::string& title, const Path& inner,
                                        std::uint64_t depth, std::vector<ResolvedRef>& refs) {
  const std::size_t total = entry.blocks.size();
  const std::size_t shown = std::min<std::uint64_t>(total, limits_.max_embed);
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += '\n';
    out += "- ";
    out += render(tokens::target_text(*entry.blocks[i]), inner, depth + 1, refs);
  }
  const EmbedNote note{"page:" + token.lookup, "page \"" + title + "\"",
                       "Call logseq_get_page with page \"" + title + "\" and detail \"full\".",
                       "top-level blocks"};
  return out + embed_truncation(note, shown, total);
}

std::string Renderer::embed_truncation(const EmbedNote& note, std::uint64_t shown,
                                       std::uint64_t total) {
  // With 25 blocks and a max_embed of 20, shown is 20: a warning says 20 of 25 and the text ends
  // in "[... 5 more blocks not shown]". An embed shown in full, or an empty one, leaves no
  // warning.
  if (shown >= total) return {};
  meta::Warning warning{"embed_truncated",
                        "Embed of " + note.label + " shows " + std::to_string(shown) + " of " +
                            std::to_string(total) + " " + note.noun + ".",
                        note.how};
  std::string key = "embed:" + note.id;
  // The map gives each embed's place in embed_warnings_, so an embed met repeatedly has one
  // warning, replaced in place, and the first-met order stays.
  const auto [at, added] = embed_warning_at_.try_emplace(key, embed_warnings_.size());
  if (added) {
    embed_warnings_.emplace_back(std::move(key), std::move(warning));
  } else {
    embed_warnings_[at->second].second = std::move(warning);
  }
  return "\n[... " + std::to_string(total - shown) + " more " + note.noun + " not shown]";
}

// Cycles and missing targets raise no warning; they show only in the status of their entries.
std::vector<meta::Warning> Renderer::all_warnings() const {
  std::vector<meta::Warning> out;
  out.reserve(embed_warnings_.size() + 2);
  for (const auto& [key, warning] : embed_warnings_) out.push_back(warning);
  if (!beyond_depth_.empty()) {
    out.push_back({"refs_depth_limit",
                   std::to_string(beyond_depth_.size()) +
                       " reference(s) were not followed because they are more than " +
                       std::to_string(limits_.max_depth) +
                       " levels deep. They are left as written.",
                   "Fetch each ref whose status is \"depth_limit\" with logseq_get_block (its "
                   "uuid) or logseq_get_page (its page)."});
  }
  if (!unavailable_.empty()) {
    out.push_back(meta::unavailable(
        "refs_unavailable",
        "LogSeq returned no answer when looking up " + std::to_string(unavailable_.size()) +
            " reference(s) (possibly no graph open or a re-index in progress), so they were not "
            "resolved and are left as written with status \"unavailable\". This does not mean "
            "they are missing. "));
  }
  return out;
}

}  // namespace quillmap::resolve_refs
