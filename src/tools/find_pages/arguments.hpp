// The arguments of logseq_find_pages and the schema that clients see and the readers apply; the
// stored arguments that every cursor and snapshot of the tool carries, and a cursor read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "output_format.hpp"
#include "property.hpp"
#include "result.hpp"
#include "snapshots.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::find_pages {

/// The tool's name, which its cursors carry.
inline constexpr std::string_view kTool = "logseq_find_pages";

/// The largest page: a larger limit is taken as this.
inline constexpr std::uint64_t kMostPerPage = 1000;

/// One call's arguments, in declaration order (the order of reading, of the schema's properties
/// and of the stored arguments). Every filter is optional.
struct Args {
  std::optional<std::string> text;
  std::optional<std::vector<std::string>> names;  // 1 to 50
  std::optional<std::string> property;
  std::optional<args::Scalar> value;
  std::uint64_t limit = 200;                        // not capped while reading
  std::optional<output_format::ListFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();

  /// The page size: the limit, at most 1000.
  std::uint64_t page_size() const;
};

/// The arguments a cursor carries: those given, the limit capped, the format only when given,
/// never the cursor.
json::object stored_arguments(const Args& args);

/// A cursor of this tool read back.
struct Resume {
  /// The cursor's content, or the invalid-parameter error of a token that is no cursor of this
  /// tool, or whose stored arguments are none this tool takes.
  static Result<Resume, errors::ToolError> read(std::string_view token);

  Args args;                   // read from the stored arguments
  json::object stored;         // the cursor's "args", unchanged
  std::uint64_t at = 0;        // listed pages before the next page
  std::string anchor;          // Logseq's name of the last page the page before showed
  snapshots::SnapshotKey key;  // where the listing is kept
  std::string token;           // as the client sent it
};

/// A call as the listing needs it.
struct Search {
  Args args;                     // the cursor's stored arguments when the call gave one
  std::optional<Resume> resume;  // the cursor read back
  std::optional<property::PropertyFilter> filter;
  json::object stored;  // the stored arguments: made from the call's, or the cursor's unchanged
};

/// The search of a call that the tools' front read (fresh arguments, or a cursor read back): its
/// property filter, whose refusal on a cursor's arguments is the cursor's, and its stored
/// arguments.
Result<Search, errors::ToolError> search_of(std::variant<Args, Resume> call);

}  // namespace quillmap::tools::find_pages
