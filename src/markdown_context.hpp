// Markdown of a topic context: the page's title, how its name was resolved, its journal day, its
// properties and block tree, the pages related to it and the blocks elsewhere that reference it,
// grouped by their page. Pure: the context's JSON value in, text out; a member that is missing or
// of another kind counts as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"

namespace quillmap::markdown_context {

/// "<shown> of <total>" when a total is given and shown is below it, else "<shown>".
std::string count_text(std::uint64_t shown, std::optional<std::uint64_t> total);

/// The Markdown of a topic context. The title gets `level` "#" marks, the sections one more,
/// the source pages of the references two more, never more than six; with `snippet_lines`
/// every block is one snippet line with its uuid.
std::string render_topic_context(const json::value& context, std::uint64_t level,
                                 bool snippet_lines);

}  // namespace quillmap::markdown_context

namespace quillmap::markdown_context {

/// One line per edge whose two ends are among the nodes, in edge order.
std::vector<std::string> edge_lines(const json::array& nodes, const json::array& edges);

/// The Markdown of one page of a walked network: pages by depth, then the links between them.
std::string render_network(const json::value& network);

/// The Markdown of a path answer: the chain of pages and its links, or "(no path)".
std::string render_path(const json::value& path);

}  // namespace quillmap::markdown_context
