// The tools' argument readers against each tool's input schema. The first byte picks the tool
// ("a" is the first of the ten in alphabetical order), the rest is the call's "arguments" (an
// object, or null for none). Parameter aliases are folded first, as the dispatcher does; then a
// tool with a reader of its own reads its record, and the fields of every other tool are read
// with the schema's reader for each kind, followed by the property filter (a number as the
// text JavaScript writes) and the period they feed. A refused argument is an "Invalid parameter"
// error with a text; an accepted one keeps the schema's bounds.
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
#include "tools/explore_context/aliases.hpp"
#include "tools/explore_context/arguments.hpp"
#include "tools/explore_network/arguments.hpp"
#include "tools/explore_timeline/arguments.hpp"
#include "tools/find_blocks/arguments.hpp"
#include "tools/find_pages/arguments.hpp"
#include "tools/get_block/aliases.hpp"
#include "tools/get_block/arguments.hpp"
#include "tools/get_current/arguments.hpp"
#include "tools/get_graph/arguments.hpp"
#include "tools/get_page/arguments.hpp"

namespace quillmap::fuzz {
namespace {

void check_invalid_parameter(const errors::ToolError& error) {
  const auto* invalid = std::get_if<errors::ToolError::InvalidParameter>(&error.kind);
  check(invalid != nullptr && !invalid->parameter.empty(), "a bad argument is an invalid parameter",
        error.text());
  check_client_text(error.text(), "an invalid parameter has a text");
}

// What the schema-guided walk read that later checks of a call take further.
struct Read {
  std::optional<std::string> property;
  std::optional<args::Scalar> value;
  period::PeriodArgs period;
};

bool is_integer_type(const json::object& property) {
  const json::value* type = property.if_contains("type");
  if (type == nullptr) return false;
  if (type->is_string()) return type->get_string() == "integer";
  if (!type->is_array()) return false;
  for (const json::value& name : type->get_array()) {
    if (name.is_string() && name.get_string() == "integer") return true;
  }
  return false;
}

// Reads the pending field with the reader of its kind and checks what it accepts against the
// bounds its property sets.
Result<void, args::ArgError> read_field(args::Fields& fields, std::string_view name,
                                        const json::value& property, Read& read) {
  const args::Kind kind = args::Kind::of(&property);
  const args::Limits limits = args::Limits::of(&property);
  switch (kind.tag) {
    case args::Kind::Text: {
      QM_TRY(std::string text, fields.next_text());
      if (limits.max_length) {
        check(text::count_chars(text) <= *limits.max_length, "a text keeps its maxLength");
      }
      if (name == "property") read.property = std::move(text);
      return {};
    }
    case args::Kind::Number: {
      if (!is_integer_type(property.get_object())) {
        QM_TRY(const std::int64_t day, fields.next_day());
        (name == "start_date" ? read.period.start_date : read.period.end_date) = day;
        return {};
      }
      QM_TRY(const std::uint64_t n, fields.next_whole_number());
      check(n >= limits.minimum, "a whole number keeps its minimum");
      if (name == "last_n") {
        read.period.last_n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
      }
      return {};
    }
    case args::Kind::Boolean: {
      QM_TRY(const bool flag, fields.next_bool());
      (void)flag;
      return {};
    }
    case args::Kind::Scalar: {
      QM_TRY(read.value, fields.next_scalar());
      return {};
    }
    case args::Kind::OneOf: {
      if (name == "preset") {
        QM_TRY(read.period.preset, fields.next_preset());
        return {};
      }
      std::vector<std::string_view> words(kind.words.begin(), kind.words.end());
      QM_TRY(const std::size_t index, fields.next_word(words));
      check(index < words.size(), "a word is one of the words");
      return {};
    }
    case args::Kind::TextList: {
      QM_TRY(const std::vector<std::string> texts, fields.next_text_list());
      check(texts.size() >= limits.min_items, "a list keeps its minItems");
      if (limits.max_items) check(texts.size() <= *limits.max_items, "a list keeps its maxItems");
      return {};
    }
  }
  return {};
}

// The fields of a tool without a reader of its own, each read as its property says.
void read_against_schema(const json::object& schema, const json::object* arguments) {
  const json::object* properties = args::schema_properties(schema);
  if (properties == nullptr) return;
  std::vector<std::string_view> names;
  for (const auto& property : *properties) names.push_back(property.key());
  args::Fields fields(names, arguments, properties);
  Read read;
  while (const auto name = fields.next_field()) {
    const json::value& property = properties->at(*name);
    check(property.is_object(), "a property is an object");
    const auto field = read_field(fields, *name, property, read);
    if (!field.ok()) {
      return check_invalid_parameter(tool::invalid_parameter(field.error(), schema, arguments));
    }
  }
  const auto filter = property::property_filter(read.property, read.value);
  if (!filter.ok()) return check_invalid_parameter(filter.error());
  // A number is matched as the text JavaScript writes for it, which must read back as it.
  const auto* number = read.value ? std::get_if<args::Scalar::Number>(&read.value->kind) : nullptr;
  if (*filter && number) {
    check(std::strtod((*filter)->value.c_str(), nullptr) == number->number,
          "a number's text reads back as the number", (*filter)->value);
  }
  const dates::CalendarDate today = *dates::CalendarDate::real(2024, 6, 15);
  const auto range = period::resolve_period(read.period, today);
  if (!range.ok()) return check_invalid_parameter(range.error());
  if (*range) check((*range)->first <= (*range)->second, "a period starts before it ends");
}

template <class Args>
void read_arguments(const json::object* given, std::span<const params::ParamAlias> aliases) {
  std::optional<json::object> arguments;
  if (given != nullptr) arguments = *given;
  const auto folded = params::resolve_param_aliases(aliases, arguments);
  if (!folded.ok()) return check_invalid_parameter(folded.error());
  check(folded->has_value() == arguments.has_value(), "folding keeps the arguments object");
  const json::object* canonical = *folded ? &**folded : nullptr;
  for (const params::ParamAlias& row : aliases) {
    for (const std::string_view alias : row.aliases) {
      check(canonical == nullptr || !canonical->contains(alias), "no alias is left after folding");
    }
  }
  if constexpr (requires(args::Fields & fields) { Args::read(fields); }) {
    const auto read = tool::parse_args<Args>(canonical);
    if (!read.ok()) check_invalid_parameter(read.error());
  } else {
    read_against_schema(*tool::input_schema<Args>(), canonical);
  }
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

using Reader = void (*)(const json::object*);
constexpr std::span<const params::ParamAlias> kNoAliases;

// In the order of the tools' list.
constexpr Reader kReaders[] = {
    [](const json::object* a) { read_arguments<tools::check_links::Args>(a, kNoAliases); },
    [](const json::object* a) {
      read_arguments<tools::explore_context::Args>(a, tools::explore_context::PAGE_ALIASES);
    },
    [](const json::object* a) {
      read_arguments<tools::explore_network::Args>(a, tools::explore_context::PAGE_ALIASES);
    },
    [](const json::object* a) { read_arguments<tools::explore_timeline::Args>(a, kNoAliases); },
    [](const json::object* a) { read_arguments<tools::find_blocks::Args>(a, kNoAliases); },
    [](const json::object* a) { read_arguments<tools::find_pages::Args>(a, kNoAliases); },
    [](const json::object* a) {
      read_arguments<tools::get_block::Args>(a, tools::get_block::UUID_ALIASES);
    },
    [](const json::object* a) { read_arguments<tools::get_current::Args>(a, kNoAliases); },
    [](const json::object* a) { read_arguments<tools::get_graph::Args>(a, kNoAliases); },
    [](const json::object* a) {
      read_arguments<tools::get_page::Args>(a, tools::explore_context::PAGE_ALIASES);
      read_page_call(a);
    },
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
