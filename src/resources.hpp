// The two resources: the reading guide at logseq://guide, and any page of the graph as Markdown
// through the template logseq://page/{name}. One table of resources (read by exact URI) and one
// of templates (read by URI prefix) hold each definition with its reader; `read` looks the URI
// up in them. Failures are JSON-RPC errors: -32002 for what does not exist, -32602 for a URI
// that names no page properly or a name that fits several pages, -32603 for anything else.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "mcp/types.hpp"
#include "result.hpp"

namespace quillmap::resources {

/// The text of a resource, or the JSON-RPC error that answers the read instead.
using Text = Result<std::string, mcp::ErrorData>;

/// Reads one resource's text for the URI as requested.
using Reader = boost::asio::awaitable<Text> (*)(const client::LogseqClient& client,
                                                std::string uri);

/// One resource of `resources/list`, read when a request names its URI exactly.
struct ResourceSpec {
  std::string_view uri;
  std::string_view name;
  std::string_view title;
  std::string_view description;
  Reader read;

  /// {"uri","name","title","description","mimeType"}.
  json::object to_json() const;
};

/// One template of `resources/templates/list`, read for every URI that starts with its prefix.
struct TemplateSpec {
  std::string_view uri_template;
  std::string_view uri_prefix;
  std::string_view name;
  std::string_view title;
  std::string_view description;
  Reader read;

  /// {"uriTemplate","name","title","description","mimeType"}.
  json::object to_json() const;
};

/// The MIME type of every resource text.
inline constexpr std::string_view kMimeType = "text/markdown";

/// The most characters of block lines a page resource holds; a resource is read whole in one
/// answer, so a longer page is cut with a note that points to the paged tools.
inline constexpr std::size_t kPageBudget = 50000;

/// The names a guide lists the tools by, in its order: where to start first.
inline constexpr std::string_view GUIDE_ORDER[] = {
    "logseq_find_pages",       "logseq_get_current",     "logseq_get_graph",
    "logseq_get_page",         "logseq_get_block",       "logseq_find_blocks",
    "logseq_explore_timeline", "logseq_explore_context", "logseq_explore_network",
    "logseq_check_links",
};

/// The resources: the guide.
std::span<const ResourceSpec> list();

/// The templates: the page.
std::span<const TemplateSpec> templates();

/// The guide: the server's instructions, then one line per tool, prompt and resource.
std::string build_guide();

/// The page name of a URI that starts with "logseq://page/": the rest, percent-decoded, UTF-8,
/// trimmed, not empty and at most 200 characters.
Result<std::string, mcp::ErrorData> page_name_from_uri(std::string_view uri);

/// The contents record with the MIME type of every resource text.
mcp::TextResourceContents as_markdown(mcp::TextResourceContents contents);

/// The `resources/read` result for the URI, compared exactly: {"contents":[one text item]}.
boost::asio::awaitable<Result<json::object, mcp::ErrorData>> read(
    const client::LogseqClient& client, std::string uri);

/// The text of a page URI: the page with its blocks as Markdown, cut at the page budget, with
/// the footer of its warnings.
boost::asio::awaitable<Text> read_page(const client::LogseqClient& client, std::string uri);

/// The Markdown of a fetched page: its title (else the name asked for), properties and block
/// lines within the page budget, the cut note when they were cut, and the footer of the page's
/// own warnings.
std::string page_markdown(const json::value& page, std::string_view name);

/// The JSON-RPC error of a failed page read: a page that does not exist is -32002 with the URI,
/// a name that fits several pages -32602, any other failure -32603; the message is the error's
/// text.
mcp::ErrorData page_error(const errors::ToolError& error, std::string_view uri);

}  // namespace quillmap::resources
