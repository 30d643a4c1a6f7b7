/*
 * Builds the sentences a failed tool call answers with. ToolError::text picks the wording by the
 * kind held: some kinds bring their own text, and the others are put together in its visitor. The
 * two page-name failures quote names through the shared JSON helper, so a quotation mark or line
 * break inside a name can't blur where it ends. All of it is plain string building that leaves the
 * errors unchanged.
 */
#include "errors.hpp"

#include "json.hpp"

namespace quillmap::errors {
namespace {

// Opens with a blank line because it is appended directly to the problem, with no separator added
// there.
constexpr const char* kShapeSteps =
    "\n\nSteps to fix:\n1. Check which LogSeq version is running. This server is tested against "
    "LogSeq 0.10.x, and a different version may name or type fields differently\n2. If the "
    "version is right, report this on the project's GitHub issues with the method name and the "
    "path above (leave out page names and block text)";

}  // namespace

std::string quoted(std::string_view text) {
  return json::quote(text);
}

std::string PageNotFound::text() const {
  std::string out = "No page " + quoted(name) + ".";
  // With no close names the whole part is dropped, so the text never shows an empty list. The
  // names "A" and "B" give " Closest: A, B.", without the quotes that the missing name gets.
  if (!closest.empty()) {
    out += " Closest: ";
    for (std::size_t i = 0; i < closest.size(); ++i) {
      if (i > 0) out += ", ";
      out += closest[i];
    }
    out += ".";
  }
  out +=
      " Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse "
      "names.";
  return out;
}

// Neither number is checked here. The wording speaks of a rest that was left out, so it holds only
// when total is larger than listed.
std::string candidates_cut_sentence(std::uint64_t listed, std::uint64_t total) {
  return "Showing " + std::to_string(listed) + " of " + std::to_string(total) +
         ", the most this lists; the rest can't be fetched in one call. To narrow it down, call "
         "logseq_find_pages with text set to part of the page name you mean, or use its full "
         "namespaced name.";
}

std::string AmbiguousPage::text() const {
  const std::uint64_t listed = candidates.size();
  std::string out = quoted(name) + " matches " + std::to_string(total) + " pages: ";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) out += "; ";
    out += quoted(candidates[i].original_name) + " (" + candidates[i].reason + ")";
  }
  // The comparison also guards the unsigned subtraction, which would wrap to a huge number if
  // total were below listed. With 10 candidates and a total of 12 this adds " and 2 more", and the
  // sentence about the cut list follows; with equal numbers both are left out.
  if (total > listed) out += " and " + std::to_string(total - listed) + " more";
  out += ". ";
  if (total > listed) out += candidates_cut_sentence(listed, total) + " ";
  out += "Repeat the call with the exact name of one of them.";
  return out;
}

std::string ToolError::text() const {
  // There is no catch-all overload, so a kind added to the variant needs its own wording here.
  struct Visitor {
    std::string operator()(const Logseq& e) const { return e.text(); }
    std::string operator()(const UnexpectedShape& e) const {
      return "LogSeq answered " + e.method + " in a shape this server can't read: " + e.path +
             ": " + e.problem + kShapeSteps;
    }
    std::string operator()(const InvalidParameter& e) const {
      std::string out =
          "Invalid parameter '" + e.parameter + "': " + e.problem + "\n\nExpected: " + e.expected;
      if (e.example && !e.example->empty()) out += "\nExample: " + *e.example;
      return out;
    }
    std::string operator()(const PageNotFound& e) const { return e.text(); }
    std::string operator()(const AmbiguousPage& e) const { return e.text(); }
    std::string operator()(const InvalidValue& e) const { return e.text(); }
    std::string operator()(const MissingEntityId&) const {
      return "Invalid entity id: missing (expected a positive integer)";
    }
    std::string operator()(const Message& e) const { return e.text; }
  };
  return std::visit(Visitor{}, kind);
}

}  // namespace quillmap::errors
