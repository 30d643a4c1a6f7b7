// The tools' argument readers against each tool's input schema. The first byte picks the tool
// ("a" is the first of the ten in alphabetical order), the rest is the call's "arguments" (an
// object, or null for none). Each tool's front folds its parameter aliases and reads its
// declared fields, followed by the property filter (a number as the text JavaScript writes) and
// the period they feed. A refused argument is an "Invalid parameter" error with a text; an
// accepted one keeps the schema's bounds. The texts of a link check go on through every step of
// the call that needs no Logseq.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args.hpp"
#include "cursor.hpp"
#include "dates.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "mcp/jsonrpc.hpp"
#include "params.hpp"
#include "period.hpp"
#include "property.hpp"
#include "support.hpp"
#include "tool.hpp"
#include "tools/check_links/arguments.hpp"
#include "tools/check_links/mod.hpp"
#include "tools/explore_context/arguments.hpp"
#include "tools/explore_context/mod.hpp"
#include "tools/explore_network/arguments.hpp"
#include "tools/explore_network/mod.hpp"
#include "tools/explore_network/pages.hpp"
#include "tools/explore_timeline/arguments.hpp"
#include "tools/explore_timeline/mod.hpp"
#include "tools/explore_timeline/timeline.hpp"
#include "tools/find_blocks/arguments.hpp"
#include "tools/find_blocks/filters.hpp"
#include "tools/find_pages/arguments.hpp"
#include "tools/get_block/arguments.hpp"
#include "tools/get_current/arguments.hpp"
#include "tools/get_graph/arguments.hpp"
#include "tools/get_page/arguments.hpp"
#include "tools/table.hpp"

namespace quillmap::fuzz {
namespace {

void check_invalid_parameter(const errors::ToolError& error) {
  const auto* invalid = std::get_if<errors::ToolError::InvalidParameter>(&error.kind);
  check(invalid != nullptr && !invalid->parameter.empty(), "a bad argument is an invalid parameter",
        error.text());
  check_client_text(error.text(), "an invalid parameter has a text");
}

// Every accepted argument keeps the bounds its property sets in the schema.
void check_bounds(const json::object& schema, const json::object* arguments) {
  const json::object* properties = args::schema_properties(schema);
  if (properties == nullptr || arguments == nullptr) return;
  for (const auto& property : *properties) {
    const json::value* given = arguments->if_contains(property.key());
    if (given == nullptr || given->is_null()) continue;
    const args::Limits limits = args::Limits::of(&property.value());
    if (given->is_string() && limits.max_length) {
      check(text::count_chars(given->get_string()) <= *limits.max_length,
            "a text keeps its maxLength");
    }
    if (given->is_array()) {
      check(given->get_array().size() >= limits.min_items, "a list keeps its minItems");
      if (limits.max_items) {
        check(given->get_array().size() <= *limits.max_items, "a list keeps its maxItems");
      }
    }
    if (given->is_number() && args::Kind::of(&property.value()).tag == args::Kind::Number &&
        limits.minimum > 0) {
      check(given->to_number<double>() >= static_cast<double>(limits.minimum),
            "a whole number keeps its minimum");
    }
  }
}

// The property filter and the period that a search's arguments feed.
template <class Args>
void check_filters(const Args& read) {
  if constexpr (requires {
                  read.property;
                  read.value;
                }) {
    const auto filter = property::property_filter(read.property, read.value);
    if (!filter.ok()) return check_invalid_parameter(filter.error());
    // A number is matched as the text JavaScript writes for it, which must read back as it.
    const auto* number =
        read.value ? std::get_if<args::Scalar::Number>(&read.value->kind) : nullptr;
    if (*filter && number) {
      check(std::strtod((*filter)->value.c_str(), nullptr) == number->number,
            "a number's text reads back as the number", (*filter)->value);
    }
  }
  if constexpr (requires {
                  read.start_date;
                  read.last_n;
                  read.preset;
                }) {
    period::PeriodArgs period{read.start_date, read.end_date, std::nullopt, read.preset};
    if (read.last_n) {
      period.last_n = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(*read.last_n, std::numeric_limits<std::uint32_t>::max()));
    }
    const dates::CalendarDate today = *dates::CalendarDate::real(2024, 6, 15);
    const auto range = period::resolve_period(period, today);
    if (!range.ok()) return check_invalid_parameter(range.error());
    if (*range) check((*range)->first <= (*range)->second, "a period starts before it ends");
  }
}

// The tool's own front: its aliases folded, then its declared fields read against its schema.
template <class Args>
void read_arguments(const json::object* given) {
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  const auto folded = params::resolve_param_aliases(tools::aliases_of<Args>(), arguments);
  if (!folded.ok()) return check_invalid_parameter(folded.error());
  check(folded->has_value() == arguments.has_value(), "folding keeps the arguments object");
  const json::object* canonical = *folded ? &**folded : nullptr;
  for (const params::ParamAlias& row : tools::aliases_of<Args>()) {
    for (const std::string_view alias : row.aliases) {
      check(canonical == nullptr || !canonical->contains(alias), "no alias is left after folding");
    }
  }
  const auto read = tools::read_args<Args>(arguments);
  if (!read.ok()) return check_invalid_parameter(read.error());
  check_bounds(*tool::input_schema<Args>(), canonical);
  check_filters(*read);
}

// The page search reads its call whole, as its handler gets it: the front's arguments or cursor,
// then the property filter. What it accepts stores arguments that read back as the same call.
void read_pages_call(const json::object* given) {
  using namespace tools::find_pages;
  read_arguments<Args>(given);
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  auto call = tools::read_call<Args, Resume>(std::move(arguments), kTool);
  if (!call.ok()) return check_invalid_parameter(call.error());
  const auto search = search_of(std::move(call).value());
  if (!search.ok()) return check_invalid_parameter(search.error());
  check(!search->args.cursor, "a cursor's arguments hold no cursor");
  check(!search->stored.contains("cursor"), "the stored arguments hold no cursor");
  check(search->args.page_size() <= kMostPerPage, "a page holds at most 1000");
  if (!search->resume) {
    check(search->stored == stored_arguments(search->args),
          "the stored arguments are those of the call");
  }
  // A cursor's arguments pass on unchanged, members this tool ignores included; read again,
  // they make the same search.
  const auto again = tool::parse_args<Args>(&search->stored);
  check(again.ok(), "stored arguments read back");
  if (again.ok()) {
    check(stored_arguments(again.value()) == stored_arguments(search->args),
          "stored arguments read back as the same search");
  }
}

// The link check up to its question to Logseq, and its answer when Logseq has none to give.
void read_links_call(const json::object* given) {
  namespace links = tools::check_links;
  read_arguments<links::Args>(given);
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  const auto read = tools::read_args<links::Args>(arguments);
  if (!read.ok()) return;
  check(text::count_chars(read->before) <= 50000 && text::count_chars(read->after) <= 50000,
        "the texts keep their maxLength");
  const links::Terms terms = links::terms_of(read->after);
  if (terms.terms.size() > links::kMaxTerms) return;
  const json::object answer = links::answer(read->before, read->after, terms, std::nullopt);
  const json::object fitted = links::fit_to_budget(answer);
  check(json::write(fitted.at("refs")) == json::write(answer.at("refs")),
        "an answer without resolved refs is never cut");
  check_client_text(json::write(fitted), "the answer is a text");
}

// The page tool reads its call whole: aliases, fields, a cursor alone and read back, the page
// required and the pairing of detail, format and resolve_refs; what it accepts is consistent.
void read_page_call(const json::object* given) {
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  const auto call = tools::get_page::read_call(arguments);
  if (!call.ok()) return check_invalid_parameter(call.error());
  using tools::get_page::Detail;
  const Detail detail = call->detail();
  check(call->args.page.has_value() && call->args.detail.has_value(), "a call has its page");
  check(!call->args.cursor || call->resume.has_value(), "a cursor is read back");
  check(call->stored.has_value() == (detail != Detail::Page), "paged reads store arguments");
  check(tools::get_page::check_combination(detail, call->args.format, call->args.resolve_refs).ok(),
        "an accepted call pairs detail and format as allowed");
  if (!call->resume && call->stored) {
    check(*call->stored == tools::get_page::stored_arguments(call->args, *call->args.page),
          "the stored arguments are those of the call");
  }
}

// The block tool reads its call whole too: the alias, fields, a cursor alone and read back, the
// uuid required; only a read with children stores arguments, and a fresh one stores its own.
void read_block_call(const json::object* given) {
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  const auto call = tools::get_block::read_call(arguments);
  if (!call.ok()) return check_invalid_parameter(call.error());
  check(call->args.uuid.has_value(), "a call has its uuid");
  check(!call->args.cursor || call->resume.has_value(), "a cursor is read back");
  check(call->stored.has_value() == call->args.include_children,
        "reads with children store arguments");
  check(!call->resume || call->args.include_children, "a cursor reads with children");
  if (!call->resume && call->stored) {
    check(*call->stored == tools::get_block::stored_arguments(call->args, *call->args.uuid),
          "the stored arguments are those of the call");
  }
}

// The block tool: its declared fields, then its call read whole.
void read_block(const json::object* given) {
  read_arguments<tools::get_block::Args>(given);
  read_block_call(given);
}

// The block search: fresh arguments or a cursor read back, then the filters. Accepted filters
// stored in a cursor read back as the same search, with the same stored arguments.
void read_find_blocks_call(const json::object* given) {
  namespace find_blocks = tools::find_blocks;
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  auto call =
      tools::read_call<find_blocks::Args, find_blocks::Resume>(arguments, find_blocks::kToolName);
  if (!call.ok()) return check_invalid_parameter(call.error());
  const auto* args = std::get_if<find_blocks::Args>(&*call);
  if (args == nullptr) return;
  const dates::CalendarDate today = *dates::CalendarDate::real(2024, 6, 15);
  const auto filters = find_blocks::Filters::from_args(*args, today);
  if (!filters.ok()) return check_invalid_parameter(filters.error());
  check(filters->text || filters->property || filters->period || args->page || args->links_to,
        "a search has a filter");
  check(!filters->text || !filters->text->empty(), "a text filter is never empty");
  const json::object stored = find_blocks::stored_arguments(*args, filters->period);
  const std::string token =
      cursor::encode(cursor::Cursor{1,
                                    std::string(find_blocks::kToolName),
                                    stored,
                                    cursor::Position{cursor::Position::Index{1}},
                                    cursor::Anchor{1},
                                    {1, 1}});
  const auto resume = find_blocks::Resume::read(token);
  check(resume.ok(), "a cursor of an accepted call reads back",
        resume.ok() ? "" : resume.error().text());
  const auto again = find_blocks::Filters::from_args(resume->args, today);
  check(again.ok(), "a cursor's arguments make a search", again.ok() ? "" : again.error().text());
  check(again->describe() == filters->describe() && again->period == filters->period,
        "a cursor's arguments make the same search");
  check(find_blocks::stored_arguments(resume->args, again->period) == stored,
        "a cursor's arguments store as they were stored");
}

// The block search: its declared fields, then its call read whole.
void read_find_blocks(const json::object* given) {
  read_arguments<tools::find_blocks::Args>(given);
  read_find_blocks_call(given);
}

// The page tool: its declared fields, then its call read whole.
void read_page(const json::object* given) {
  read_arguments<tools::get_page::Args>(given);
  read_page_call(given);
}

// The context tool reads its call whole: aliases, fields, a cursor alone and read back. A fresh
// call's stored arguments read back as the same request, as its cursors carry them.
void read_context(const json::object* given) {
  namespace context = tools::explore_context;
  read_arguments<context::Args>(given);
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  const auto call =
      tools::read_call<context::Args, context::Resume>(std::move(arguments), context::kToolName);
  if (!call.ok()) return check_invalid_parameter(call.error());
  const auto* args = std::get_if<context::Args>(&*call);
  if (args == nullptr || !args->page) return;
  const context::Request request = context::Request::of(*args);
  const json::object stored = request.stored();
  const auto again = tool::parse_args<context::Args>(&stored);
  check(again.ok() && again->page == args->page, "stored arguments read back");
  const json::object restored = context::Request::of(*again).stored();
  check(restored == stored, "stored arguments are a fixed point");
  check(request.resolve == (args->resolve_refs && !args->compact), "compact skips resolution");
}

// The network tool: its fields, the cursor read back, the arguments refused in path mode, and a
// fresh call's stored arguments, which read back as themselves, as a cursor's do.
void read_network(const json::object* given) {
  namespace network = tools::explore_network;
  read_arguments<network::Args>(given);
  auto args = tool::parse_args<network::Args>(given);
  if (!args.ok()) return check_invalid_parameter(args.error());
  if (args->cursor) {
    const auto resume = network::pages::Resume::read(*args->cursor);
    if (!resume.ok()) return check_invalid_parameter(resume.error());
    check(resume->arguments.page && !resume->arguments.to, "a cursor holds a walk");
    return;
  }
  if (args->to) {
    const auto combination = network::check_combination(given);
    if (!combination.ok()) check_invalid_parameter(combination.error());
  }
  if (!args->page) return;
  const json::object stored = network::pages::stored_arguments(*args, *args->page);
  const auto again = tool::parse_args<network::Args>(&stored);
  check(again.ok() && again->page == args->page, "stored arguments read back");
  check(network::pages::stored_arguments(*again, *again->page) == stored,
        "stored arguments are a fixed point");
  check(again->max_depth <= 3 && again->max_nodes <= 500 && again->max_fanout <= 100,
        "stored arguments are within the caps");
}

// The timeline explorer reads its call whole: a cursor alone and read back, the period resolved
// on a fixed day. What a fresh call stores reads back as a cursor's arguments: a page or the
// resolved days, never last_n, preset or cursor, and a page size of at most 1000.
void read_timeline_call(const json::object* given) {
  namespace tl = tools::explore_timeline;
  read_arguments<tl::Args>(given);
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  auto call = tools::read_call<tl::Args, tl::Resume>(std::move(arguments), tl::kTool);
  if (!call.ok()) return check_invalid_parameter(call.error());
  if (const auto* resume = std::get_if<tl::Resume>(&*call)) {
    check(!resume->args.cursor && !resume->args.last_n && !resume->args.preset,
          "a cursor's arguments hold no cursor, last_n or preset");
    return;
  }
  const tl::Args& args = std::get<tl::Args>(*call);
  period::PeriodArgs asked{args.start_date, args.end_date, std::nullopt, args.preset};
  if (args.last_n)
    asked.last_n = static_cast<std::uint32_t>(std::min<std::uint64_t>(*args.last_n, 4294967295u));
  const auto period = period::resolve_period(asked, *dates::CalendarDate::real(2025, 11, 19));
  if (!period.ok()) return check_invalid_parameter(period.error());
  if (!args.page && !*period) return;
  std::optional<tl::days::Period> days;
  if (*period) days = tl::days::Period{(*period)->first, (*period)->second};
  const json::object stored = tl::stored_arguments(args, days, !args.page && args.last_n);
  const auto again = tool::parse_args<tl::Args>(&stored);
  check(again.ok(), "stored arguments read back");
  if (!again.ok()) return;
  check(!again->cursor && !again->last_n && !again->preset,
        "stored arguments hold no cursor, last_n or preset");
  check(again->max_blocks <= tl::kMostPerPage, "a stored page size is at most 1000");
  check(tl::stored_arguments(*again, days, stored.contains("newest_first")) == stored,
        "stored arguments read back as the same call");
}

using Reader = void (*)(const json::object*);

// In the order of the tools' list.
constexpr Reader kReaders[] = {
    &read_links_call,
    &read_context,
    &read_network,
    &read_timeline_call,
    &read_find_blocks,
    &read_pages_call,
    &read_block,
    &read_arguments<tools::get_current::Args>,
    &read_arguments<tools::get_graph::Args>,
    &read_page,
};

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap;
  const auto [tool, text] = fuzz::choose(fuzz::as_text(data, size), std::size(fuzz::kReaders));
  auto arguments = json::parse(text, mcp::jsonrpc::kMaxDepth);
  if (!arguments.ok()) return 0;
  if (arguments->is_object()) {
    fuzz::kReaders[tool](&arguments->get_object());
  } else if (arguments->is_null()) {
    fuzz::kReaders[tool](nullptr);
  }
  return 0;
}
