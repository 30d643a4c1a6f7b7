/*
 * Serves the guide and the pages of the graph as Markdown, driven by two constant tables that tie
 * a URI or a URI prefix to a reader. read picks the reader, awaits its text and wraps it in the
 * result; an error from the reader is the answer instead. For a page, read_page runs
 * page_name_from_uri, fetches the page, and hands it to page_markdown, or a failed fetch to
 * page_error. The guide is put together anew on each call from the registered tools and prompts.
 */
#include "resources.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "markdown.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp_error.hpp"
#include "page_fetch.hpp"
#include "prompts.hpp"
#include "server.hpp"
#include "text.hpp"
#include "tools/mod.hpp"

namespace quillmap::resources {
namespace {

// Page names are short; a longer one is a mistake in the URI, and refusing it keeps a hostile
// URI from turning into a large query.
constexpr std::size_t kMaxNameChars = 200;

// Used both to choose read_page in the template table and to strip the URI in page_name_from_uri,
// so the two agree on where the name starts.
constexpr std::string_view kPagePrefix = "logseq://page/";

Err<mcp::ErrorData> invalid(std::string message) {
  return err(mcp_error::mcp_error(mcp::jsonrpc::kInvalidParams, message));
}

// Needs neither the client nor the URI, but takes both to fit the Reader type that the table
// stores.
boost::asio::awaitable<Text> read_guide(const client::LogseqClient&, std::string) {
  co_return build_guide();
}

constexpr ResourceSpec kResources[] = {
    {"logseq://guide", "guide", "LogSeq reading guide",
     "How to read this server's results, which tool to start with, and an index of tools and "
     "prompts.",
     read_guide},
};

constexpr TemplateSpec kTemplates[] = {
    {"logseq://page/{name}", kPagePrefix, "page", "LogSeq page",
     "One page and its blocks as Markdown text. The name is case-insensitive and may be an alias "
     "or an ISO date (2025-01-01) for a journal.",
     read_page},
};

// The first line of a tool's description: what the guide shows of it.
std::string_view first_line(std::string_view description) {
  // Without a line break, find gives npos and substr keeps the whole description.
  return text::trim(description.substr(0, description.find('\n')));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "%" with two hexadecimal digits becomes its byte; "+" and every other byte stay as they
// are. Nothing when a "%" lacks its two digits.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // A digit beyond the end counts as -1, like a character that is no digit, so a text ending in
    // "%4" is refused rather than read out of range.
    const int high = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
    const int low = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    // "%C3" gives 12 * 16 + 3 = 195. Bytes are decoded one by one and may not form valid UTF-8,
    // which page_name_from_uri checks afterwards.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// "logseq://guide, logseq://page/{name}": every URI the tables answer.
std::string available() {
  std::string out;
  for (const ResourceSpec& row : kResources)
    out += (out.empty() ? "" : ", ") + std::string(row.uri);
  for (const TemplateSpec& row : kTemplates) {
    out += (out.empty() ? "" : ", ") + std::string(row.uri_template);
  }
  return out;
}

}  // namespace

json::object ResourceSpec::to_json() const {
  return json::object{{"uri", uri},
                      {"name", name},
                      {"title", title},
                      {"description", description},
                      {"mimeType", kMimeType}};
}

json::object TemplateSpec::to_json() const {
  return json::object{{"uriTemplate", uri_template},
                      {"name", name},
                      {"title", title},
                      {"description", description},
                      {"mimeType", kMimeType}};
}

// The span views a constant table with static storage, so it stays valid for the whole run; the
// same holds for templates().
std::span<const ResourceSpec> list() {
  return kResources;
}

std::span<const TemplateSpec> templates() {
  return kTemplates;
}

std::string build_guide() {
  const auto& tools = tools::list();
  std::string tool_lines;
  // The guide follows GUIDE_ORDER, not the order of registration, and gives a line just to the
  // tools named there.
  for (std::string_view name : GUIDE_ORDER) {
    const tool::Tool* found = nullptr;
    for (const tool::Tool& t : tools) {
      if (t.name == name) found = &t;
    }
    // The guide order is the program's own list; a name no tool has is a defect to stop at,
    // not a line to leave out of the guide quietly.
    if (found == nullptr) {
      // A string_view need not end in a null byte, so the length is passed along with the pointer.
      std::fprintf(stderr, "the guide lists a tool that is not registered: %.*s\n",
                   static_cast<int>(name.size()), name.data());
      std::abort();
    }
    if (!tool_lines.empty()) tool_lines += '\n';
    tool_lines += "- " + found->name + ": " + std::string(first_line(found->description));
  }
  std::string prompt_lines;
  for (const prompts::PromptSpec& prompt : prompts::list()) {
    if (!prompt_lines.empty()) prompt_lines += '\n';
    prompt_lines += "- " + std::string(prompt.name) + ": " + std::string(prompt.description);
  }
  std::string guide = "# quillmap guide\n\n";
  guide += server::INSTRUCTIONS;
  guide += "\n\n## Tools\n\n" + tool_lines + "\n\n## Prompts\n\n" + prompt_lines +
           "\n\n## Resources\n\n"
           "- logseq://guide: this guide\n"
           "- logseq://page/{name}: one page as text (URL-encode the name; aliases and ISO dates "
           "work)\n";
  return guide;
}

Result<std::string, mcp::ErrorData> page_name_from_uri(std::string_view uri) {
  // The min keeps substr from throwing on a URI shorter than the prefix; such a URI leaves an
  // empty name, which is refused below.
  const std::string_view encoded = uri.substr(std::min(uri.size(), kPagePrefix.size()));
  const std::optional<std::string> decoded = percent_decode(encoded);
  if (!decoded || !text::is_valid_utf8(*decoded)) {
    return invalid("Invalid page name encoding in " + std::string(uri) +
                   ". URL-encode the page name.");
  }
  // The checks from here on see the decoded name: "%20%20" trims to nothing and counts as no name.
  // The view points into decoded, so the name is copied on return.
  const std::string_view name = text::trim(*decoded);
  if (name.empty()) {
    return invalid("No page name in " + std::string(uri) + ". Use logseq://page/{name}.");
  }
  // The limit applies to characters after decoding, not to the length of the URI: 200 times
  // "%C3%A9" is 1200 bytes of URI but passes. The message spells out 200, so it must change
  // together with kMaxNameChars.
  if (const std::size_t count = text::count_chars(name); count > kMaxNameChars) {
    return invalid("Page name is " + std::to_string(count) + " characters; the limit is 200.");
  }
  return std::string(name);
}

mcp::TextResourceContents as_markdown(mcp::TextResourceContents contents) {
  contents.mime_type = std::string(kMimeType);
  return contents;
}

// The URI is taken by value so that the coroutine owns it across its suspension; the client is
// held by reference and must outlive the read.
boost::asio::awaitable<Result<json::object, mcp::ErrorData>> read(
    const client::LogseqClient& client, std::string uri) {
  Reader reader = nullptr;
  for (const ResourceSpec& row : kResources) {
    if (row.uri == uri) reader = row.read;
  }
  for (const TemplateSpec& row : kTemplates) {
    // The null test lets an exact match in the resource table win over a prefix, and among
    // templates the first match win.
    if (reader == nullptr && uri.starts_with(row.uri_prefix)) reader = row.read;
  }
  if (reader == nullptr) {
    co_return err(mcp_error::resource_not_found(
        "Unknown resource " + json::quote(uri) + ". Available: " + available() + ".", uri));
  }
  // The reader gets its own copy of the URI, because the result below still has to name it.
  QM_CO_TRY(std::string text, co_await reader(client, uri));
  const mcp::TextResourceContents contents =
      as_markdown(mcp::TextResourceContents{std::move(uri), std::nullopt, std::move(text)});
  co_return json::object{{"contents", json::array{contents.to_json()}}};
}

boost::asio::awaitable<Text> read_page(const client::LogseqClient& client, std::string uri) {
  QM_CO_TRY(std::string name, page_name_from_uri(uri));
  // References and embeds stay as the page writes them; logseq_get_page resolves them on
  // request.
  auto page = co_await page_fetch::fetch_full_page(client, name, true, false);
  // Passes the URI as requested, not the decoded name, so that a not-found error names what the
  // client asked for.
  if (!page.ok()) co_return err(page_error(page.error(), uri));
  co_return page_markdown(json::value(std::move(page).value().page), name);
}

// The cut note takes its number from kPageBudget, so it reads "Cut at 50000 characters" and
// follows a change of the budget. The options are filled by position and must keep the order of
// the fields of PageOptions.
std::string page_markdown(const json::value& page, std::string_view name) {
  const markdown::PageOptions options{
      kPageBudget,
      "[Cut at " + std::to_string(kPageBudget) +
          " characters. The page continues. Read the rest in pages with logseq_get_page and "
          "detail \"full\", or one block with logseq_get_block.]",
      std::string(name),
      true,
  };
  // The tips switch plays no part here: a resource is no tool result, and no tip names it.
  return markdown::with_footer(markdown::render_page(page, options),
                               markdown::FooterMeta::of_result(page, {}));
}

// Sorts by the kind the error holds, not by its text. A kind without a branch here is reported as
// an internal error, so a new kind that the client can correct needs its own branch.
mcp::ErrorData page_error(const errors::ToolError& error, std::string_view uri) {
  if (std::holds_alternative<errors::PageNotFound>(error.kind)) {
    return mcp_error::resource_not_found(error.text(), uri);
  }
  if (std::holds_alternative<errors::AmbiguousPage>(error.kind)) {
    return mcp_error::mcp_error(mcp::jsonrpc::kInvalidParams, error.text());
  }
  return mcp_error::mcp_error(mcp::jsonrpc::kInternalError, error.text());
}

}  // namespace quillmap::resources
