// What a block search asks for, checked before Logseq is asked anything: the filters of one call,
// the sentence that says what they ask for, and the notes that name resolution leaves for the
// result (how a name was matched, the alias groups searched, the warnings of the lookup).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dates.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "page_argument.hpp"
#include "property.hpp"
#include "resolve/alias.hpp"
#include "resolve/candidate.hpp"
#include "result.hpp"
#include "tools/find_blocks/arguments.hpp"

namespace quillmap::tools::find_blocks {

namespace scope {

/// A page or links_to name as given, and the page ids of its alias group (never empty, each at
/// least 1).
struct NamedIds {
  std::string name;
  std::vector<std::uint64_t> ids;
};

/// A name that reached its page other than by the exact name.
struct FromNote {
  std::string name;  // as given
  resolve::MatchKind match_kind;
  std::string resolved_to;  // the page's display name

  friend bool operator==(const FromNote&, const FromNote&) = default;
};

/// A page searched under all the names of its alias group.
struct AliasNote {
  std::string page;                  // the page's display name
  std::vector<std::string> aliases;  // every member's display name, the page's own included

  friend bool operator==(const AliasNote&, const AliasNote&) = default;
};

/// What name resolution noted for the result.
struct Notes {
  std::vector<FromNote> resolved_from;
  std::vector<AliasNote> resolved_aliases;
  std::vector<meta::Warning> warnings;

  /// [{"name","matchedBy","resolvedTo"}...], or none when there is no note.
  std::optional<json::value> resolved_from_value() const;
  /// {page: [names...]...}, or none when there is no note.
  std::optional<json::value> resolved_aliases_value() const;

  friend bool operator==(const Notes&, const Notes&) = default;
};

/// The page ids of an alias group, for the name as given; the invalid entity-id error of a
/// member id below 1, or a plain message for a group without ids.
Result<std::vector<std::uint64_t>, errors::ToolError> ids_of(const resolve::alias::AliasSet& set,
                                                             std::string_view name);

/// The invalid-parameter error of a blank page name: the value shown as JSON text.
using page_argument::blank_page;

}  // namespace scope

/// The checked filters of one call. A block is a hit when it meets every one given.
struct Filters {
  std::optional<Period> period;
  std::optional<std::string> text;  // never empty
  std::optional<property::PropertyFilter> property;
  std::optional<scope::NamedIds> page;
  std::vector<scope::NamedIds> links;  // one per links_to name, in order, repeats kept
  scope::Notes notes;

  /// The filters of the arguments, with the page and link names still to be resolved; the
  /// invalid-parameter error of a blank name, a bad property or period, or no filter at all.
  static Result<Filters, errors::ToolError> from_args(const Args& args, dates::CalendarDate today);

  /// What resolution fills in.
  struct Scope {
    std::optional<scope::NamedIds> page;
    std::vector<scope::NamedIds> links;
    scope::Notes notes;
  };
  /// The filters with the page, the links and the notes of `scope`.
  static Filters scoped(Filters filters, Scope scope);

  /// "contain \"x\" and sit on the page \"p\" and link to \"l\" and ...".
  std::string describe() const;
};

}  // namespace quillmap::tools::find_blocks
