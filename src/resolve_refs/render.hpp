// The renderer of a resolution: rewrites block content with every block reference and embed
// replaced by its target's text (or kept as written, with a status that says why), lists what
// it met in "resolvedRefs", and sums up the warnings of the whole call. It reads the index of
// fetched targets and sends nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json.hpp"
#include "meta.hpp"
#include "resolve_refs/mod.hpp"

namespace quillmap::resolve_refs {

/// What became of one reference.
enum class RefStatus {
  Ok,           // expanded; its content holds the target's text
  Cycle,        // already being expanded on the way here
  Unavailable,  // Logseq answered its query with null
  DepthLimit,   // deeper than the depth limit
  Missing,      // Logseq holds no such block or page
};

/// "ok", "cycle", "unavailable", "depth_limit" or "missing".
std::string_view status_name(RefStatus status);

/// One entry of "resolvedRefs".
struct ResolvedRef {
  std::optional<std::string> uuid;     // the target block's lower-case uuid; none for a page embed
  std::optional<std::string> content;  // the text that replaced the reference, when ok
  std::optional<std::string> page;     // the title of the target's page (or the embedded page)
  RefStatus status = RefStatus::Ok;
  std::optional<std::string> embed;  // "block" or "page"; none for a block reference

  /// "uuid" and "embed" when present, then "content" and "page" (null when absent), "status".
  json::object to_json() const;
};

/// What an embed tells the truncation step.
struct EmbedNote {
  std::string id;     // the reference id: the uuid, or "page:" and the lower-case name
  std::string label;  // names the embed in the warning
  std::string how;    // how to fetch all of it
  std::string noun;   // what its items are called
};

/// The ids that travel on a path: the lower-case uuid of a block reference or block embed, or
/// "page:" and the lower-case name of a page embed. A path holds the targets being expanded on
/// the way from the annotated block to the current text, outermost first.
using Path = std::vector<std::string>;

/// One per resolution, shared by all its blocks so that each warning counts the distinct
/// references of the whole call and each embed is reported once.
class Renderer {
 public:
  /// The targets must outlive the renderer.
  Renderer(const Targets& targets, ResolveLimits limits);

  /// The block with "resolvedContent" and "resolvedRefs" set when its content holds a reference
  /// or embed, and its "children" annotated in place; any other value unchanged.
  json::value annotate(json::value block);

  /// The text with each token replaced by its target's text (or kept as written), appending one
  /// entry per token met, nested ones after the one that holds them. `depth` is 1 for a
  /// block's own content.
  std::string render(std::string_view text, const Path& path, std::uint64_t depth,
                     std::vector<ResolvedRef>& refs);

  /// The note to append to an embed that shows `shown` of `total` items ("\n[... N more
  /// blocks not shown]", or the empty text when none was left out), recording its
  /// "embed_truncated" warning once per embed.
  std::string embed_truncation(const EmbedNote& note, std::uint64_t shown, std::uint64_t total);

  /// The "embed_truncated" warnings in order of first note, then "refs_depth_limit" and
  /// "refs_unavailable" when any reference got those statuses.
  std::vector<meta::Warning> all_warnings() const;

 private:
  // The replacement of one token whose entry is refs[entry]; none keeps it as written.
  std::optional<std::string> resolve_token(const tokens::Token& token, const Path& path,
                                           std::uint64_t depth, std::vector<ResolvedRef>& refs,
                                           std::size_t entry);
  std::string expand_block_embed(const tokens::Token& token, const Path& inner, std::uint64_t depth,
                                 std::vector<ResolvedRef>& refs);
  std::string expand_page_embed(const tokens::Token& token, const PageEntry& entry,
                                const std::string& title, const Path& inner, std::uint64_t depth,
                                std::vector<ResolvedRef>& refs);

  const Targets& targets_;
  ResolveLimits limits_;
  std::vector<std::pair<std::string, meta::Warning>> embed_warnings_;  // keyed "embed:" + id
  std::unordered_map<std::string, std::size_t> embed_warning_at_;      // key -> its position
  std::unordered_set<std::string> beyond_depth_;  // reference ids that got "depth_limit"
  std::unordered_set<std::string> unavailable_;   // reference ids that got "unavailable"
};

}  // namespace quillmap::resolve_refs
