#include "json_events.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "json_surrogates.hpp"

namespace quillmap::json_events {
namespace {

using error_code = boost::system::error_code;

constexpr std::string_view kBlank = " \t\n\r";

// A number with a fraction or an exponent as the double nearest to its text, or nothing when it
// lies beyond the largest double. Boost's own conversion can be a few units off in the last place
// (3e23 reads as 2.9999999999999997e23, 1.917377330098547e208 as a neighbour whose shortest text
// reads as yet another, and the largest double's shortest text as infinity), which would make
// the writer's shortest digits no longer read back as the same number.
std::optional<double> nearest_double(std::string_view number, double approximate) {
  double d = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), d);
  if (error == std::errc() && end == number.data() + number.size()) return d;
  // Out of range both ways: a number too close to zero for any double reads as zero (Boost's
  // reading of it is tiny), one too large is refused.
  if (error == std::errc::result_out_of_range && std::fabs(approximate) < 1) {
    return number.starts_with('-') ? -0.0 : 0.0;
  }
  return std::nullopt;
}

// Hands the parser's events to the reader: keys and numbers cut by a piece's end are gathered
// whole first.
class Handler {
 public:
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  explicit Handler(Reader& reader) : reader_(reader) {}

  bool overflowed() const { return overflowed_; }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) {
    reader_.begin_object();
    return true;
  }
  bool on_object_end(std::size_t n, error_code&) {
    reader_.end_object(n);
    return true;
  }
  bool on_array_begin(error_code&) {
    reader_.begin_array();
    return true;
  }
  bool on_array_end(std::size_t n, error_code&) {
    reader_.end_array(n);
    return true;
  }
  bool on_key_part(boost::json::string_view s, std::size_t, error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, error_code&) {
    if (key_.empty()) {
      reader_.key({s.data(), s.size()});
    } else {
      key_.append(s.data(), s.size());
      reader_.key(key_);
      key_.clear();
    }
    return true;
  }
  bool on_string_part(boost::json::string_view s, std::size_t, error_code&) {
    reader_.string_part({s.data(), s.size()});
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, error_code&) {
    reader_.string({s.data(), s.size()});
    return true;
  }
  bool on_number_part(boost::json::string_view part, error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }
  bool on_int64(std::int64_t i, boost::json::string_view, error_code&) {
    number_.clear();
    reader_.int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, boost::json::string_view, error_code&) {
    number_.clear();
    reader_.uint64(u);
    return true;
  }
  bool on_double(double approximate, boost::json::string_view rest, error_code& ec) {
    number_.append(rest.data(), rest.size());
    const std::optional<double> d = nearest_double(number_, approximate);
    number_.clear();
    if (!d) {
      overflowed_ = true;
      ec = boost::json::error::exponent_overflow;
      return false;
    }
    reader_.number(*d);
    return true;
  }
  bool on_bool(bool b, error_code&) {
    reader_.boolean(b);
    return true;
  }
  bool on_null(error_code&) {
    reader_.null();
    return true;
  }
  bool on_comment_part(boost::json::string_view, error_code&) { return true; }
  bool on_comment(boost::json::string_view, error_code&) { return true; }

 private:
  Reader& reader_;
  std::string key_;     // of a key cut by a piece's end
  std::string number_;  // of a number cut by a piece's end
  bool overflowed_ = false;
};

boost::json::parse_options options(std::size_t max_depth) {
  boost::json::parse_options options;
  options.max_depth = max_depth;
  return options;
}

}  // namespace

struct Parser::State {
  State(std::size_t max_depth, Reader& reader, json::LoneSurrogates lone)
      : parser(options(max_depth), reader), filter(lone == json::LoneSurrogates::kReplace) {}

  boost::json::basic_parser<Handler> parser;
  // Each piece passes the filter first; the filter's text is as long as what it was given, so
  // offsets stay true to the text as it came.
  json::PieceFilter filter;
  std::string mended;    // a piece the filter could not pass as it came
  std::size_t read = 0;  // bytes taken by the parser, white space after the value included
  std::optional<json::ParseError> failure;

  bool feed(std::string_view piece);
  void fail(const error_code& ec, std::size_t offset);
};

Parser::Parser(std::size_t max_depth, Reader& reader, json::LoneSurrogates lone)
    : state_(std::make_unique<State>(max_depth, reader, lone)) {}

Parser::~Parser() = default;

bool Parser::write(std::string_view piece) {
  State& s = *state_;
  if (s.failure) return false;
  return s.feed(s.filter.pass(piece, s.mended));
}

bool Parser::State::feed(std::string_view piece) {
  if (parser.done()) {
    // Only white space may follow the value.
    if (const std::size_t rest = piece.find_first_not_of(kBlank); rest != std::string_view::npos) {
      failure = json::ParseError{"trailing characters", read + rest};
      return false;
    }
    read += piece.size();
    return true;
  }
  error_code ec;
  const std::size_t consumed = parser.write_some(true, piece.data(), piece.size(), ec);
  if (ec) {
    fail(ec, read + consumed);
  } else if (consumed < piece.size()) {
    // The parser stops after the value and the white space that follows it.
    failure = json::ParseError{"trailing characters", read + consumed};
  }
  read += consumed;
  return !failure;
}

void Parser::State::fail(const error_code& ec, std::size_t offset) {
  if (parser.handler().overflowed()) {
    failure = json::ParseError{std::string(kNumberOutOfRange), offset};
  } else {
    failure = json::ParseError{ec.message(), offset, ec == boost::json::error::too_deep};
  }
}

Result<void, json::ParseError> Parser::finish() {
  State& s = *state_;
  if (!s.failure) {
    s.mended.clear();
    s.filter.finish(s.mended);
    s.feed(s.mended);
  }
  if (!s.failure && !s.parser.done()) {
    error_code ec;
    static constexpr char kNothing = 0;
    s.parser.write_some(false, &kNothing, 0, ec);
    if (ec) s.fail(ec, s.read);
  }
  if (s.failure) return err(*s.failure);
  return {};
}

}  // namespace quillmap::json_events
